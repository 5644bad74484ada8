// The simple message dialog's window: the platform's message box while the text fits on the
// screen; a text taller or wider than that scrolls in a dialog that does fit, its OK button
// always in view.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace vcl::qt {

// Not shown yet; the caller runs it (exec) or shows it.
std::unique_ptr<QDialog> MakeMessageDialog(const QString& text, const QString& caption,
                                           QWidget* parent);

}  // namespace vcl::qt
