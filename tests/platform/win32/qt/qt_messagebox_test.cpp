// Message boxes as Qt dialogs.
#include <QAbstractButton>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <memory>
#include <thread>

#include "tests/platform/win32/qt/qt_fixture.h"

namespace {

using qttest::QtTest;

// Installs the Qt presenter before each test, so MessageBoxA shows a Qt dialog, and removes it
// after. SeenMessage is true once the fixture's Seen() record holds the message at least once.
class QtMessageBoxTest : public QtTest {
protected:
    void SetUp() override {
        win32::InstallMessageBoxPresenter(&win32::QtMessageBoxPresenter::Instance());
    }
    void TearDown() override { win32::InstallMessageBoxPresenter(nullptr); }

    static bool SeenMessage(UINT message) {
        return std::count(Seen().begin(), Seen().end(), message) > 0;
    }
};

TEST_F(QtMessageBoxTest, TheBoxIsMadeAsTheStyleSays) {
    using B = QMessageBox;
    struct Case {
        UINT style;
        B::StandardButtons buttons;
        B::Icon icon;
        Qt::WindowModality modality;
    };
    // Each row pairs a style with the dialog it should give: the button bits pick the standard
    // buttons and the icon bits the Qt icon. MB_TASKMODAL and MB_SYSTEMMODAL both give application
    // modality, and no modal bit leaves the box non-modal.
    const Case cases[] = {
        {MB_OK, B::Ok, B::NoIcon, Qt::NonModal},
        {MB_YESNO | MB_TASKMODAL, B::Yes | B::No, B::NoIcon, Qt::ApplicationModal},
        {MB_OKCANCEL | MB_ICONWARNING, B::Ok | B::Cancel, B::Warning, Qt::NonModal},
        {MB_OK | MB_ICONERROR | MB_SYSTEMMODAL, B::Ok, B::Critical, Qt::ApplicationModal},
        {MB_YESNO | MB_ICONQUESTION, B::Yes | B::No, B::Question, Qt::NonModal},
        {MB_OK | MB_ICONINFORMATION, B::Ok, B::Information, Qt::NonModal},
    };
    for (const Case& c : cases) {
        win32::MessageBoxRequest request;
        // Markup and an ampersand must reach the box as written, which the plain-text format
        // checked below keeps from being rendered.
        request.text = "<b>設定</b> & more";
        request.caption = "エラー";
        request.style = c.style;
        // The caller owns the returned box, and the unique_ptr deletes it at the end of each
        // round.
        std::unique_ptr<QMessageBox> box(win32::MakeQtMessageBox(request));
        EXPECT_EQ(box->standardButtons(), c.buttons) << c.style;
        EXPECT_EQ(box->icon(), c.icon) << c.style;
        EXPECT_EQ(box->windowModality(), c.modality) << c.style;
        EXPECT_EQ(box->windowTitle(), QString("エラー"));
        EXPECT_EQ(box->text(), QString("<b>設定</b> & more"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
    }
}

TEST_F(QtMessageBoxTest, TheButtonsSpeakTheSystemsLanguage) {
    using B = QMessageBox;
    struct Case {
        UINT style;
        std::vector<std::pair<B::StandardButton, QString>> buttons;  // as they read
    };
    const Case cases[] = {
        {MB_YESNO, {{B::Yes, "はい"}, {B::No, "いいえ"}}},
        {MB_OKCANCEL, {{B::Ok, "OK"}, {B::Cancel, "キャンセル"}}},
        {MB_OK, {{B::Ok, "OK"}}},
    };
    for (const Case& c : cases) {
        win32::MessageBoxRequest request;
        request.text = "削除してもよろしいでしょうか";
        request.style = c.style;
        std::unique_ptr<QMessageBox> box(win32::MakeQtMessageBox(request));
        for (const auto& [which, reads] : c.buttons) {
            ASSERT_NE(box->button(which), nullptr) << c.style;
            // Without the access key's marks: "はい(&Y)" reads "はい".
            QString text = box->button(which)->text();
            // Strips a parenthesised access key such as (&Y), or a lone ampersand.
            text.remove(QRegularExpression(R"(\(&.\)|&)"));
            EXPECT_EQ(text, reads) << c.style;
        }
    }
}

TEST_F(QtMessageBoxTest, TheButtonClickedIsTheAnswer) {
    using B = QMessageBox;
    struct Case {
        UINT style;
        B::StandardButton click;  // NoButton: closed without one
        int answer;
    };
    // Rows with NoButton close the box by rejecting it. The answer then follows the style: IDNO
    // for MB_YESNO, IDCANCEL for MB_OKCANCEL and IDOK for MB_OK.
    const Case cases[] = {
        {MB_OK, B::Ok, IDOK},
        {MB_YESNO | MB_TASKMODAL, B::Yes, IDYES},
        {MB_YESNO | MB_TASKMODAL, B::No, IDNO},
        {MB_YESNO, B::NoButton, IDNO},
        {MB_OKCANCEL, B::Cancel, IDCANCEL},
        {MB_OKCANCEL, B::NoButton, IDCANCEL},
        {MB_OK, B::NoButton, IDOK},
    };
    for (const Case& c : cases) {
        // The action is arranged before the call because MessageBoxA does not return while the box
        // is open.
        When([] { return OpenBox() != nullptr; },
             [&] {
                 if (c.click == B::NoButton) {
                     OpenBox()->reject();
                 } else {
                     Click(OpenBox(), c.click);
                 }
             });
        EXPECT_EQ(MessageBoxA(nullptr, "question", nullptr, c.style), c.answer) << c.style;
        EXPECT_EQ(OpenBox(), nullptr);
    }
}

TEST_F(QtMessageBoxTest, TheThreadsMessagesAreServedWhileItsBoxIsOpen) {
    HWND window = MakeWindow();
    // Posted before the box opens, this message can only be seen if the box's loop keeps
    // dispatching the thread's own messages.
    PostMessageA(window, WM_USER, 0, 0);
    QString title;
    // The box is answered only after WM_USER was seen, so the call returns only if the thread's
    // messages are served while the box is open.
    When([] { return OpenBox() && SeenMessage(WM_USER); },
         [&] {
             title = OpenBox()->windowTitle();
             Click(OpenBox(), QMessageBox::Ok);
         });
    EXPECT_EQ(MessageBoxA(nullptr, "text", nullptr, MB_OK), IDOK);
    // With a null caption the box is expected to carry the Japanese default title.
    EXPECT_EQ(title, QString("エラー"));
}

TEST_F(QtMessageBoxTest, QuitClosesAnOpenBoxAndStaysForTheLoop) {
    When([] { return OpenBox() != nullptr; }, [] { PostQuitMessage(4); });
    // The quit closes the box as a close without a button would, so MB_YESNO answers IDNO.
    EXPECT_EQ(MessageBoxA(nullptr, "question", nullptr, MB_YESNO | MB_TASKMODAL), IDNO);
    EXPECT_EQ(OpenBox(), nullptr);
    MSG msg;
    // The quit stays for the thread's own loop: GetMessageA returns FALSE with the exit code 4 in
    // wParam.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 4u);
}

TEST_F(QtMessageBoxTest, AnotherThreadsBoxIsShownByTheQtThreadWhileItsLoopRuns) {
    HWND window = MakeWindow();
    int answer = 0;
    // The asker blocks in MessageBoxA on a thread of its own, and posts WM_CLOSE once answered,
    // which ends the loop below.
    std::thread asker([&] {
        answer = MessageBoxA(nullptr, "from the reader", nullptr, MB_YESNO);
        PostMessageA(window, WM_CLOSE, 0, 0);
    });
    bool shownOnQtThread = false;
    // The loop of this thread goes on while the box is open: a message posted now is served.
    When([] { return OpenBox() != nullptr; },
         [&] {
             // The box must belong to this thread, the one running Qt, not to the asker.
             shownOnQtThread = OpenBox()->thread() == QThread::currentThread();
             PostMessageA(window, WM_USER, 0, 0);
             // No is clicked only after the posted WM_USER was served.
             When([] { return SeenMessage(WM_USER); }, [] { Click(OpenBox(), QMessageBox::No); });
         });
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);
        if (msg.message == WM_CLOSE) break;
    }
    // Joining first makes the asker's write to answer visible before it is checked.
    asker.join();
    EXPECT_TRUE(shownOnQtThread);
    EXPECT_EQ(answer, IDNO);
}

}  // namespace
