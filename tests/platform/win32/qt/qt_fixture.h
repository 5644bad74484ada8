// The Qt tests run on the offscreen back end, with one application for the whole program.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

#include "platform/win32/qt/qt_platform.h"
#include "platform/win32/window.h"

namespace qttest {

class QtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(win32::EnsureQtApplication()); }

    // A hidden window whose procedure records the messages it gets.
    HWND MakeWindow() {
        static int counter = 0;
        std::string name = "QtTestClass" + std::to_string(++counter);
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
            Seen().push_back(message);
            return 0;
        };
        wc.lpszClassName = name.c_str();
        RegisterClassA(&wc);
        Seen().clear();
        return CreateWindowExA(0, name.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                               nullptr);
    }
    static std::vector<UINT>& Seen() {
        static std::vector<UINT> seen;
        return seen;
    }

    // Runs the action on the Qt thread as soon as the condition holds there (checked at every
    // turn of the event loop, within a bounded time; a failure is recorded if it never holds).
    static void When(std::function<bool()> condition, std::function<void()> action) {
        auto* timer = new QTimer;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        QObject::connect(timer, &QTimer::timeout, timer, [=] {
            if (condition()) {
                timer->deleteLater();
                timer->stop();
                action();
            } else if (std::chrono::steady_clock::now() > deadline) {
                timer->stop();
                timer->deleteLater();
                ADD_FAILURE() << "condition never held";
            }
        });
        timer->start(1);
    }

    // The one visible message box, if there is one.
    static QMessageBox* OpenBox() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
        }
        return nullptr;
    }

    static void Click(QMessageBox* box, QMessageBox::StandardButton which) {
        box->button(which)->click();
    }
};

}  // namespace qttest
