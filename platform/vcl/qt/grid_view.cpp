// The string grid's view: draws the cells, shows the cell editor where the model says, and turns
// presses, keys, typing and drags of fixed cells into calls on the grid.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "platform/vcl/grids.h"
#include "platform/vcl/qt/views.h"

namespace vcl::qt {
namespace {

constexpr int kLine = 1;       // grid line width
constexpr int kSizeZone = 3;   // how near a column border a press starts sizing

// Maps the Qt keys the grid acts on to Windows virtual-key codes and returns 0 for any other key;
// both key handlers treat 0 as "not a grid key", so that key falls through to typing or to the
// line editor.
WORD VirtualKey(int key) {
    switch (key) {
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_F2:
            return VK_F2;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Delete:
            return VK_DELETE;
        default:
            return 0;
    }
}

// Backtab counts as Shift even when Qt reports no Shift modifier, because VirtualKey turns both
// Tab and Backtab into VK_TAB and only the shift state then tells them apart.
TShiftState ShiftOf(const QKeyEvent* e) {
    TShiftState s;
    if (e->modifiers() & Qt::ShiftModifier || e->key() == Qt::Key_Backtab) s << ssShift;
    if (e->modifiers() & Qt::ControlModifier) s << ssCtrl;
    if (e->modifiers() & Qt::AltModifier) s << ssAlt;
    return s;
}

// A scroll area whose viewport paints the cells and holds a QLineEdit as the cell editor. User
// input goes to the grid's Input calls; the widget reflects the grid's state only when GridView
// calls SyncEditor, UpdateScrollBars or EnsureCurrentVisible.
class GridWidget : public QAbstractScrollArea {
public:
    GridWidget(TCustomGrid& grid, QWidget* parent)
        : QAbstractScrollArea(parent), grid_(grid), strings_(dynamic_cast<TStringGrid*>(&grid)) {
        setFocusPolicy(Qt::StrongFocus);
        // Tracking lets mouseMoveEvent run with no button held, so hovering over a column border
        // can switch the cursor.
        viewport()->setMouseTracking(true);
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        editor_ = new QLineEdit(viewport());
        editor_->setFrame(false);
        editor_->hide();
        // The filter sees the editor's key presses before QLineEdit does, so grid keys such as Up,
        // Tab or Escape reach the grid.
        editor_->installEventFilter(this);
        // textEdited fires only for user edits, not for setText, so SyncEditor loading the
        // editor's text never echoes back into the grid.
        connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
            grid_.InputEditText(FromQString(text));
        });
    }

    QLineEdit* Editor() const { return editor_; }

    // ---- geometry (content coordinates: fixed cells never scroll)
    int FixedWidth() const { return Span(0, grid_.FixedCols(), true); }
    int FixedHeight() const { return Span(0, grid_.FixedRows(), false); }
    // Sums the sizes of indices [from, to), counting each with its trailing grid line; with widths
    // 64 and 64, Span(0, 2, true) is 130.
    int Span(int from, int to, bool cols) const {
        int total = 0;
        for (int i = from; i < to; ++i)
            total += (cols ? grid_.ColWidths(i) : grid_.RowHeights(i)) + kLine;
        return total;
    }
    // Fixed cells sit at their unscrolled place; the others start after the fixed span, shifted
    // back by the scroll bar. With one fixed column, widths of 64 and a horizontal scroll of 30,
    // column 2 gets x = 65 + 65 - 30 = 100.
    QRect CellRect(int c, int r) const {
        int x = c < grid_.FixedCols()
                    ? Span(0, c, true)
                    : FixedWidth() + Span(grid_.FixedCols(), c, true) - horizontalScrollBar()->value();
        int y = r < grid_.FixedRows()
                    ? Span(0, r, false)
                    : FixedHeight() + Span(grid_.FixedRows(), r, false) - verticalScrollBar()->value();
        return {x, y, grid_.ColWidths(c), grid_.RowHeights(r)};
    }
    // The column (or row) under a viewport position; -1 outside the cells.
    int IndexAt(int pos, bool cols) const {
        const int count = cols ? grid_.ColCount() : grid_.RowCount();
        const int fixed = cols ? grid_.FixedCols() : grid_.FixedRows();
        const int fixedSpan = cols ? FixedWidth() : FixedHeight();
        const int scroll = cols ? horizontalScrollBar()->value() : verticalScrollBar()->value();
        auto size = [&](int i) { return (cols ? grid_.ColWidths(i) : grid_.RowHeights(i)) + kLine; };
        if (pos < 0) return -1;
        int first = 0, at = pos;
        // Past the fixed band, the position becomes a distance into the scrolling indices. With a
        // fixed span of 65, a scroll of 0 and pos 100, at is 35, which lies in the first scrolling
        // column.
        if (pos >= fixedSpan) {
            first = fixed;
            at = pos - fixedSpan + scroll;
        }
        // Inside the fixed band only fixed indices are tried, and past it only scrolling ones;
        // edge is where index i starts, relative to its band.
        for (int i = first, edge = 0; i < (pos < fixedSpan ? fixed : count); edge += size(i), ++i)
            if (at < edge + size(i)) return i;
        return -1;
    }

