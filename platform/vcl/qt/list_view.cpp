// The list box: rows of equal height drawn straight from the model's entries. Only the rows in
// sight are drawn and nothing is kept per entry, so an entry added at the end costs the same
// however long the list is (the serial monitor's list grows by a line a frame).
#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "platform/vcl/qt/qt_view.h"
#include "platform/vcl/qt/views.h"
#include "platform/vcl/stdctrls.h"

namespace vcl::qt {
namespace {

// Space before a row's text, as list boxes leave it.
constexpr int kTextIndent = 2;

// A scroll area whose viewport paints the list box's rows on demand. The only state it keeps for
// the list is widest_, which sizes the horizontal scroll range.
class ListWidget : public QAbstractScrollArea {
public:
    // Strong focus lets clicks and Tab give it the keyboard, so keyPressEvent sees the arrow keys.
    // The viewport fills itself with the Base colour, which ListView sets to the control's colour.
    ListWidget(TListBox& list, QWidget* parent) : QAbstractScrollArea(parent), list_(list) {
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setBackgroundRole(QPalette::Base);
        viewport()->setAutoFillBackground(true);
    }

    int Count() const { return list_.Items()->Count(); }
    // Kept at 1 or more because RowAt, paintEvent and keyPressEvent divide by it.
    int RowHeight() const { return std::max(1, list_.ItemHeight()); }

    // The rectangle of a row in the viewport.
    QRect RowRect(int row) const {
        // Shifted by both scroll positions; e.g. row 3 with height 16 and vertical scroll 20
        // starts at y 28. The width is at least the widest text plus indents, so a highlight still
        // covers a long entry scrolled sideways.
        return {-horizontalScrollBar()->value(), row * RowHeight() - verticalScrollBar()->value(),
                std::max(viewport()->width(), widest_ + 2 * kTextIndent), RowHeight()};
    }
    // The row at a point of the viewport, or -1 below the last.
    int RowAt(QPoint point) const {
        const int y = point.y() + verticalScrollBar()->value();
        // Needed because integer division truncates toward zero: y = -5 with height 16 would
        // otherwise give row 0.
        if (y < 0) return -1;
        // For example, point y 10 with scroll 40 and height 16 gives 50 / 16 = row 3. That row is
        // reported as -1 when only 3 entries exist.
        const int row = y / RowHeight();
        return row < Count() ? row : -1;
    }

