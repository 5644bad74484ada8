// A small form with Japanese texts, rendered offscreen to a PNG.
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/streaming.h"
#include "tests/platform/vcl/qt/qt_test_support.h"

namespace {

// The form is built from a streamed-style resource whose fonts and captions use Japanese names,
// and its component pointers are filled in through Binding.
class TJapaneseForm : public TForm {
public:
    explicit TJapaneseForm(TComponent* owner) : TForm(owner) {
        using vcl::Item;
        // The grid gets the fixed-pitch Gothic font, while the form itself uses the proportional
        // one.
        const TFont gothic("ＭＳ ゴシック", -12, SHIFTJIS_CHARSET);
        // The two buttons are listed with "Panel1" and every other item with an empty name. Grid
        // is used right after this call, so the load must already have set it through the binding.
        vcl::LoadFormResource(
            *this,
            {"JapaneseForm",
             {{"Caption", "見本"},
              {"Left", 64},
              {"Top", 1},
              {"Width", 268},
              {"Height", 227},
              {"Color", clBtnFace},
              {"Font", TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET)}},
             {Item<TLabel>("Label1", "", {{"Left", 8}, {"Top", 6}, {"Caption", "登録Data"}}),
              Item<TLabel>("Label2", "",
                           {{"Left", 8}, {"Top", 26}, {"Caption", "ComPort"}, {"Color", clHighlightText}}),
              Item<TComboBox>("Combo", "",
                              {{"Left", 80}, {"Top", 22}, {"Width", 73}, {"Height", 20},
                               {"Items", vcl::StringList{"1", "2", "3"}}, {"ItemIndex", 2}}),
              Item<TPanel>("Panel1", "", {{"Left", 8}, {"Top", 50}, {"Width", 140}, {"Height", 40}}),
              Item<TButton>("Button1", "Panel1",
                            {{"Left", 4}, {"Top", 8}, {"Width", 60}, {"Height", 25}, {"Caption", "保存"}}),
              Item<TButton>("Button2", "Panel1",
                            {{"Left", 72}, {"Top", 8}, {"Width", 60}, {"Height", 25}, {"Caption", "再読込み"}}),
              Item<TStringGrid>("Grid", "",
                                {{"Left", 8}, {"Top", 96}, {"Width", 244}, {"Height", 90},
                                 {"ColCount", 3}, {"RowCount", 3},
                                 {"ColWidths", vcl::IntList{18, 95, 129}}, {"Font", gothic}})}},
            Binding());
        // Row 0 holds the column headings and row 1 one entry with a Japanese label.
        Grid->SetCells(1, 0, "Label");
        Grid->SetCells(2, 0, "Code");
        Grid->SetCells(1, 1, "電源");
        Grid->SetCells(2, 1, "40BF12ED");
    }
    // The binding is built once, in a function-local static. Each name passed to Field must match
    // an item name in the resource for its pointer to be set.
    static const vcl::FormBinding<TJapaneseForm>& Binding() {
        static const auto b = [] {
            vcl::FormBinding<TJapaneseForm> b;
            b.Field("Label1", &TJapaneseForm::Label1)
                .Field("Label2", &TJapaneseForm::Label2)
                .Field("Combo", &TJapaneseForm::Combo)
                .Field("Panel1", &TJapaneseForm::Panel1)
                .Field("Button1", &TJapaneseForm::Button1)
                .Field("Button2", &TJapaneseForm::Button2)
                .Field("Grid", &TJapaneseForm::Grid);
            return b;
        }();
        return b;
    }
    // Every pointer stays null until the resource load binds it.
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TComboBox* Combo = nullptr;
    TPanel* Panel1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TStringGrid* Grid = nullptr;
};

// Pixels clearly darker than the background.
int DarkPixels(const QImage& image, QRect area) {
    // Area bounds are inclusive, as QRect's bottom and right are, and a pixel counts when its gray
    // level is below 100.
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) ++dark;
    return dark;
}

// Black text is drawn at the top left of a white image of the given size, so the same text, font
// and size give equal images. This lets fonts be compared pixel for pixel.
QImage RenderText(const QString& text, const QFont& font, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignLeft | Qt::AlignTop, text);
    return image;
}

class RenderTest : public vcltest::QtFixture {};

