// The simple message dialog's window: short texts in the platform's message box, texts too
// tall for the screen in a scrolling dialog that fits on it with its OK button in view.
#include "platform/vcl/qt/message_dialog.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include "tests/platform/vcl/qt/qt_test_support.h"

namespace {

using vcl::qt::MakeMessageDialog;

// The duplicate report of a table whose rows all hold the same code.
QString EqualCodesReport(int rows) {
    const QString line = "[0123456789ABCDEF] と [0123456789ABCDEF] が重複しています\n";
    QString report;
    report.reserve(line.size() * rows * (rows - 1) / 2);
    for (int pair = 0; pair < rows * (rows - 1) / 2; ++pair) report += line;
    return report;
}

void SaveRendering(QWidget& window, const char* name) {
    const QString png = QString(QV_RENDER_DIR) + "/" + name;
    ASSERT_TRUE(window.grab().toImage().save(png)) << png.toStdString();
}

class MessageDialogTest : public vcltest::QtFixture {};

TEST_F(MessageDialogTest, AShortTextShowsInTheMessageBox) {
    const QString texts[] = {"重複したCodeはありませんでした", "[12] と [1234] が重複しています\n",
                             EqualCodesReport(5)};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        auto dialog = MakeMessageDialog(text, "Zolmi", nullptr);
        auto* box = qobject_cast<QMessageBox*>(dialog.get());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(box->windowTitle(), "Zolmi");
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    }
    auto dialog = MakeMessageDialog(EqualCodesReport(5), "Zolmi", nullptr);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    SaveRendering(*dialog, "message_short.png");
}

TEST_F(MessageDialogTest, ATextTooTallOrWideForTheScreenScrollsInADialogThatFits) {
    struct Case {
        const char* name;
        QString text;
        const char* png;
    };
    const Case cases[] = {
        {"the report of 256 equal codes", EqualCodesReport(256), "message_long.png"},
        {"one line far wider than the screen", QString(20000, QChar(u'重')), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = MakeMessageDialog(c.text, "Zolmi", nullptr);
        EXPECT_EQ(qobject_cast<QMessageBox*>(dialog.get()), nullptr);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        EXPECT_EQ(dialog->windowTitle(), "Zolmi");

        const QRect screen = dialog->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(dialog->frameGeometry()))
            << "screen " << screen.width() << "x" << screen.height() << ", dialog "
            << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height();

        // The whole text is there, and it scrolls.
        auto* view = dialog->findChild<QPlainTextEdit*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->toPlainText(), c.text);
        EXPECT_TRUE(view->isReadOnly());
        QScrollBar* bar = view->verticalScrollBar();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_GT(bar->maximum(), 0);

        // OK lies wholly inside the dialog, has the focus, and closes it.
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isVisible());
        EXPECT_TRUE(
            dialog->rect().contains(QRect(ok->mapTo(dialog.get(), QPoint(0, 0)), ok->size())));
        EXPECT_TRUE(ok->isDefault());

        // Scrolled to the end, the last lines come into view.
        if (c.png) {
            SaveRendering(*dialog, c.png);
            bar->setValue(bar->maximum());
            const QPoint bottom(4, view->viewport()->height() - 4);
            EXPECT_GE(view->cursorForPosition(bottom).blockNumber(), view->blockCount() - 2);
            SaveRendering(*dialog, "message_long_end.png");
        }
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
}

TEST_F(MessageDialogTest, TheLongDialogRunsModallyAndEndsWithOk) {
    auto dialog = MakeMessageDialog(EqualCodesReport(256), "Zolmi", nullptr);
    bool pressed = false;
    // Once the dialog runs; a dialog that is not modal, or has no OK, is closed without it.
    QTimer::singleShot(0, [&] {
        auto* modal = QApplication::activeModalWidget();
        auto* buttons = modal ? modal->findChild<QDialogButtonBox*>() : nullptr;
        if (modal != dialog.get() || !buttons) {
            dialog->reject();
            return;
        }
        pressed = true;
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    EXPECT_TRUE(pressed);
}

}  // namespace