    // Each range is how far the scrolling cells exceed the room left beside the fixed ones. With
    // 650 pixels of columns and 400 of room, the horizontal bar runs from 0 to 250, and it has no
    // range when everything fits.
    void UpdateScrollBars() {
        int contentW = Span(grid_.FixedCols(), grid_.ColCount(), true);
        int contentH = Span(grid_.FixedRows(), grid_.RowCount(), false);
        int roomW = std::max(0, viewport()->width() - FixedWidth());
        int roomH = std::max(0, viewport()->height() - FixedHeight());
        horizontalScrollBar()->setRange(0, std::max(0, contentW - roomW));
        horizontalScrollBar()->setPageStep(std::max(1, roomW));
        verticalScrollBar()->setRange(0, std::max(0, contentH - roomH));
        verticalScrollBar()->setPageStep(std::max(1, roomH));
        verticalScrollBar()->setSingleStep(grid_.DefaultRowHeight() + kLine);
        // Page keys move by the number of default-height rows that fit; with 250 pixels of room
        // and a row height of 24, that is 250 / 25 = 10 rows.
        grid_.SetPageRows(roomH / std::max(1, grid_.DefaultRowHeight() + kLine));
    }

    // Scrolls by exactly the amount the current cell hangs outside the scrolling area.
    void EnsureCurrentVisible() {
        QRect r = CellRect(grid_.Col(), grid_.Row());
        QRect room(FixedWidth(), FixedHeight(), viewport()->width() - FixedWidth(),
                   viewport()->height() - FixedHeight());
        // The start edge is checked first. A cell larger than the room is scrolled only to bring
        // its top or left into view, never to show its far edge.
        if (r.top() < room.top())
            verticalScrollBar()->setValue(verticalScrollBar()->value() - (room.top() - r.top()));
        else if (r.bottom() > room.bottom() && r.height() <= room.height())
            verticalScrollBar()->setValue(verticalScrollBar()->value() + r.bottom() - room.bottom());
        if (r.left() < room.left())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() -
                                            (room.left() - r.left()));
        else if (r.right() > room.right() && r.width() <= room.width())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.right() -
                                            room.right());
    }

    void SyncEditor() {
        if (!grid_.EditorMode()) {
            // Focus returns to the grid before the editor hides, so the keyboard stays on the grid
            // instead of passing to another widget.
            if (editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
            editor_->hide();
            return;
        }
        EnsureCurrentVisible();
        editor_->setGeometry(CellRect(grid_.Col(), grid_.Row()));
        QString text = ToQString(grid_.EditorText());
        // setText only on a real difference: QLineEdit::setText moves the caret to the end, which
        // would disturb the user typing mid-text.
        if (editor_->text() != text) editor_->setText(text);
        // The editor takes the focus only if the grid or the editor already had it, so a program
        // turning on editor mode does not pull the focus from another control.
        bool focused = hasFocus() || editor_->hasFocus();
        editor_->show();
        if (focused) editor_->setFocus(Qt::OtherFocusReason);
    }

    void RestoreCursor() {
        // While a column is being sized, the split cursor stays even when the pointer leaves the
        // border zone.
        if (sizing_ >= 0) return;
        viewport()->unsetCursor();
    }

protected:
    bool focusNextPrevChild(bool next) override {
        // With Tab moving between cells, the grid keeps the focus.
        if (grid_.Options().Contains(goTabs)) return false;
        return QAbstractScrollArea::focusNextPrevChild(next);
    }

    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        UpdateScrollBars();
    }

    // Instead of shifting pixels, the whole viewport repaints, because the fixed cells must stay
    // put; the editor is moved to follow its cell.
    void scrollContentsBy(int, int) override {
        viewport()->update();
        if (grid_.EditorMode()) editor_->setGeometry(CellRect(grid_.Col(), grid_.Row()));
    }

    // The current cell is drawn one way with the focus and another without it.
    void focusInEvent(QFocusEvent* e) override {
        QAbstractScrollArea::focusInEvent(e);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QAbstractScrollArea::focusOutEvent(e);
        viewport()->update();
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == editor_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
            viewport()->update();
        if (watched != editor_ || e->type() != QEvent::KeyPress)
            return QAbstractScrollArea::eventFilter(watched, e);
        auto* k = static_cast<QKeyEvent*>(e);
        WORD vk = VirtualKey(k->key());
        // The editor keeps the keys that move within its text.
        bool editorKey = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_DELETE ||
                         ((vk == VK_HOME || vk == VK_END) && !(k->modifiers() & Qt::ControlModifier));
        // Returning false lets QLineEdit handle typing and its own caret keys; any other grid key
        // is consumed once the grid has handled it.
        if (vk == 0 || editorKey) return false;
        grid_.InputKeyDown(vk, ShiftOf(k));
        return true;
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (WORD vk = VirtualKey(e->key())) {
            grid_.InputKeyDown(vk, ShiftOf(e));
            return;
        }
        QString text = e->text();
        // Printable text that comes with Ctrl or Alt is a shortcut, not typing, so it goes to the
        // base class.
        bool command = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if (!text.isEmpty() && text.at(0).isPrint() && !command) {
            grid_.InputTypeText(FromQString(text));
            return;
        }
        QAbstractScrollArea::keyPressEvent(e);
    }

    // The pressed cell is kept for the whole drag, since release and move use it to decide between
    // sizing, row moving and column moving.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        QPoint p = e->position().toPoint();
        int c = IndexAt(p.x(), true);
        int r = IndexAt(p.y(), false);
        pressCol_ = c;
        pressRow_ = r;
        dragTarget_ = -1;
        if (c < 0 || r < 0) return;
        // A press near a column border in a fixed row starts sizing and never reaches the grid as
        // a cell press.
        if (r < grid_.FixedRows() && SizingColumnAt(p) >= 0) {
            sizing_ = SizingColumnAt(p);
            sizeStartX_ = p.x();
            sizeStartWidth_ = grid_.ColWidths(sizing_);
            return;
        }
        grid_.InputMouseDown(c, r);
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QPoint p = e->position().toPoint();
        int c = IndexAt(p.x(), true);
        int r = IndexAt(p.y(), false);
        // Qt sends the first press to mousePressEvent; this second press is passed with
        // doublePress, which shows the editor.
        if (c >= 0 && r >= 0) grid_.InputMouseDown(c, r, true);
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        QPoint p = e->position().toPoint();
        // With no button held, only the cursor changes: split over a border within the fixed rows,
        // otherwise restored.
        if (!(e->buttons() & Qt::LeftButton)) {
            bool zone = IndexAt(p.y(), false) >= 0 &&
                        IndexAt(p.y(), false) < grid_.FixedRows() && SizingColumnAt(p) >= 0;
            if (zone)
                viewport()->setCursor(Qt::SplitHCursor);
            else
                RestoreCursor();
            return;
        }
        if (sizing_ >= 0) {
            // The width follows the pointer from where sizing began; starting at 64 and dragging
            // 20 pixels right asks for 84.
            grid_.InputColWidth(sizing_, sizeStartWidth_ + p.x() - sizeStartX_);
            return;
        }
        // Only the row or column under the pointer is recorded; paintEvent draws the drop line
        // from dragTarget_.
        int target = MovingRows() ? IndexAt(p.y(), false) : IndexAt(p.x(), true);
        if (MovingRows() || MovingCols()) {
            dragTarget_ = target;
            viewport()->update();
        }
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        QPoint p = e->position().toPoint();
        if (sizing_ >= 0) {
            sizing_ = -1;
            RestoreCursor();
        } else if (MovingRows()) {
            int to = IndexAt(p.y(), false);
            // A row moves only when dropped on a data row other than the one pressed; a drop on a
            // fixed row, on the same row or outside the cells does nothing.
            if (to >= grid_.FixedRows() && to != pressRow_) grid_.InputMoveRow(pressRow_, to);
        } else if (MovingCols()) {
            int to = IndexAt(p.x(), true);
            if (to >= grid_.FixedCols() && to != pressCol_) grid_.InputMoveColumn(pressCol_, to);
        }
        // Resetting the press state also ends MovingRows and MovingCols, so later moves without a
        // press draw no drop line.
        pressCol_ = pressRow_ = dragTarget_ = -1;
        viewport()->update();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        p.setFont(font());
        const QColor window = ToQColor(grid_.Color());
        p.fillRect(viewport()->rect(), window);
        const TGridOptions o = grid_.Options();
        const bool focused = hasFocus() || editor_->hasFocus();
        const int fc = grid_.FixedCols(), fr = grid_.FixedRows();
        QRect scrolled(FixedWidth(), FixedHeight(), viewport()->width(), viewport()->height());
        // Pass 0 paints the scrolling cells, pass 1 the fixed rows, pass 2 the fixed columns, and
        // pass 3 their shared corner. Each later pass paints over what scrolled under it.
        for (int pass = 0; pass < 4; ++pass) {
            // Scrolling cells first, then the fixed rows, columns and their corner over them.
            bool fixedRow = pass == 1 || pass == 3, fixedCol = pass == 2 || pass == 3;
            int r0 = fixedRow ? 0 : fr, r1 = fixedRow ? fr : grid_.RowCount();
            int c0 = fixedCol ? 0 : fc, c1 = fixedCol ? fc : grid_.ColCount();
            p.save();
            // The scrolling cells are clipped to the area right of and below the fixed span. Fixed
            // rows are clipped to the right of the fixed columns, and fixed columns to below the
            // fixed rows. The corner pass is not clipped.
            if (!fixedRow) p.setClipRect(QRect(0, FixedHeight(), viewport()->width(),
                                               viewport()->height()));
            if (!fixedCol && !fixedRow) p.setClipRect(scrolled);
            else if (!fixedCol) p.setClipRect(QRect(FixedWidth(), 0, viewport()->width(),
                                                    viewport()->height()));
            for (int r = r0; r < r1; ++r)
                for (int c = c0; c < c1; ++c) PaintCell(p, c, r, fixedRow || fixedCol, o, focused);
            p.restore();
        }
        // The drop line marks the leading edge of the target: the top of a row or the left of a
        // column.
        if (dragTarget_ >= 0) {
            p.setPen(QPen(Qt::black, 2));
            if (MovingRows()) {
                QRect r = CellRect(0, dragTarget_);
                p.drawLine(0, r.top(), viewport()->width(), r.top());
            } else {
                QRect r = CellRect(dragTarget_, 0);
                p.drawLine(r.left(), 0, r.left(), viewport()->height());
            }
        }
    }

