// A program folder with the simulator linked as COM3, and a way to run a call that blocks on
// another thread and wait, boundedly, for it to end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "platform/win32/serial.h"
#include "platform/win32/system.h"
#include "tests/support/temp_dir.h"
#include "tools/irsim/irsim.h"

namespace qvtest {

using namespace std::chrono_literals;

inline constexpr auto kLimit = std::chrono::milliseconds(10000);

struct CallResult {
    BOOL ok = FALSE;
    DWORD value = 0;  // the events or the bytes read
    DWORD error = 0;
    std::vector<BYTE> bytes;
};

// A call running on a thread of its own. If it is still blocked when the test leaves (a failed
// assertion), the port it blocks on is closed, which ends it, so that the test fails instead of
// hanging.
class PendingCall {
  public:
    PendingCall(std::future<CallResult> f, HANDLE* port) : f_(std::move(f)), port_(port) {}
    PendingCall(PendingCall&&) = default;
    ~PendingCall() {
        if (f_.valid() && !Ended(std::chrono::milliseconds(0))) {
            CloseHandle(*port_);
            *port_ = INVALID_HANDLE_VALUE;
        }
    }
    bool Ended(std::chrono::milliseconds limit) {
        return f_.wait_for(limit) == std::future_status::ready;
    }
    CallResult Get() { return f_.get(); }

  private:
    std::future<CallResult> f_;
    HANDLE* port_;
};

class SerialFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        win32::OverrideModuleFileName(dir.path() + "/Quenvar.exe");
        sim = std::make_unique<irsim::Simulator>(dir.path(), 3);
    }
    void TearDown() override {
        if (port != INVALID_HANDLE_VALUE && port != nullptr) CloseHandle(port);
        sim.reset();
        win32::OverrideModuleFileName(std::nullopt);
    }

    HANDLE Open(const char* name = "COM3") {
        return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    }

    // Opens COM3 at 2400 baud, 8N1, frame marker 0x00, with the given mask and time-outs.
    void OpenLine(DWORD mask, COMMTIMEOUTS timeouts = {}) {
        port = Open();
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        DCB dcb;
        ASSERT_TRUE(GetCommState(port, &dcb));
        dcb.BaudRate = 2400;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.EvtChar = 0;
        ASSERT_TRUE(SetCommState(port, &dcb));
        ASSERT_TRUE(SetCommMask(port, mask));
        ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
    }

    PendingCall WaitAsync() {
        HANDLE h = port;
        return PendingCall(std::async(std::launch::async,
                                      [h] {
                                          CallResult r;
                                          r.ok = WaitCommEvent(h, &r.value, nullptr);
                                          r.error = r.ok ? 0 : GetLastError();
                                          return r;
                                      }),
                           &port);
    }

    PendingCall ReadAsync(DWORD wanted) {
        HANDLE h = port;
        return PendingCall(std::async(std::launch::async,
                                      [h, wanted] {
                                          CallResult r;
                                          r.bytes.resize(wanted);
                                          r.ok = ::ReadFile(h, r.bytes.data(), wanted, &r.value,
                                                            nullptr);
                                          r.error = r.ok ? 0 : GetLastError();
                                          r.bytes.resize(r.value);
                                          return r;
                                      }),
                           &port);
    }

    static bool Ends(PendingCall& call) { return call.Ended(kLimit); }

    TempDir dir;
    std::unique_ptr<irsim::Simulator> sim;
    HANDLE port = INVALID_HANDLE_VALUE;
};

}  // namespace qvtest