// NoFontMerging keeps Qt from taking missing glyphs from other fonts, so the image shows only what
// this family draws.
QFont Only(const QString& family) {
    QFont font(family);
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

TEST_F(RenderTest, TheSystemsJapaneseFontsShowAsTheIpaGothicsWithNarrowLatinLetters) {
    QFont proportional = vcl::qt::FontFor(TFont("ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET));
    QFont fixed = vcl::qt::FontFor(TFont("ＭＳ ゴシック", -12, SHIFTJIS_CHARSET));
    // FontFor maps the fixed Gothic name to IPAGothic, and the height of -12 becomes a pixel size
    // of 12.
    EXPECT_EQ(QFontInfo(fixed).family(), "IPAGothic");
    EXPECT_EQ(QFontInfo(proportional).pixelSize(), 12);
    QFontMetrics metrics(proportional);
    // Each character must be in the proportional font itself, not only in a fallback.
    for (QChar ch : QString("登録保存再読込みＭＳ"))
        EXPECT_TRUE(metrics.inFontUcs4(ch.unicode())) << int(ch.unicode());

    // The proportional font draws Japanese as IPAPGothic does, and Latin letters narrower.
    const QSize size(120, 16);
    // Japanese must render identically to IPAPGothic alone, and Latin identically to Liberation
    // Sans Narrow alone.
    EXPECT_EQ(RenderText("登録保存再読込み", proportional, size),
              RenderText("登録保存再読込み", Only("IPAPGothic"), size));
    EXPECT_EQ(RenderText("RunningMode", proportional, size),
              RenderText("RunningMode", Only("Liberation Sans Narrow"), size));
    EXPECT_LT(QFontMetrics(proportional).horizontalAdvance("RunningMode"),
              QFontMetrics(Only("IPAPGothic")).horizontalAdvance("RunningMode"));
}

TEST_F(RenderTest, AFormWithJapaneseTextsIsDrawnWithTheirGlyphs) {
    TJapaneseForm* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    QWidget* window = vcl::qt::WidgetOf(*form);
    ASSERT_NE(window, nullptr);
    // The resource gives a Width and Height of 268 by 227, while the shown window is expected at
    // 260 by 200.
    EXPECT_EQ(window->size(), QSize(260, 200));
    QImage image = window->grab().toImage();
    const std::string png = std::string(QV_RENDER_DIR) + "/japanese_form.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png)));

    // The label's text is there, in its glyphs: not blank, and not the boxes of a font without
    // them.
    QWidget* label = vcl::qt::WidgetOf(*form->Label1);
    ASSERT_NE(label, nullptr);
    // The label's rectangle is mapped into window coordinates so it can be cut out of the window's
    // grab.
    QRect area(label->mapTo(window, QPoint(0, 0)), label->size());
    EXPECT_GT(DarkPixels(image, area), 40);
    QImage drawn = image.copy(area);
    // DejaVu Sans without merging serves as the reference font for glyphs drawn as boxes, as the
    // check below confirms.
    QFont noGlyphs("DejaVu Sans");
    noGlyphs.setPixelSize(12);
    noGlyphs.setStyleStrategy(QFont::NoFontMerging);
    QImage tofu = RenderText("登録Data", noGlyphs, area.size());
    // The crop is converted to the format RenderText uses, so that the comparison is of pixels.
    EXPECT_NE(drawn.convertToFormat(QImage::Format_RGB32), tofu);

    // Glyphs differ from one character to the next, boxes would not.
    QFont gothic = vcl::qt::FontFor(form->Font());
    // Two different words must look different in the form's font, which boxes would not.
    EXPECT_NE(RenderText("保存", gothic, {40, 16}), RenderText("削除", gothic, {40, 16}));
    EXPECT_EQ(RenderText("保存", noGlyphs, {40, 16}), RenderText("削除", noGlyphs, {40, 16}))
        << "the reference font was meant to show boxes only";

    // The buttons' and the grid's texts are drawn too.
    for (TControl* c : {static_cast<TControl*>(form->Button1), static_cast<TControl*>(form->Grid)}) {
        QWidget* w = vcl::qt::WidgetOf(*c);
        ASSERT_NE(w, nullptr);
        // More than 40 dark pixels inside each widget's rectangle means its text was drawn.
        EXPECT_GT(DarkPixels(image, QRect(w->mapTo(window, QPoint(0, 0)), w->size())), 40);
    }
    EXPECT_EQ(qobject_cast<QLabel*>(label)->text(), "登録Data");
}

}  // namespace