private:
    void PaintCell(QPainter& p, int c, int r, bool fixed, TGridOptions o, bool focused) {
        QRect rect = CellRect(c, r);
        bool current = c == grid_.Col() && r == grid_.Row();
        // The current cell shows as chosen also while another control has the focus, so the
        // row an editor works on stays in sight; with the focus only goDrawFocusSelected fills it.
        bool selected = current && !fixed && (!focused || o.Contains(goDrawFocusSelected));
        QColor back = fixed ? ToQColor(clBtnFace) : ToQColor(grid_.Color());
        QColor text = ToQColor(grid_.Font().Color);
        if (selected) {
            back = ToQColor(clHighlight);
            text = ToQColor(clHighlightText);
        }
        p.fillRect(rect, back);
        // Text is drawn only for string grids, inset by 2 pixels and on one line.
        if (strings_) {
            p.setPen(text);
            p.drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       ToQString(strings_->Cells(c, r)));
        }
        if (fixed) {
            // A raised edge, as the class library draws fixed cells.
            p.setPen(ToQColor(clBtnHighlight));
            p.drawLine(rect.topLeft(), rect.topRight());
            p.drawLine(rect.topLeft(), rect.bottomLeft());
            p.setPen(ToQColor(clBtnShadow));
            p.drawLine(rect.bottomLeft(), rect.bottomRight());
            p.drawLine(rect.topRight(), rect.bottomRight());
        }
        QColor line = fixed ? Qt::black : ToQColor(clSilver);
        p.setPen(line);
        // right() + 1 and bottom() + 1 are the kLine pixels that Span adds after each cell, so
        // grid lines fill the gaps between cells.
        if (o.Contains(fixed ? goFixedVertLine : goVertLine))
            p.drawLine(rect.right() + 1, rect.top(), rect.right() + 1, rect.bottom() + 1);
        if (o.Contains(fixed ? goFixedHorzLine : goHorzLine))
            p.drawLine(rect.left(), rect.bottom() + 1, rect.right() + 1, rect.bottom() + 1);
        // With the focus and no fill, the current cell gets a dotted frame instead.
        if (current && focused && !selected) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.drawRect(rect.adjusted(0, 0, -1, -1));
        }
    }

    // Returns the first column whose right border lies within kSizeZone pixels of the press; with
    // a border at x = 65, presses from 62 to 68 size that column. Scrolled columns are measured
    // where they show.
    int SizingColumnAt(QPoint p) const {
        if (!grid_.Options().Contains(goColSizing)) return -1;
        for (int c = 0; c < grid_.ColCount(); ++c) {
            int edge = CellRect(c, 0).right() + 1;
            if (std::abs(p.x() - edge) <= kSizeZone) return c;
        }
        return -1;
    }
    // A row drag starts from a press on a fixed-column cell of a data row, and only with
    // goRowMoving.
    bool MovingRows() const {
        return pressCol_ >= 0 && pressCol_ < grid_.FixedCols() && pressRow_ >= grid_.FixedRows() &&
               grid_.Options().Contains(goRowMoving);
    }
    // A column drag starts from a press on a fixed-row cell of a data column, and only with
    // goColMoving.
    bool MovingCols() const {
        return pressRow_ >= 0 && pressRow_ < grid_.FixedRows() && pressCol_ >= grid_.FixedCols() &&
               grid_.Options().Contains(goColMoving);
    }

    TCustomGrid& grid_;
    TStringGrid* strings_;
    QLineEdit* editor_;
    // -1 means no press inside the cells, no drop target or no sizing.
    int pressCol_ = -1, pressRow_ = -1, dragTarget_ = -1;
    int sizing_ = -1, sizeStartX_ = 0, sizeStartWidth_ = 0;
};