    // Every entry may have changed.
    void Reset() {
        widest_ = 0;
        // Measures every entry, so the cost grows with the list; Added avoids this for a single
        // new entry.
        const QFontMetrics metrics(font());
        for (int i = 0; i < Count(); ++i)
            widest_ = std::max(widest_, metrics.horizontalAdvance(Text(i)));
        Layout();
        viewport()->update();
    }
    // One entry was added at the end.
    void Added() {
        // Assumes the entry is already appended, so Count() is at least 1. Only that entry is
        // measured and only its row repainted.
        const int last = Count() - 1;
        widest_ = std::max(widest_, QFontMetrics(font()).horizontalAdvance(Text(last)));
        Layout();
        viewport()->update(RowRect(last));
    }
    // Brings the chosen row into sight.
    void ShowCurrent() {
        const int row = list_.ItemIndex();
        if (row >= 0) {
            const QRect r = RowRect(row);
            QScrollBar* bar = verticalScrollBar();
            if (r.top() < 0)
                bar->setValue(bar->value() + r.top());
            else if (r.bottom() >= viewport()->height())
                bar->setValue(bar->value() + r.bottom() + 1 - viewport()->height());
        }
        // Repaints every row even when nothing scrolled, because the highlight may have left
        // another row.
        viewport()->update();
    }
    void Layout() {
        const QSize room = viewport()->size();
        // For example, 10 rows of 16 pixels in a 100-pixel viewport give a range of 0..60; shorter
        // content gives 0..0.
        verticalScrollBar()->setRange(0, std::max(0, Count() * RowHeight() - room.height()));
        verticalScrollBar()->setPageStep(std::max(1, room.height()));
        verticalScrollBar()->setSingleStep(RowHeight());
        horizontalScrollBar()->setRange(0, std::max(0, widest_ + 2 * kTextIndent - room.width()));
        horizontalScrollBar()->setPageStep(std::max(1, room.width()));
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter painter(viewport());
        const int top = verticalScrollBar()->value();
        // Only rows touching the dirty rectangle are drawn; e.g. scroll 40, dirty 0..99 and height
        // 16 give rows 2..8. With no entries, last is -1 and nothing is drawn.
        const int first = std::max(0, (top + e->rect().top()) / RowHeight());
        const int last = std::min(Count() - 1, (top + e->rect().bottom()) / RowHeight());
        const QPalette& colours = palette();
        for (int row = first; row <= last; ++row) {
            const QRect r = RowRect(row);
            const bool current = row == list_.ItemIndex();
            if (current) painter.fillRect(r, colours.brush(QPalette::Highlight));
            painter.setPen(colours.color(current ? QPalette::HighlightedText : QPalette::Text));
            painter.drawText(r.adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             Text(row));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Other buttons are ignored. A left press below the last row keeps the selection but still
        // brings it into view.
        if (e->button() != Qt::LeftButton) return;
        const int row = RowAt(e->position().toPoint());
        if (row >= 0) list_.InputSelect(row);
        ShowCurrent();
    }
    void keyPressEvent(QKeyEvent* e) override {
        const int current = list_.ItemIndex();
        // A page is the number of whole rows the viewport shows, at least one.
        const int page = std::max(1, viewport()->height() / RowHeight());
        int row;
        switch (e->key()) {
            case Qt::Key_Up:
                row = current - 1;
                break;
            case Qt::Key_Down:
                row = current + 1;
                break;
            case Qt::Key_PageUp:
                row = current - page;
                break;
            case Qt::Key_PageDown:
                row = current + page;
                break;
            case Qt::Key_Home:
                row = 0;
                break;
            case Qt::Key_End:
                row = Count() - 1;
                break;
            default:
                QAbstractScrollArea::keyPressEvent(e);
                return;
        }
        // Checked after the switch so that keys this list does not handle still reach the base
        // class, even when the list is empty.
        if (Count() == 0) return;
        // With no current row (-1), Down gives 0 and Up gives -2, which is clamped to 0. PageDown
        // past the end stops on the last row.
        row = std::clamp(row, 0, Count() - 1);
        // The model is told only when the row moves, so Home on the first row sends nothing.
        if (row != current) list_.InputSelect(row);
        ShowCurrent();
    }
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        Layout();
    }
    // paintEvent places rows from the scroll values each time, so a repaint stands in for moving
    // pixels.
    void scrollContentsBy(int, int) override { viewport()->update(); }

private:
    QString Text(int row) const { return ToQString((*list_.Items())[row]); }

    TListBox& list_;
    int widest_ = 0;  // the widest text, in pixels
};

class ListView : public ViewBase {
public:
    // The widget's parent is the widget of the list box's container. widget_ casts back the
    // ListWidget just handed to ViewBase.
    explicit ListView(TListBox& list)
        : ViewBase(list, new ListWidget(list, ContainerOf(*list.Parent()))),
          widget_(static_cast<ListWidget*>(Widget())) {
        widget_->setFrameShape(QFrame::StyledPanel);
        widget_->setFrameShadow(QFrame::Sunken);
        ApplyAll();
    }

protected:
    void Apply(vcl::Aspect aspect) override {
        switch (aspect) {
            case vcl::Aspect::Items:
                widget_->Reset();
                widget_->ShowCurrent();
                break;
            case vcl::Aspect::ItemAdded:
                // Touches only the new row and does not scroll to it.
                widget_->Added();
                break;
            case vcl::Aspect::ItemIndex:
                widget_->ShowCurrent();
                break;
            case vcl::Aspect::Sizes:
                widget_->Layout();
                widget_->ShowCurrent();
                break;
            case vcl::Aspect::Color:
            case vcl::Aspect::Font:
                // ApplyColor with base true gives the rows' background the control's colour. Reset
                // then re-measures widths in the new font.
                ApplyFont();
                ApplyColor(false, true);
                widget_->Reset();
                break;
            default:
                ViewBase::Apply(aspect);
        }
    }

private:
    ListWidget* widget_;
};

}  // namespace

std::unique_ptr<vcl::ControlView> MakeListView(TListBox& list) {
    return std::make_unique<ListView>(list);
}

QRect ListBoxRowRect(const TListBox& list, int row) {
    // A list box whose view is not a ListWidget, or has no view, yields an empty rectangle.
    auto* widget = dynamic_cast<ListWidget*>(WidgetOf(list));
    return widget ? widget->RowRect(row) : QRect();
}

}  // namespace vcl::qt
