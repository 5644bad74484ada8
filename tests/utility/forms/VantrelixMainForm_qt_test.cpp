// The main window on the Qt view, offscreen: its size, its layout and its Japanese texts, drawn
// into a PNG that can be looked at.
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include "platform/vcl/qt/qt_view.h"
#include "tests/utility/forms/form_render.h"
#include "tests/utility/forms/zolmi_fixture.h"

namespace {

class MainWindowViewTest : public zolmitest::ZolmiFixture {
protected:
    ~MainWindowViewTest() override { Stop(); }

    bool qtReady_ = zolmitest::EnsureQtApplication();
    vcl::qt::WidgetSetScope widgets;
};

TEST_F(MainWindowViewTest, TheWindowIsDrawnAtItsSizeWithItsLayoutAndJapaneseTexts) {
    ASSERT_TRUE(qtReady_);
    Start(zolmitest::IniWithSets(3, "[init]\nport=3\nUseRC=1\nTOmode=1\n"));
    TVantrelix& v = *Vantrelix;
    QWidget* window = vcl::qt::WidgetOf(v);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(140, 242));
    EXPECT_EQ(window->windowTitle(), "");

    // Every control where the window's description puts it; labels take the size of their text.
    zolmitest::ExpectControlsAsDescribed(v);

    QImage image = zolmitest::Grab(window);
    const std::string png = std::string(QV_RENDER_DIR) + "/main_window.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png)));

    // Each Japanese text is drawn in glyphs of a font that has them: take the text away and
    // its pixels change.
    const std::pair<TControl*, QString> japanese[] = {
        {v.Label1, "登録Data"},   {v.Label10, "使用Data"},     {v.Label13, "別名File操作"},
        {v.Button8, "保存"},      {v.Button9, "再読込み"},     {v.Button12, "別名保存"},
        {v.Button14, "読み込み"}, {v.RCDataAddButton, "追加"}, {v.RCDataDeleteButton, "削除"},
    };
    for (const auto& [control, text] : japanese) {
        SCOPED_TRACE(control->Name());
        QWidget* w = vcl::qt::WidgetOf(*control);
        EXPECT_TRUE(zolmitest::FontHasGlyphs(w, text));
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), text);
        }
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(button->text(), text);
        }
        EXPECT_GT(zolmitest::CaptionPixels(window, *control), 20);
    }

    // The lists show the document: sets 0 to 2, set 1 in use, the third port.
    EXPECT_EQ(v.RCDataList->Items()->Count(), 3);
    EXPECT_EQ(v.UseRCComboBox->Text(), "1");
    EXPECT_EQ(v.ComPortComboBox->Text(), "3");
}

// How far right the text's ink reaches when it is drawn in the font from the left edge.
int InkWidth(const QString& text, const QFont& font) {
    QImage image(400, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(0, 30), text);
    painter.end();
    int right = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = right; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) right = x + 1;
    return right;
}

TEST_F(MainWindowViewTest, EachLabelsTextFitsTheRoomTheLayoutGivesIt) {
    ASSERT_TRUE(qtReady_);
    Start(zolmitest::IniWithSets(1, "[init]\nport=1\n"));
    TVantrelix& v = *Vantrelix;
    // "Quenvar.ini" in its panel, "RunningMode" left of the data-set list, "TimeOutMode" left
    // of "追加", and the other labels.
    for (TLabel* label : {v.Label4, v.Label3, v.Label2, v.Label9, v.Label1, v.Label10, v.Label13}) {
        SCOPED_TRACE(label->Caption());
        QWidget* w = vcl::qt::WidgetOf(*label);
        ASSERT_NE(w, nullptr);
        const int ink = InkWidth(QString::fromStdString(label->Caption()), w->font());
        EXPECT_GT(ink, 0);
        // Within the label's width as laid out, which lies inside its parent's inner area.
        EXPECT_LE(ink, label->Width());
        const QRect inner = w->parentWidget()->contentsRect();
        EXPECT_LE(w->x() + label->Width(), inner.x() + inner.width());
    }
}

}  // namespace