// Translates each grid aspect change into the widget updates it needs; aspects it does not handle
// go to ViewBase.
class GridView : public ViewBase {
public:
    explicit GridView(TCustomGrid& grid)
        : ViewBase(grid, new GridWidget(grid, ContainerOf(*grid.Parent()))), grid_(grid) {
        ApplyAll();
    }

protected:
    void Apply(vcl::Aspect aspect) override {
        auto* w = static_cast<GridWidget*>(Widget());
        switch (aspect) {
            case vcl::Aspect::Cells:
                w->viewport()->update();
                break;
            case vcl::Aspect::Counts:
            case vcl::Aspect::Sizes:
            case vcl::Aspect::Options:
                w->UpdateScrollBars();
                w->viewport()->update();
                // Counts, sizes and options can move or resize the current cell, so a visible
                // editor is laid over it again.
                if (grid_.EditorMode()) w->SyncEditor();
                break;
            case vcl::Aspect::Current:
                w->EnsureCurrentVisible();
                w->viewport()->update();
                break;
            case vcl::Aspect::Editor:
                w->SyncEditor();
                w->viewport()->update();
                break;
            case vcl::Aspect::Font:
            case vcl::Aspect::Color:
                ApplyFont();
                ApplyColor(false, true);
                // The editor's font is set to the grid widget's font so typed text matches the
                // drawn cells.
                w->Editor()->setFont(w->font());
                w->viewport()->update();
                break;
            case vcl::Aspect::Bounds:
                ViewBase::Apply(aspect);
                // A new size changes the room for the scrolling cells, and with it the scroll
                // ranges and page rows.
                w->UpdateScrollBars();
                break;
            default:
                ViewBase::Apply(aspect);
        }
    }

private:
    TCustomGrid& grid_;
};

}  // namespace

// Returns null when the control is not a grid or its parent has no container, so no view is made.
std::unique_ptr<vcl::ControlView> MakeGridView(TControl& control) {
    auto* grid = dynamic_cast<TCustomGrid*>(&control);
    if (!grid || !control.Parent() || !ViewBase::ContainerOf(*control.Parent())) return nullptr;
    return std::make_unique<GridView>(*grid);
}

}  // namespace vcl::qt
