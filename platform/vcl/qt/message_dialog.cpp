#include "platform/vcl/qt/message_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace vcl::qt {
namespace {

// What the dialog may take of the screen's free area, leaving room for its frame.
QSize Limit(QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    QSize free = screen ? screen->availableGeometry().size() : QSize(640, 480);
    return free * 0.85;
}

// About where a message box starts to wrap its lines.
int WrapWidth(QSize limit) { return std::min(limit.width() / 2, 500); }

// Whether a message box for this text, its lines wrapped at wrapWidth, with its button and
// margins, would stand taller than the limit. Stops counting once it would.
bool TooTall(const QString& text, const QFontMetrics& metrics, int wrapWidth, int limit) {
    const int room = 6;  // lines' worth of height for the margins and the button
    int lines = room;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        lines += 1 + metrics.horizontalAdvance(line.toString()) / std::max(wrapWidth, 1);
        if (lines * metrics.lineSpacing() > limit) return true;
    }
    return false;
}

std::unique_ptr<QDialog> MakeScrollingDialog(const QString& text, const QString& caption,
                                             const QFont& font, QSize limit, QWidget* parent) {
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setWindowTitle(caption);
    dialog->setFont(font);
    auto* layout = new QVBoxLayout(dialog.get());

    auto* view = new QPlainTextEdit(dialog.get());
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setPlainText(text);
    layout->addWidget(view, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    ok->setFocus();

    // As wide as the widest of the lines that show at first want (a wider one further down
    // wraps; measuring tens of thousands of lines would hold the dialog up), as tall as the
    // screen allows.
    QFontMetrics metrics(font);
    int widest = 0;
    int shown = limit.height() / std::max(metrics.lineSpacing(), 1) + 1;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line.toString()));
        if (--shown == 0) break;
    }
    const QMargins margins = layout->contentsMargins();
    // A little slack: the text's layout wants a few pixels more than the font's advances.
    const int width = widest + 2 * metrics.averageCharWidth() +
                      view->verticalScrollBar()->sizeHint().width() + 2 * view->frameWidth() +
                      2 * static_cast<int>(view->document()->documentMargin()) + margins.left() +
                      margins.right();
    dialog->setMaximumSize(limit);
    dialog->resize(std::min(width, limit.width()), limit.height());
    return dialog;
}

}  // namespace

std::unique_ptr<QDialog> MakeMessageDialog(const QString& text, const QString& caption,
                                           QWidget* parent) {
    const QSize limit = Limit(parent);
    const QFont font = QApplication::font("QMessageBox");
    if (TooTall(text, QFontMetrics(font), WrapWidth(limit), limit.height()))
        return MakeScrollingDialog(text, caption, font, limit, parent);
    return std::make_unique<QMessageBox>(QMessageBox::NoIcon, caption, text, QMessageBox::Ok,
                                         parent);
}

}  // namespace vcl::qt
