// Opening the monitor's port ends a running receiver. In these tests only a receiver that the
// test program started itself may be ended, never one of another test running meanwhile.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/win32/toolhelp.h"

namespace {

class OwnReceiversOnly : public ::testing::Environment {
public:
    void SetUp() override { win32::OverrideSnapshotParent(static_cast<DWORD>(::getpid())); }
};

[[maybe_unused]] ::testing::Environment* const kOwnReceiversOnly =
    ::testing::AddGlobalTestEnvironment(new OwnReceiversOnly);

}  // namespace
