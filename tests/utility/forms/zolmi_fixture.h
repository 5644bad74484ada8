// The utility as its entry starts it (the four forms, then the loop's first showing of the main
// window), beside a settings file in a fresh folder, with dialogs and message boxes scripted.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/vcl/dialogs_script.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messagebox_script.h"
#include "platform/win32/system.h"
#include "tests/support/temp_dir.h"
#include "utility/forms/UtilityForms.h"

namespace zolmitest {

class ZolmiFixture : public ::testing::Test {
protected:
    ZolmiFixture() { win32::OverrideModuleFileName(dir.File("Zolmi.EXE")); }
    ~ZolmiFixture() override {
        Stop();
        win32::OverrideModuleFileName(std::nullopt);
        win32::OverrideVersionPlatform(std::nullopt);
    }

    // Writes the default settings file (none: no file at all) and starts the utility.
    void Start(const std::optional<std::string>& ini) {
        if (ini) qvtest::WriteFile(DefaultIni(), *ini);
        Application->Initialize();
        CreateUtilityForms();
        Application->Run();
    }

    // Frees the forms, for a test that starts the utility again.
    static void Stop() {
        Application->DestroyForms();
        Vantrelix = nullptr;
        MakerCodeForm = nullptr;
        DataCodeForm = nullptr;
        ComMonitor = nullptr;
    }

    std::string DefaultIni() const { return dir.File("Quenvar.ini"); }

    qvtest::TempDir dir;
    vcl::ApplicationScope app;
    vcl::ScriptedDialogs dialogs;
    win32::ScriptedMessageBoxes boxes;
};

// A settings file with `sets` data sets; set h has MDif 10 + h and one maker code "A<h>", so
// each set can be told after it has moved.
inline std::string IniWithSets(int sets, const std::string& init = "[init]\nport=3\nUseRC=0\n") {
    std::string text = init;
    const char* digits = "0123456789ABCDEF";
    for (int h = 0; h < sets; ++h) {
        text += std::string("[R") + digits[h] + "]\nMDif=" + std::to_string(10 + h) +
                "\nMDATA00L=set " + std::to_string(h) + "\nMDATA00=A" + digits[h] + "\n";
    }
    return text;
}

}  // namespace zolmitest
