// The monitor window on the Qt view, offscreen: its size and layout, the captured lines in the
// fixed-pitch font with the last one chosen and in sight, drawn into a PNG that can be looked at.
#include <QAbstractScrollArea>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include "platform/vcl/qt/qt_view.h"
#include "tests/utility/forms/zolmi_fixture.h"

namespace {

bool EnsureQtApplication() {
    static int argc = 1;
    static char name[] = "Zolmi.EXE";
    static char* argv[] = {name, nullptr};
    return vcl::qt::EnsureApplication(argc, argv);
}

class MonitorViewTest : public zolmitest::ZolmiFixture {
protected:
    ~MonitorViewTest() override { Stop(); }

    bool qtReady_ = EnsureQtApplication();
    vcl::qt::WidgetSetScope widgets;
};

TEST_F(MonitorViewTest, TheWindowShowsItsControlsAndTheLinesInAFixedPitchFont) {
    ASSERT_TRUE(qtReady_);
    Start(zolmitest::IniWithSets(1));
    TComMonitor& m = *ComMonitor;
    QWidget* window = vcl::qt::WidgetOf(m);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(345, 206));
    EXPECT_EQ(window->windowTitle(), "ComMonitor");
    for (int i = 0; i < m.ComponentCount(); ++i) {
        auto* c = dynamic_cast<TControl*>(m.Components(i));
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(c->Name());
        QWidget* w = vcl::qt::WidgetOf(*c);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pos(), QPoint(c->Left(), c->Top()));
        EXPECT_TRUE(w->isVisible());
    }
    QWidget* list = vcl::qt::WidgetOf(*m.ComList);
    EXPECT_EQ(QFontInfo(list->font()).family(), "IPAGothic");
    // Every hexadecimal digit as wide as the others: the lines' digits stand in columns.
    const QFontMetrics metrics(list->font());
    for (QChar digit : QString("0123456789ABCDEF"))
        EXPECT_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance('0'))
            << digit.toLatin1();
    EXPECT_EQ(QFontInfo(vcl::qt::WidgetOf(*m.ComEdit)->font()).family(), "IPAGothic");

    // Twenty lines, as the reader hands them over: the last is chosen and in sight.
    for (int i = 0; i < 20; ++i) {
        m.ComList->Items()->Add("5AA5C33C96690F" + std::string(i % 2 ? "E1" : "F0"));
        m.ComList->SetItemIndex(m.ComList->Items()->Count() - 1);
    }
    m.ComEdit->SetText("5AA5C33C96690F");
    auto* area = qobject_cast<QAbstractScrollArea*>(list);
    ASSERT_NE(area, nullptr);
    const QRect last = vcl::qt::ListBoxRowRect(*m.ComList, 19);
    EXPECT_GE(last.top(), 0);
    EXPECT_LT(last.bottom(), area->viewport()->height());

    QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::string png = std::string(QV_RENDER_DIR) + "/monitor_window.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png)));
    // The chosen line is drawn highlighted: its row differs from the one above it.
    const QPoint offset = area->viewport()->mapTo(window, QPoint(0, 0));
    const QRgb chosen = image.pixel(offset.x() + last.right() - 2, offset.y() + last.center().y());
    const QRgb above =
        image.pixel(offset.x() + last.right() - 2, offset.y() + last.center().y() - last.height());
    EXPECT_NE(chosen, above);
}

}  // namespace
