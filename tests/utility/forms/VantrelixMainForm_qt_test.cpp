// The main window on the Qt view, offscreen: its size, its layout and its Japanese texts, drawn
// into a PNG that can be looked at.
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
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

}  // namespace
