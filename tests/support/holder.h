// Copies of the program qv_holder running under given names, as receivers or other programs
// that tests look for, end, or find holding a port. Each copy is a child of the test process.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/process.h"
#include "tests/support/temp_dir.h"

namespace qvtest {

class RunningCopy {
public:
    // Copies the holder to folder/name and starts it; with a device, it holds that port.
    RunningCopy(const std::string& holder, const std::string& folder, const std::string& name,
                const std::string& device = "")
        : ready_(folder + "/" + name + ".ready") {
        const std::string program = folder + "/" + name;
        std::filesystem::remove(ready_);
        std::filesystem::copy_file(holder, program,
                                   std::filesystem::copy_options::overwrite_existing);
        std::string line = "\"" + program + "\" \"" + ready_ + "\"";
        if (!device.empty()) line += " \"" + device + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &si, &info_) != FALSE;
    }
    ~RunningCopy() {
        if (!started_) return;
        if (Running()) TerminateProcess(info_.hProcess, 0);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    // Until it has started and holds what it was given.
    bool Ready() const {
        if (!started_) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!FileExists(ready_)) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    DWORD Pid() const { return info_.dwProcessId; }
    bool Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
    // Until it has ended (and been reaped); false at the limit.
    bool Ended() const { return WaitForSingleObject(info_.hProcess, 10000) == WAIT_OBJECT_0; }

private:
    std::string ready_;
    bool started_ = false;
    PROCESS_INFORMATION info_{};
};

}  // namespace qvtest
