/*
 * Checks MessageBoxA against ScriptedMessageBoxes, which records each box shown and answers it
 * from a script. A null caption gets the default caption and is recorded as not the caller's own;
 * scripted answers are used in order, after which a yes/no box is answered IDYES. A held box keeps
 * its caller blocked until released, and with no script in scope yes/no is answered IDNO.
 */
#include "platform/win32/messagebox.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/messagebox_script.h"

using namespace std::chrono_literals;

TEST(MessageBoxTest, NoCaptionGivesTheDefaultCaption) {
    win32::ScriptedMessageBoxes boxes;
    EXPECT_EQ(MessageBoxA(nullptr, "text", nullptr, MB_OK | MB_TASKMODAL), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "q", "Own", MB_YESNO), IDYES);
    auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "text");
    // ownCaption false marks that the caption was filled in, not passed.
    EXPECT_EQ(shown[0].caption, "エラー");
    EXPECT_FALSE(shown[0].ownCaption);
    EXPECT_EQ(shown[0].style, MB_OK | MB_TASKMODAL);
    EXPECT_EQ(shown[1].caption, "Own");
}

TEST(MessageBoxTest, ScriptedAnswersComeInOrder) {
    win32::ScriptedMessageBoxes boxes;
    boxes.Answer(IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "a", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "b", nullptr, MB_YESNO), IDYES);
}

TEST(MessageBoxTest, AHeldBoxKeepsItsCallerWaitingUntilReleased) {
    win32::ScriptedMessageBoxes boxes;
    boxes.Hold();
    int answer = 0;
    std::thread t([&] { answer = MessageBoxA(nullptr, "from a thread", nullptr, MB_OK); });
    // Waits up to 5 s for the thread's box to open; held, it stays open at count 1 until Release
    // lets the caller return IDOK.
    ASSERT_TRUE(boxes.WaitForCount(1, 5s));
    EXPECT_EQ(boxes.OpenCount(), 1u);
    boxes.Release();
    t.join();
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(boxes.OpenCount(), 0u);
}

TEST(MessageBoxTest, WithoutAPresenterYesNoIsAnsweredNo) {
    EXPECT_EQ(MessageBoxA(nullptr, "unattended", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "unattended", nullptr, MB_OK), IDOK);
}
