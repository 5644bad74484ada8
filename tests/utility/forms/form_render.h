// Rendering the utility's forms offscreen: the one QApplication, and whether a control's text
// is really drawn (its pixels change when the text is taken away).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt/qt_view.h"
#include "platform/vcl/stdctrls.h"
#include "tests/platform/vcl/qt/qt_test_support.h"

namespace zolmitest {

inline bool EnsureQtApplication() {
    vcltest::EnsureQtApplication();
    return QApplication::instance() != nullptr;
}

inline QImage Grab(QWidget* window) {
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ between two grabs of one area.
inline int Differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Every character of text has a glyph in the widget's font.
inline bool FontHasGlyphs(QWidget* w, const QString& text) {
    QFontMetrics metrics(w->font());
    for (QChar ch : text)
        if (!metrics.inFontUcs4(ch.unicode())) return false;
    return true;
}

// How many pixels of the control's area in the window change when its caption is taken away.
inline int CaptionPixels(QWidget* window, TControl& control) {
    QWidget* w = vcl::qt::WidgetOf(control);
    const QRect area(w->mapTo(window, QPoint(0, 0)), w->size());
    const QImage shown = Grab(window);
    const AnsiString caption = control.Caption();
    control.SetCaption("");
    const QImage blank = Grab(window);
    control.SetCaption(caption);
    return Differing(shown.copy(area), blank.copy(area));
}

// Every control of the form where the form's description puts it, shown, in the family of its
// font (IPAGothic for the fixed-pitch ones); labels take the size of their text.
inline void ExpectControlsAsDescribed(const TForm& form,
                                      const std::vector<const TControl*>& fixedPitch = {}) {
    for (int i = 0; i < form.ComponentCount(); ++i) {
        auto* c = dynamic_cast<TControl*>(form.Components(i));
        if (!c) continue;
        SCOPED_TRACE(c->Name());
        QWidget* w = vcl::qt::WidgetOf(*c);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), vcl::qt::WidgetOf(*c->Parent()));
        EXPECT_EQ(w->pos(), QPoint(c->Left(), c->Top()));
        if (!dynamic_cast<TLabel*>(c)) {
            EXPECT_EQ(w->size(), QSize(c->Width(), c->Height()));
        }
        const bool fixed = std::find(fixedPitch.begin(), fixedPitch.end(), c) != fixedPitch.end();
        EXPECT_TRUE(w->font().families().contains(fixed ? "IPAGothic" : "IPAPGothic"));
        EXPECT_TRUE(w->isVisible());
    }
}

}  // namespace zolmitest
