// Rendering the utility's forms offscreen: the one QApplication, and whether a control's text
// is really drawn (its pixels change when the text is taken away).
#pragma once

#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include "platform/vcl/controls.h"
#include "platform/vcl/qt/qt_view.h"

namespace zolmitest {

inline bool EnsureQtApplication() {
    static int argc = 1;
    static char name[] = "Zolmi.EXE";
    static char* argv[] = {name, nullptr};
    return vcl::qt::EnsureApplication(argc, argv);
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

}  // namespace zolmitest
