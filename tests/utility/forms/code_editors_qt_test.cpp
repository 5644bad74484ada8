// The two code editors on the Qt view, offscreen, bound to a table: their sizes, their layout,
// the grids' cells and the Japanese texts drawn, each window saved as a PNG to be looked at.
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "tests/utility/forms/code_editor_fixture.h"
#include "tests/utility/forms/form_render.h"

namespace {

using namespace zolmitest;

// Fixture for the offscreen Qt tests. qtReady_ is declared before widgets, so the Qt application
// exists before the widget set is created.
class CodeEditorViewTest : public CodeEditorFixture {
protected:
    // Stop runs in the destructor, so a test also ends stopped when an ASSERT returns early.
    ~CodeEditorViewTest() override { Stop(); }

    bool qtReady_ = EnsureQtApplication();
    vcl::qt::WidgetSetScope widgets;
};

// The file name for the saved image, and a function that returns the form to draw. The
// capture-less lambdas below convert to this pointer type.
struct Shown {
    const char* png;
    TCodeEditorForm* (*form)();
};

TEST_F(CodeEditorViewTest, BothEditorsAreDrawnAtTheirSizesWithTheirTablesAndJapaneseTexts) {
    ASSERT_TRUE(qtReady_);
    std::vector<IniMaker> makers{
        {"テレビ",
         "40BF",
         {{"電源", "12ED", "\"/usr/bin/tv\" --power"},
          {"音量+", "1AE5", "\"/usr/bin/tv\" --volume +1"},
          {"音量-", "1EE1", "\"/usr/bin/tv\" --volume -1"}},
         2},
        {"エアコン", "C1AA", {}, 0},
        {"照明", "A0B1C2", {}, 0},
    };
    StartWith(IniOf(makers, 1));
    Click(M(), 1);
    // Selecting data row 2 puts "音量+" in the command-line field that is checked at the end.
    Click(D(), 2);

    const Shown shown[] = {
        {"maker_code.png", []() -> TCodeEditorForm* { return MakerCodeForm; }},
        {"data_code.png", []() -> TCodeEditorForm* { return DataCodeForm; }},
    };
    for (const Shown& s : shown) {
        TCodeEditorForm& f = *s.form();
        SCOPED_TRACE(f.Name());
        QWidget* window = vcl::qt::WidgetOf(f);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isEnabled());
        // The window must match the form's client size exactly.
        EXPECT_EQ(window->size(), QSize(f.ClientWidth(), f.ClientHeight()));
        EXPECT_EQ(window->windowTitle().toStdString(), f.Caption());

        ExpectControlsAsDescribed(f, {f.DataGrid, f.CodeAllowErrorRangeEdit});

        // This grab is the reference image that each blanked cell is compared with.
        const QImage image = Grab(window);
        const std::string png = std::string(QV_RENDER_DIR) + "/" + s.png;
        ASSERT_TRUE(image.save(QString::fromStdString(png)));

        std::vector<TControl*> texts{f.Label1,        f.Label2,           f.Label3,
                                     f.CodeAddButton, f.CodeDeleteButton, f.CodeOptimumButton,
                                     f.Button1,       f.Button2,          f.Button3};
        // Only the data form has Button4.
        if (&f == DataCodeForm) texts.push_back(D().Button4);
        for (TControl* control : texts) {
            SCOPED_TRACE(control->Name());
            QWidget* w = vcl::qt::WidgetOf(*control);
            const QString text = QString::fromStdString(control->Caption());
            EXPECT_TRUE(FontHasGlyphs(w, text));
            if (auto* label = qobject_cast<QLabel*>(w)) {
                EXPECT_EQ(label->text(), text);
            }
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                EXPECT_EQ(button->text(), text);
            }
            // More than 20 pixels of the caption must be drawn.
            EXPECT_GT(CaptionPixels(window, *control), 20);
        }

        // The table is drawn: the titles and the first row's label, in Japanese.
        TZRStringGrid& grid = *f.DataGrid;
        QWidget* gridWidget = vcl::qt::WidgetOf(grid);
        EXPECT_TRUE(FontHasGlyphs(gridWidget, QString::fromStdString(grid.Cells(1, 1))));
        // The title row 0 and the first data row, columns 1 and 2. Each cell is blanked, grabbed
        // again, and compared with the reference.
        for (auto [col, row] :
             {std::pair{1, 0}, std::pair{2, 0}, std::pair{1, 1}, std::pair{2, 1}}) {
            SCOPED_TRACE(grid.Cells(col, row));
            const AnsiString text = grid.Cells(col, row);
            grid.SetCells(col, row, "");
            const QImage blank = Grab(window);
            // The text is restored before the comparison, so the next cell is again measured
            // against an unchanged grid.
            grid.SetCells(col, row, text);
            EXPECT_GT(Differing(image, blank), 20);
        }
    }

    // What the data editor shows of the selected row.
    auto* shell = qobject_cast<QLineEdit*>(vcl::qt::WidgetOf(*D().ShellEdit));
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(shell->isEnabled());
    EXPECT_EQ(shell->text(), "\"/usr/bin/tv\" --volume +1");
    auto* allowError = qobject_cast<QLineEdit*>(vcl::qt::WidgetOf(*D().CodeAllowErrorRangeEdit));
    ASSERT_NE(allowError, nullptr);
    // The field shows maker 0's allowance of 2 and accepts at most 2 characters.
    EXPECT_EQ(allowError->text(), "2");
    EXPECT_EQ(allowError->maxLength(), 2);
}

// A message box is a window of its own over the editor: while it shows, the editor keeps its
// focused control, and the edit of the cell stays open as the user left it.
TEST_F(CodeEditorViewTest, AWindowOverAnEditorLeavesTheEditOfACellOpen) {
    ASSERT_TRUE(qtReady_);
    StartWith(IniOf(ThreeByThree()));
    Click(M(), 1);
    TDataCodeForm& d = D();
    QWidget* window = vcl::qt::WidgetOf(d);
    window->activateWindow();
    // Waits up to 10000 ms for the window to become active before input is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));
    QWidget* grid = vcl::qt::WidgetOf(*d.DataGrid);
    grid->setFocus();
    QTest::mouseClick(vcltest::GridViewport(*d.DataGrid), Qt::LeftButton, {},
                      vcltest::CellCentre(*d.DataGrid, 2, 1));
    // The keys go to whatever has the focus after the click, which must be the cell's open editor.
    // The lower-case "1f" passes the typing check unchanged.
    QTest::keyClicks(QApplication::focusWidget(), "1f");
    ASSERT_TRUE(d.DataGrid->EditorMode());
    ASSERT_EQ(d.DataGrid->Cells(2, 1), "1f");

    // A dialog owned by the editor window takes the activation and the focus away from the grid.
    QDialog box(window);
    auto* ok = new QPushButton("OK", &box);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box, 10000));
    ok->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), ok);
    // The edit stays open, and no message appears: ending the edit would have raised the edit-end
    // checks and upper-cased the code.
    EXPECT_TRUE(d.DataGrid->EditorMode());
    EXPECT_EQ(d.DataGrid->Cells(2, 1), "1f");
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{});
    box.close();
}

}  // namespace
