// The list box's view: rows drawn from the model, the chosen one kept in sight, clicks and keys
// turned into choices.
#include <QAbstractScrollArea>
#include <QImage>
#include <QScrollBar>

#include "platform/vcl/stdctrls.h"
#include "tests/platform/vcl/qt/qt_test_support.h"

namespace {

using Log_t = std::vector<std::string>;

class ListViewTest : public vcltest::QtFixture {
protected:
    ListViewTest() {
        form = vcl::Create<TForm>(Application);
        form->SetBounds(10, 10, 300, 200);
        list = new TListBox(form);
        list->SetParent(form);
        list->SetBounds(4, 4, 200, 100);
        list->SetItemHeight(12);
        list->OnClick = [&](TObject*) {
            log.push_back("click " + std::to_string(list->ItemIndex()));
        };
    }
    QAbstractScrollArea* Area() {
        return qobject_cast<QAbstractScrollArea*>(vcl::qt::WidgetOf(*list));
    }
    QWidget* Viewport() { return Area()->viewport(); }
    bool InSight(int row) {
        QRect r = vcl::qt::ListBoxRowRect(*list, row);
        return r.top() >= 0 && r.bottom() < Viewport()->height();
    }
    // Pixels of the row that are not the list's background.
    int Inked(int row) {
        QImage image = Viewport()->grab().toImage();
        QRect r = vcl::qt::ListBoxRowRect(*list, row).intersected(image.rect());
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += image.pixel(x, y) != background;
        return n;
    }

    TForm* form;
    TListBox* list;
    Log_t log;
};

TEST_F(ListViewTest, LinesAddedAtTheEndAreDrawnAndTheChosenOneIsKeptInSight) {
    ASSERT_TRUE(ShowActive(*form));
    for (int i = 0; i < 40; ++i) {
        list->Items()->Add("0A0B0C0D0E" + std::to_string(i));
        list->SetItemIndex(list->Items()->Count() - 1);
    }
    EXPECT_TRUE(InSight(39));
    EXPECT_FALSE(InSight(0));
    EXPECT_GT(Area()->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(Inked(39), 20);
    EXPECT_GT(Inked(38), 20);

    // Choosing the first again brings it back; emptying the list leaves nothing to scroll.
    list->SetItemIndex(0);
    EXPECT_TRUE(InSight(0));
    list->Items()->Clear();
    EXPECT_EQ(Area()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(Inked(0), 0);
    EXPECT_EQ(log, Log_t{});
}

TEST_F(ListViewTest, ClicksAndKeysChooseRows) {
    list->SetItems({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"});
    ASSERT_TRUE(ShowActive(*form));
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, vcl::qt::ListBoxRowRect(*list, 2).center());
    // Below the last row: nothing is chosen.
    list->SetItems({"0", "1", "2"});
    list->SetItemIndex(2);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, vcl::qt::ListBoxRowRect(*list, 5).center());
    EXPECT_EQ(list->ItemIndex(), 2);
    list->SetItems({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"});
    list->SetItemIndex(2);
    Area()->setFocus();
    QTest::keyClick(Area(), Qt::Key_Down);
    QTest::keyClick(Area(), Qt::Key_End);
    EXPECT_TRUE(InSight(13));
    QTest::keyClick(Area(), Qt::Key_End);  // already there: no new choice
    QTest::keyClick(Area(), Qt::Key_Home);
    QTest::keyClick(Area(), Qt::Key_Up);  // already at the top
    EXPECT_EQ(log, (Log_t{"click 2", "click 3", "click 13", "click 0"}));
    EXPECT_EQ(list->ItemIndex(), 0);
}

}  // namespace
