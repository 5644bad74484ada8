// A shown, enabled form for tests that drive controls as the user would, with the dialogs and
// message boxes scripted and a log of what the handlers saw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/dialogs_script.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messagebox_script.h"

namespace vcltest {

using Log_t = std::vector<std::string>;

class FormFixture : public ::testing::Test {
protected:
    FormFixture() {
        form = vcl::Create<TForm>(Application);
        form->Show();
    }
    void Log(std::string line) { log.push_back(std::move(line)); }

    vcl::ApplicationScope app;
    vcl::ScriptedDialogs dialogs;
    win32::ScriptedMessageBoxes boxes;
    TForm* form = nullptr;
    Log_t log;
};

}  // namespace vcltest

using vcltest::Log_t;
