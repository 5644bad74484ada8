/*
 * Checks that the open dialog takes its starting folder from the program named at the head of a
 * command line. It also checks that the dialog keeps the earlier folder when none is found, passes
 * on its filter and reports the chosen file. Dialogs are answered by a scripted dialog service
 * that records every open request, and the fixture's real folders let found directories resolve on
 * disk.
 */
#include "utility/components/Tzropendialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/vcl/dialogs_script.h"
#include "platform/vcl/palette.h"
#include "tests/support/temp_dir.h"

namespace {

class ZROpenDialogTest : public ::testing::Test {
protected:
    ZROpenDialogTest() {
        // "prog dir" holds a blank and 表 is a multi-byte name, so both kinds of path have a folder
        // that exists.
        for (const char* d : {"bin", "prog dir", "表"}) ::mkdir(tmp.File(d).c_str(), 0700);
        dialog.SetInitialDir("/initial");
    }
    // The directory the dialog was shown in for Path.
    std::string ShownIn(const std::string& path) {
        dialog.Execute(path);
        // The last recorded open request is the one that this Execute made.
        return dialogs.OpenRequests().back().initialDir;
    }

    qvtest::TempDir tmp;
    vcl::ScriptedDialogs dialogs;
    TZROpenDialog dialog{nullptr};
};

struct PathCase {
    const char* what;
    std::string path;
    std::string dir;  // "" keeps the initial directory
};

TEST_F(ZROpenDialogTest, TheInitialDirectoryComesFromTheProgramAtTheHeadOfTheCommandLine) {
    const std::string t = tmp.path();
    // An unquoted path is cut at its first blank, so "t/prog dir/x.exe -a" yields "t/prog", whose
    // folder is t.
    const PathCase cases[] = {
        {"empty", "", ""},
        {"the text 0", "0", ""},
        {"quoted path with blanks, then arguments", "\"" + t + "/prog dir/x.exe\" -a b", t + "/prog dir"},
        {"unquoted path, then arguments", t + "/bin/x.exe -a", t + "/bin"},
        {"unquoted path alone", t + "/bin/x.exe", ""},
        {"quoted path without its closing quote", "\"" + t + "/bin/x.exe -a", ""},
        {"unquoted path in a folder with a blank: cut at the blank", t + "/prog dir/x.exe -a", t},
        {"the same folder right under the root gives the root", "/Program Files/x.exe -a", "/"},
        {"a leading blank gives no program", " " + t + "/bin/x.exe -a", ""},
        {"a bare program name", "x.exe -a", ""},
        {"a directory that does not exist", t + "/missing/x.exe -a", ""},
        {"a multi-byte directory name", t + "/表/x.exe -a", t + "/表"},
        {"quoted, arguments quoted too", "\"" + t + "/bin/x\" \"a b\"", t + "/bin"},
    };
    for (const auto& c : cases) {
        // A found directory stays as the initial one, so each case starts again from /initial.
        dialog.SetInitialDir("/initial");
        EXPECT_EQ(ShownIn(c.path), c.dir.empty() ? "/initial" : c.dir) << c.what;
    }
    EXPECT_EQ(dialogs.OpenRequests().size(), std::size(cases)) << "the dialog shows every time";
}

TEST_F(ZROpenDialogTest, AMissingDirectoryKeepsTheOneFoundBefore) {
    EXPECT_EQ(ShownIn(tmp.path() + "/bin/x.exe -a"), tmp.path() + "/bin");
    EXPECT_EQ(ShownIn(tmp.path() + "/gone/x.exe -a"), tmp.path() + "/bin");
    EXPECT_EQ(dialog.InitialDir(), tmp.path() + "/bin");
}

TEST_F(ZROpenDialogTest, TheResultIsTheDialogsAndTheChosenFileIsInFileName) {
    dialog.SetFilter("Exe|*.exe|Bat|*.Bat|*.*|*.*");
    // Answers are queued: the first Execute gets /usr/bin/prog and returns true, and the second is
    // cancelled and returns false.
    dialogs.AnswerOpen("/usr/bin/prog");
    dialogs.CancelOpen();
    EXPECT_TRUE(dialog.Execute("\"/usr/bin/old\" arg"));
    EXPECT_EQ(dialog.FileName(), "/usr/bin/prog");
    EXPECT_FALSE(dialog.Execute(""));
    EXPECT_EQ(dialogs.OpenRequests()[0].filter, "Exe|*.exe|Bat|*.Bat|*.*|*.*");
    // The quoted program /usr/bin/old gives its folder, which exists on the host.
    EXPECT_EQ(dialogs.OpenRequests()[0].initialDir, "/usr/bin");
}

TEST(ZROpenDialogRegisterTest, RegisterPutsTheDialogOnTheDialogsPage) {
    Tzropendialog::Register();
    EXPECT_EQ(vcl::PalettePageOf("TZROpenDialog"), "Dialogs");
}

}  // namespace
