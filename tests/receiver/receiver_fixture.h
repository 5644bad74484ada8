// A program folder holding Quenvar.exe's settings file, message boxes recorded, and a way to
// see which command a match starts: every start stops at the input-idle gate until the test
// has seen the file its command touched.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/messagebox_script.h"
#include "platform/win32/process.h"
#include "platform/win32/system.h"
#include "tests/support/temp_dir.h"

namespace qvtest {

using namespace std::chrono_literals;
using Bytes = std::vector<BYTE>;

inline constexpr auto kLimit = std::chrono::milliseconds(10000);

// Polls, boundedly, for a condition that no notification tells.
template <class F>
bool Eventually(F ready, std::chrono::milliseconds limit = kLimit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class ReceiverFixture : public ::testing::Test {
  protected:
    ReceiverFixture() { win32::OverrideModuleFileName(dir.path() + "/Quenvar.exe"); }
    ~ReceiverFixture() override { win32::OverrideModuleFileName(std::nullopt); }

    std::string IniPath() const { return dir.File("Quenvar.ini"); }

    // Writes the settings file; "@" in the text stands for the command that marks a start:
    // "@a" becomes a command line that touches the file started-a in the folder.
    void WriteSettings(const std::string& text) { WriteFile(IniPath(), Expand(text)); }

    std::string Expand(const std::string& text) const {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '@') {
                out += "touch " + dir.File("started-");
            } else {
                out += text[i];
            }
        }
        return out;
    }

    // The tag of the one start that stopped at the gate: waits for its file, removes it.
    std::string TakeStarted() {
        std::string found;
        Eventually([&] {
            for (auto& e : std::filesystem::directory_iterator(dir.path())) {
                std::string name = e.path().filename().string();
                if (name.rfind("started-", 0) == 0) {
                    found = name.substr(8);
                    std::filesystem::remove(e.path());
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    TempDir dir;
    win32::ScriptedMessageBoxes boxes;
};

}  // namespace qvtest
