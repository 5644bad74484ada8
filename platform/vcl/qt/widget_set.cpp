// The widget set, the dialogs, the message loop and the session that installs them.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/qt/message_dialog.h"
#include "platform/vcl/qt/qt_view.h"
#include "platform/win32/qt/qt_application.h"
#include "platform/win32/qt/qt_messagebox.h"
#include "platform/vcl/qt/views.h"

namespace vcl::qt {
namespace {

// The Qt widget set. A single instance lives in gWidgetSet; InstallWidgets creates it and
// RemoveWidgets deletes it, which also drops its focus connection.
class QtWidgetSet : public vcl::WidgetSet {
public:
    QtWidgetSet() {
        // The focus moving between controls of one window is the form's focus change.
        connection_ = QObject::connect(qApp, &QApplication::focusChanged, qApp,
                                       [](QWidget*, QWidget* now) {
                                           // Focus leaving the application (now is null) changes
                                           // nothing, so the form keeps its focused control.
                                           if (!now) return;
                                           // ControlAt walks up from the focused widget to the
                                           // nearest control, so a focused inner part of a widget
                                           // still counts as its control; only windowed controls
                                           // placed on a form go on.
                                           auto* control =
                                               dynamic_cast<TWinControl*>(ViewBase::ControlAt(now));
                                           if (!control || !control->ParentForm()) return;
                                           // A dialog over a form is none of its controls: the
                                           // form keeps its focused control.
                                           if (now->window() != WidgetOf(*control)->window())
                                               return;
                                           // Reports the user's focus move to the control.
                                           control->InputFocus();
                                       });
    }
    // Disconnecting keeps the lambda from running after the widget set is deleted while the
    // application lives on.
    ~QtWidgetSet() override { QObject::disconnect(connection_); }

    // Forms and grids get their own views; every other control gets the common one.
    std::unique_ptr<vcl::ControlView> CreateView(TControl& control) override {
        if (dynamic_cast<TForm*>(&control)) return MakeFormView(control);
        if (dynamic_cast<TCustomGrid*>(&control)) return MakeGridView(control);
        return MakeControlView(control);
    }

private:
    QMetaObject::Connection connection_;
};

// Turns "description|patterns|..." into Qt name filters. For example, "Text|*.txt;*.log|All|*.*"
// gives "Text (*.txt *.log)" and "All (*)". A last description without patterns is dropped.
// Returns the first filter, or an empty string when there is none.
QString ToNameFilters(const AnsiString& filter, QStringList* out) {
    // "description|pattern|..." ; "*.*" stands for every file.
    QStringList parts = ToQString(filter).split('|');
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates the patterns of one filter by spaces, where the resource text uses ';'.
        patterns.replace("*.*", "*").replace(';', ' ');
        *out << QString("%1 (%2)").arg(parts[i], patterns);
    }
    return out->isEmpty() ? QString() : out->first();
}

class QtDialogs : public vcl::DialogService {
public:
    // Parented to the active window, so the dialog is modal over it; with no active window it has
    // no parent.
    void ShowMessage(const AnsiString& text, const AnsiString& caption) override {
        MakeMessageDialog(ToQString(text), ToQString(caption), QApplication::activeWindow())
            ->exec();
    }
    void ShowException(const AnsiString& text, const AnsiString& caption) override {
        QMessageBox box(QMessageBox::Critical, ToQString(caption), ToQString(text), QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }
    // Returns false when the user cancels. On acceptance it writes the chosen file and its 1-based
    // filter index back into request.
    bool ExecuteOpenDialog(vcl::OpenDialogRequest& request) override {
        QFileDialog dialog(QApplication::activeWindow(), ToQString(request.title));
        // AnyFile also accepts a name that does not exist, so the caller must cope with a missing
        // file.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        // Qt's own dialog, in the system's language whatever the desktop's dialogs speak.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        QStringList filters;
        ToNameFilters(request.filter, &filters);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            // filterIndex is 1-based and clamped into range. With 2 filters, 0 selects the first
            // and 5 selects the second.
            int index = std::clamp(request.filterIndex, 1, static_cast<int>(filters.size()));
            dialog.selectNameFilter(filters[index - 1]);
        }
        if (!request.initialDir.empty()) dialog.setDirectory(ToQString(request.initialDir));
        if (!request.fileName.empty()) dialog.selectFile(ToQString(request.fileName));
        // An acceptance with no selected file counts as a cancel.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        request.fileName = FromQString(dialog.selectedFiles().first());
        // indexOf gives -1 when the chosen filter is not in the list, for example with no filters,
        // which makes filterIndex 0.
        request.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
        return true;
    }
};

class QtLoop : public vcl::EventLoop {
public:
    void Run() override { QApplication::exec(); }
    // The exit code comes from Application when it exists, else 0.
    void Quit() override { QCoreApplication::exit(Application ? Application->ExitCode() : 0); }
    // Posts a queued call, so CheckSynchronize runs inside the application's event loop rather
    // than in the caller. Without an application instance nothing is posted.
    void Wake() override {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { vcl::CheckSynchronize(); }, Qt::QueuedConnection);
    }
};

// Created on the first InstallWidgets and reused by later ones until RemoveWidgets.
QtWidgetSet* gWidgetSet = nullptr;
QtDialogs gDialogs;
QtLoop gLoop;

void InstallWidgets() {
    if (!gWidgetSet) gWidgetSet = new QtWidgetSet();
    vcl::InstallWidgetSet(gWidgetSet);
}

// Uninstalled before it is deleted, so vcl never holds a pointer to a deleted widget set.
void RemoveWidgets() {
    vcl::InstallWidgetSet(nullptr);
    delete gWidgetSet;
    gWidgetSet = nullptr;
}

}  // namespace

// Installs only the widget set: no dialogs, event loop or message boxes.
WidgetSetScope::WidgetSetScope() { InstallWidgets(); }

WidgetSetScope::~WidgetSetScope() { RemoveWidgets(); }

// If EnsureApplication fails, ok_ stays false, nothing is installed and the destructor does
// nothing.
ViewSession::ViewSession(int& argc, char** argv) {
    if (!EnsureApplication(argc, argv)) return;
    ok_ = true;
    // The forms decide when the program ends, not the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    // Installs the widget set, dialogs and event loop; the destructor removes them.
    InstallWidgets();
    vcl::InstallDialogService(&gDialogs);
    vcl::InstallEventLoop(&gLoop);
    // The program's Win32 message boxes (questions, the settings reader's warnings) too.
    win32::InstallMessageBoxPresenter(&win32::QtMessageBoxPresenter::Instance());
}

// Destroys the forms first, while their views and the widget set still exist. It then removes the
// services and removes the widget set last.
ViewSession::~ViewSession() {
    if (!ok_) return;
    Application->DestroyForms();
    vcl::InstallEventLoop(nullptr);
    vcl::InstallDialogService(nullptr);
    win32::InstallMessageBoxPresenter(nullptr);
    RemoveWidgets();
}

}  // namespace vcl::qt
