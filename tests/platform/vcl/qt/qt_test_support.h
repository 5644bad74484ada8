// Qt view tests: one QApplication (offscreen), the widget set and scripted dialogs, and a way to
// point at the cells of a grid's view.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QTest>

#include "platform/vcl/dialogs_script.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/qt/qt_view.h"
#include "platform/win32/messagebox_script.h"

namespace vcltest {

inline void EnsureQtApplication() {
    static int argc = 1;
    static char name[] = "vcl_qt_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(vcl::qt::EnsureApplication(argc, argv));
}

class QtFixture : public ::testing::Test {
protected:
    ~QtFixture() override { Application->DestroyForms(); }

    // Shows the form and waits, boundedly, until its window is the active one.
    static bool ShowActive(TForm& form) {
        form.Show();
        QWidget* w = vcl::qt::WidgetOf(form);
        if (!w) return false;
        w->activateWindow();
        return QTest::qWaitForWindowActive(w, 10000);
    }

    // First: the widget set needs the application.
    bool qtReady_ = (EnsureQtApplication(), true);
    vcl::ApplicationScope app;
    vcl::qt::WidgetSetScope widgets;
    vcl::ScriptedDialogs dialogs;
    win32::ScriptedMessageBoxes boxes;
};

// The grid view's scrolling area, where cells are drawn and pressed.
inline QWidget* GridViewport(TCustomGrid& grid) {
    auto* area = qobject_cast<QAbstractScrollArea*>(vcl::qt::WidgetOf(grid));
    return area ? area->viewport() : nullptr;
}

// The middle of a cell in the viewport, for a grid that has not scrolled.
inline QPoint CellCentre(TCustomGrid& grid, int col, int row) {
    int x = 0, y = 0;
    for (int c = 0; c < col; ++c) x += grid.ColWidths(c) + 1;
    for (int r = 0; r < row; ++r) y += grid.RowHeights(r) + 1;
    return {x + grid.ColWidths(col) / 2, y + grid.RowHeights(row) / 2};
}

// Keys go where the focus is, as they do for the user.
inline void Key(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
}

inline void Type(const QString& text) {
    for (QChar ch : text) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, ch.toLatin1());
    }
}

}  // namespace vcltest
