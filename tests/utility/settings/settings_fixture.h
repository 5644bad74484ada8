// A settings document beside a program file named as the utility, in a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/messagebox_script.h"
#include "platform/win32/system.h"
#include "tests/support/temp_dir.h"
#include "utility/settings/QuenvarData.h"

// A fixture that points the program file name at the temp folder, so that documents reading or
// writing with a null path use Quenvar.ini there.
class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture() { win32::OverrideModuleFileName(dir.File("Zolmi.EXE")); }
    // The override is cleared so that later tests see the real module name.
    ~SettingsFixture() override { win32::OverrideModuleFileName(std::nullopt); }

    std::string DefaultIni() const { return dir.File("Quenvar.ini"); }

    // Builds a maker entry. Index is separate from the map key, so tests can make the two differ.
    static TRCMakerCodeMap Maker(int index, std::string code, std::string label = "",
                                 std::string original = "", int dataDif = 0) {
        TRCMakerCodeMap m;
        m.Index = index;
        m.Code = std::move(code);
        m.Label = std::move(label);
        m.OriginalCode = std::move(original);
        m.DataDif = dataDif;
        return m;
    }
    // Builds a data entry with its label, original code and shell command.
    static TRCDataCodeMap Data(int index, std::string code, std::string label = "",
                               std::string original = "", std::string shell = "") {
        TRCDataCodeMap d;
        d.Index = index;
        d.Code = std::move(code);
        d.Label = std::move(label);
        d.OriginalCode = std::move(original);
        d.Shell = std::move(shell);
        return d;
    }

    qvtest::TempDir dir;
    // Records the message boxes that the document shows, instead of displaying them.
    win32::ScriptedMessageBoxes boxes;
};
