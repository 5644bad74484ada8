// The Qt 6 Widgets view of the class-library stand-in: each control's widget shows the model and
// turns the user's input into calls on the model.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include "platform/vcl/controls.h"

class QWidget;
class TListBox;

namespace vcl::qt {

// Makes sure the platform's one QApplication exists (win32::EnsureQtApplication). False when
// no display can be opened.
bool EnsureApplication(int& argc, char** argv);

// What the program needs to run on Qt: the application, the widget set, the dialogs, the
// message boxes and the message loop. The destructor frees the application object's forms
// while Qt still runs; the program then ends Qt with win32::ShutdownQtApplication.
class ViewSession {
public:
    ViewSession(int& argc, char** argv);
    ~ViewSession();
    ViewSession(const ViewSession&) = delete;
    ViewSession& operator=(const ViewSession&) = delete;
    // False when no display could be opened; nothing else is installed then.
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

// The widget set alone (tests install it to render forms without the loop).
class WidgetSetScope {
public:
    WidgetSetScope();
    ~WidgetSetScope();
    WidgetSetScope(const WidgetSetScope&) = delete;
    WidgetSetScope& operator=(const WidgetSetScope&) = delete;
};

// The widget showing a control; null while it has no view.
QWidget* WidgetOf(const TControl& control);
// Where a row of a list box is drawn, in its widget's viewport (an empty rectangle while the
// list box has no view).
QRect ListBoxRowRect(const TListBox& list, int row);

// The families the system's fonts show as, the first first and the next for what it lacks.
QStringList FontFamiliesFor(const AnsiString& name);
QFont FontFor(const TFont& font);

}  // namespace vcl::qt
