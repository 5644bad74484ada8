// The edit-tracking grid driven through its Qt view as the user drives it: typing into a cell,
// Escape, moving the current cell with a key, and dragging a row by its fixed cell.
#include <QLineEdit>

#include "platform/vcl/qt/views.h"
#include "platform/vcl/stdctrls.h"

#include "tests/platform/vcl/qt/qt_test_support.h"
#include "utility/components/Tzrstringgrid.h"

namespace {

using Log_t = std::vector<std::string>;

class ZRGridViewTest : public vcltest::QtFixture {
protected:
    ZRGridViewTest() {
        form = vcl::Create<TForm>(Application);
        form->SetBounds(0, 0, 360, 240);
        grid = new TZRStringGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 345, 217);
        grid->SetColCount(4);
        grid->SetRowCount(4);
        grid->SetOptions(TZRStringGrid::kEditorOptions);
        int widths[] = {18, 95, 129, 96};
        for (int c = 0; c < 4; ++c) grid->SetColWidths(c, widths[c]);
        for (int r = 1; r < 4; ++r) grid->SetCells(2, r, "C" + std::to_string(r));
        grid->OnSetEditText = [this](TObject*, int c, int r, const AnsiString& v) {
            Log("set " + Cell(c, r) + " " + v + " cell=" + grid->Cells(c, r));
        };
        grid->OnExitEditor = [this](int c, int r, AnsiString& old) {
            Log("exit " + Cell(c, r) + " old=" + old + " cell=" + grid->Cells(c, r));
        };
        grid->OnSelectCell = [this](TObject*, int c, int r, bool&) { Log("select " + Cell(c, r)); };
        grid->OnClick = [this](TObject*) { Log("click " + Cell(grid->Col(), grid->Row())); };
        grid->OnRowMoved = [this](TObject*, int from, int to) {
            Log("rowmoved " + std::to_string(from) + ">" + std::to_string(to));
        };
    }
    // An edit below the grid, for the focus to go to.
    TEdit* AddEdit() {
        auto* edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetTop(220);
        return edit;
    }
    static std::string Cell(int c, int r) { return std::to_string(c) + "," + std::to_string(r); }
    void Log(const std::string& line) { log.push_back(line); }
    QLineEdit* Editor() { return vcl::qt::WidgetOf(*grid)->findChild<QLineEdit*>(); }

    TForm* form;
    TZRStringGrid* grid;
    Log_t log;
};

TEST_F(ZRGridViewTest, TypingEscapeAKeyMoveAndARowDragReachTheModel) {
    ASSERT_TRUE(ShowActive(*form));
    QWidget* viewport = vcltest::GridViewport(*grid);
    ASSERT_NE(viewport, nullptr);

    // A press on the Code cell of row 1, then typing: the editor opens on the cell.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, vcltest::CellCentre(*grid, 2, 1));
    EXPECT_EQ(grid->Col(), 2);
    vcltest::Type("4F");
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->isVisible());
    EXPECT_TRUE(Editor()->geometry().contains(vcltest::CellCentre(*grid, 2, 1)));
    EXPECT_EQ(Editor()->text(), "4F");
    EXPECT_EQ(grid->Cells(2, 1), "4F");

    // Escape puts the old text back and closes the editor; the focus stays in the grid.
    vcltest::Key(Qt::Key_Escape);
    EXPECT_EQ(grid->Cells(2, 1), "C1");
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), vcl::qt::WidgetOf(*grid));

    // Down moves the current cell; the edit ends first, before the move is asked for.
    vcltest::Key(Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2);

    // A new edit on row 2, then its row dragged by the fixed cell to row 3: the edit goes along.
    vcltest::Type("7");
    EXPECT_EQ(grid->Cells(2, 2), "7");
    QTest::mousePress(viewport, Qt::LeftButton, {}, vcltest::CellCentre(*grid, 0, 2));
    QTest::mouseMove(viewport, vcltest::CellCentre(*grid, 0, 3));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, vcltest::CellCentre(*grid, 0, 3));
    EXPECT_EQ(grid->Cells(2, 3), "7");
    EXPECT_EQ(grid->Cells(2, 2), "C3");
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_FALSE(Editor()->isVisible());
    grid->ExitEditor();

    EXPECT_EQ(log, (Log_t{"select 2,1", "click 2,1",              //
                          "set 2,1 4 cell=4", "set 2,1 4F cell=4F",  //
                          "exit 2,1 old=C1 cell=C1", "select 2,2", "click 2,2",
                          "set 2,2 7 cell=7",  //
                          "rowmoved 2>3",      //
                          "exit 2,3 old=C2 cell=7"}));
}

TEST_F(ZRGridViewTest, LeavingTheGridForAnotherControlEndsTheEdit) {
    TEdit* edit = AddEdit();
    ASSERT_TRUE(ShowActive(*form));
    QWidget* viewport = vcltest::GridViewport(*grid);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, vcltest::CellCentre(*grid, 1, 2));
    vcltest::Type("x");
    log.clear();
    vcl::qt::WidgetOf(*edit)->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(log, (Log_t{"exit 1,2 old= cell=x"}));
    EXPECT_TRUE(edit->Focused());
}

}  // namespace

TEST_F(ZRGridViewTest, TheCurrentCellStaysMarkedWhenAnotherControlHasTheFocus) {
    TEdit* edit = AddEdit();
    ASSERT_TRUE(ShowActive(*form));
    QWidget* viewport = vcltest::GridViewport(*grid);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, vcltest::CellCentre(*grid, 1, 2));
    vcl::qt::WidgetOf(*edit)->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(edit->Focused());

    const QImage image = viewport->grab().toImage();
    auto filled = [&](int c, int r) {
        // A corner of the cell, away from its text.
        const QPoint at = vcltest::CellCentre(*grid, c, r) + QPoint(grid->ColWidths(c) / 2 - 3, 8);
        return QColor(image.pixel(at)) == vcl::qt::ToQColor(clHighlight);
    };
    EXPECT_TRUE(filled(1, 2));
    EXPECT_FALSE(filled(1, 1));
    EXPECT_FALSE(filled(2, 2));
}
