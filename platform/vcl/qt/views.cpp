// The form and the standard controls.
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt/views.h"
#include "platform/vcl/stdctrls.h"

namespace vcl::qt {
namespace {

// Copies every entry, in order, for QComboBox::addItems.
QStringList ToQStringList(const TStrings& items) {
    QStringList list;
    for (int i = 0; i < items.Count(); ++i) list << ToQString(items[i]);
    return list;
}

// ---- form

class FormWidget : public QWidget {
public:
    // A top-level window with no Qt parent; ViewBase's destructor deletes it.
    explicit FormWidget(TForm& form) : QWidget(nullptr, Qt::Window), form_(form) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        // The form decides; hiding, if it comes, comes through the model.
        e->ignore();
        form_.InputClose();
    }
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        // ActivationChange arrives on both gaining and losing activation; isActiveWindow keeps
        // only gaining.
        if (e->type() == QEvent::ActivationChange && isActiveWindow()) form_.InputActivate();
    }

private:
    TForm& form_;
};

class FormView : public ViewBase {
public:
    explicit FormView(TForm& form) : ViewBase(form, new FormWidget(form)), form_(form) {
        // Off so that Qt does not delete the window on close, leaving deletion to the view.
        Widget()->setAttribute(Qt::WA_DeleteOnClose, false);
        ApplyAll();
    }

protected:
    void Apply(vcl::Aspect aspect) override {
        QWidget* w = Widget();
        switch (aspect) {
            case vcl::Aspect::Bounds:
                w->move(form_.Left(), form_.Top());
                // The window is as large as the form and no larger: a window manager then
                // draws no resize handle beneath the form's area.
                w->setFixedSize(std::max(0, form_.ClientWidth()),
                                std::max(0, form_.ClientHeight()));
                break;
            case vcl::Aspect::Text:
                w->setWindowTitle(ToQString(form_.Caption()));
                break;
            case vcl::Aspect::Color:
            case vcl::Aspect::Font:
                ApplyFont();
                ApplyColor(true);
                break;
            case vcl::Aspect::BorderIcons: {
                TBorderIcons icons = form_.BorderIcons();
                // CustomizeWindowHint makes the window show only the buttons hinted here, so empty
                // BorderIcons leave just the title.
                Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
                if (icons.Contains(biSystemMenu))
                    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
                if (icons.Contains(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
                if (icons.Contains(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
                // setWindowFlags hides a visible window, so it is shown again if it was shown
                // before.
                bool shown = w->isVisible();
                w->setWindowFlags(flags);
                if (shown) w->show();
                break;
            }
            case vcl::Aspect::Visible:
                if (!form_.Visible())
                    w->hide();
                else if (form_.Minimized())
                    w->showMinimized();
                else
                    w->show();
                break;
            case vcl::Aspect::Activate:
                // Only a visible window that is not already active is raised and activated.
                if (w->isVisible() && !w->isActiveWindow()) {
                    w->raise();
                    w->activateWindow();
                }
                break;
            default:
                ViewBase::Apply(aspect);
        }
    }

private:
    TForm& form_;
};

// ---- label

class LabelView : public ViewBase {
public:
    explicit LabelView(TLabel& label)
        : ViewBase(label, new QLabel(ContainerOf(*label.Parent()))), label_(label) {
        auto* w = static_cast<QLabel*>(Widget());
        // Plain text shows a caption with markup characters as typed. The zero margins start the
        // text at the control's origin.
        w->setTextFormat(Qt::PlainText);
        w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w->setContentsMargins(0, 0, 0, 0);
        w->setMargin(0);
        ApplyAll();
    }

protected:
    void Apply(vcl::Aspect aspect) override {
        auto* w = static_cast<QLabel*>(Widget());
        switch (aspect) {
            case vcl::Aspect::Text:
                w->setText(ToQString(label_.Caption()));
                // An auto-sized label's size follows its text, so the bounds are reapplied after
                // the text changes.
                Apply(vcl::Aspect::Bounds);
                break;
            case vcl::Aspect::Bounds:
                if (label_.AutoSize()) {
                    w->move(label_.Left(), label_.Top());
                    // The position comes from the model; the size comes from the text in the
                    // current font.
                    w->resize(w->sizeHint());
                } else {
                    ViewBase::Apply(aspect);
                }
                break;
            case vcl::Aspect::Font:
                ApplyFont();
                // A transparent label leaves its background unpainted.
                ApplyColor(!label_.Transparent());
                Apply(vcl::Aspect::Bounds);
                break;
            case vcl::Aspect::Color:
                ApplyColor(!label_.Transparent());
                break;
            default:
                ViewBase::Apply(aspect);
        }
    }

private:
    TLabel& label_;
};

// ---- edit

class EditView : public ViewBase, public QObject {
public:
    // Also a QObject so that it can filter the line edit's keys itself.
    explicit EditView(TEdit& edit)
        : ViewBase(edit, new QLineEdit(ContainerOf(*edit.Parent()))), edit_(edit) {
        auto* w = static_cast<QLineEdit*>(Widget());
        // The model keeps the one undo record; Qt's own would tell another story.
        w->setContextMenuPolicy(Qt::NoContextMenu);
        w->installEventFilter(this);
        // textEdited fires only for the user's edits, not for setText, so writing the model's text
        // back never calls InputText.
        QObject::connect(w, &QLineEdit::textEdited, w,
                         [this](const QString& text) { edit_.InputText(FromQString(text)); });
        ApplyAll();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // Undo goes to the model and is consumed. Redo is consumed and dropped, and every other
        // key passes on to the line edit.
        if (k->matches(QKeySequence::Undo)) {
            edit_.InputUndo();
            return true;
        }
        return k->matches(QKeySequence::Redo);
    }
    void Apply(vcl::Aspect aspect) override {
        auto* w = static_cast<QLineEdit*>(Widget());
        switch (aspect) {
            case vcl::Aspect::Text:
                // Compared first because setText would move the cursor to the end while the user
                // is typing.
                if (FromQString(w->text()) != edit_.Text()) w->setText(ToQString(edit_.Text()));
                break;
            case vcl::Aspect::MaxLength:
                // A MaxLength of 0 or less means no limit in the model and maps to 32767.
                w->setMaxLength(edit_.MaxLength() > 0 ? edit_.MaxLength() : 32767);
                break;
            case vcl::Aspect::Color:
            case vcl::Aspect::Font:
                ApplyFont();
                ApplyColor(false, true);
                break;
            case vcl::Aspect::Enabled:
                w->setEnabled(edit_.Enabled());
                w->setReadOnly(edit_.ReadOnly());
                break;
            case vcl::Aspect::ImeMode:
                // imDisable turns the input method off; imClose keeps it on but hints Latin input.
                w->setAttribute(Qt::WA_InputMethodEnabled, edit_.ImeMode() != imDisable);
                w->setInputMethodHints(edit_.ImeMode() == imClose ? Qt::ImhPreferLatin
                                                                  : Qt::ImhNone);
                break;
            default:
                ViewBase::Apply(aspect);
        }
    }

private:
    TEdit& edit_;
};

// ---- combo box

class ComboView : public ViewBase {
public:
    explicit ComboView(TComboBox& combo)
        : ViewBase(combo, new QComboBox(ContainerOf(*combo.Parent()))), combo_(combo) {
        auto* w = static_cast<QComboBox*>(Widget());
        // Only csDropDownList is limited to its entries; every other style gets an editable line.
        w->setEditable(combo.Style() != csDropDownList);
        // What is typed stays typed: no completion, no new entries from Enter.
        w->setInsertPolicy(QComboBox::NoInsert);
        if (w->isEditable()) {
            w->setCompleter(nullptr);
            QObject::connect(w->lineEdit(), &QLineEdit::textEdited, w, [this](const QString& t) {
                // syncing_ drops edits raised by Apply itself.
                if (!syncing_) combo_.InputText(FromQString(t));
            });
        }
        QObject::connect(w, &QComboBox::activated, w, [this](int index) {
            if (!syncing_) combo_.InputSelect(index);
            // After the model is told, the widget is set again from the model's ItemIndex and
            // Text, so a choice the model turned down does not stay shown.
            Apply(vcl::Aspect::ItemIndex);
        });
        ApplyAll();
    }

protected:
    void Apply(vcl::Aspect aspect) override {
        auto* w = static_cast<QComboBox*>(Widget());
        // Set for the whole switch so that signals raised by the updates below are not sent on to
        // the model. The signal blockers also silence the widget where they stand.
        syncing_ = true;
        switch (aspect) {
            case vcl::Aspect::Items: {
                QSignalBlocker block(w);
                w->clear();
                w->addItems(ToQStringList(*combo_.Items()));
                // An index of -1 leaves nothing chosen.
                w->setCurrentIndex(combo_.ItemIndex());
                // An editable box shows the model's Text, which need not match any entry.
                if (w->isEditable()) w->setEditText(ToQString(combo_.Text()));
                break;
            }
            case vcl::Aspect::ItemIndex:
            case vcl::Aspect::Text: {
                QSignalBlocker block(w);
                // Each is set only when it differs, so the line edit is not reset under the user's
                // typing.
                if (w->currentIndex() != combo_.ItemIndex()) w->setCurrentIndex(combo_.ItemIndex());
                if (w->isEditable() && FromQString(w->currentText()) != combo_.Text())
                    w->setEditText(ToQString(combo_.Text()));
                break;
            }
            case vcl::Aspect::MaxLength:
                // Only editable boxes have a line edit, so a drop-down list ignores MaxLength.
                if (w->lineEdit())
                    w->lineEdit()->setMaxLength(combo_.MaxLength() > 0 ? combo_.MaxLength()
                                                                       : 32767);
                break;
            case vcl::Aspect::Color:
            case vcl::Aspect::Font:
                ApplyFont();
                ApplyColor(false, true);
                break;
            case vcl::Aspect::ImeMode:
                w->setAttribute(Qt::WA_InputMethodEnabled, combo_.ImeMode() != imDisable);
                break;
            default:
                ViewBase::Apply(aspect);
        }
        syncing_ = false;
    }

private:
    TComboBox& combo_;
    bool syncing_ = false;
};

// ---- radio group

class RadioGroupView : public ViewBase {
public:
    explicit RadioGroupView(TRadioGroup& group)
        : ViewBase(group, new QGroupBox(ContainerOf(*group.Parent()))), group_(group) {
        // A child of the group box, so Qt deletes it along with the widget.
        buttons_ = new QButtonGroup(Widget());
        QObject::connect(buttons_, &QButtonGroup::idClicked, Widget(), [this](int id) {
            // Button ids are item indices, so the clicked id goes straight to the model; the
            // checks are then redrawn from the model's choice.
            group_.InputSelect(id);
            Apply(vcl::Aspect::ItemIndex);
        });
        ApplyAll();
    }

protected:
    void Apply(vcl::Aspect aspect) override {
        auto* w = static_cast<QGroupBox*>(Widget());
        switch (aspect) {
            case vcl::Aspect::Text:
                w->setTitle(ToQString(group_.Caption()));
                break;
            case vcl::Aspect::Items:
                // Deleting the old buttons also drops them from buttons_.
                for (QAbstractButton* b : buttons_->buttons()) delete b;
                for (int i = 0; i < group_.Items()->Count(); ++i) {
                    auto* b = new QRadioButton(ToQString((*group_.Items())[i]), w);
                    b->setFont(w->font());
                    buttons_->addButton(b, i);
                    b->show();
                }
                Layout();
                Apply(vcl::Aspect::ItemIndex);
                break;
            case vcl::Aspect::ItemIndex: {
                QAbstractButton* chosen = buttons_->button(group_.ItemIndex());
                // Exclusivity is off while checking, so every button can be left unchecked when
                // ItemIndex has no button, as with -1.
                buttons_->setExclusive(false);
                for (QAbstractButton* b : buttons_->buttons()) b->setChecked(b == chosen);
                buttons_->setExclusive(true);
                break;
            }
            case vcl::Aspect::Bounds:
                ViewBase::Apply(aspect);
                // The buttons are placed again for the new size.
                Layout();
                break;
            case vcl::Aspect::Font:
                ApplyFont();
                ApplyColor(false);
                // New buttons take the group's font when they are made; existing ones are updated
                // here.
                for (QAbstractButton* b : buttons_->buttons()) b->setFont(w->font());
                Layout();
                break;
            default:
                ViewBase::Apply(aspect);
        }
    }

private:
    // The buttons share the room below the caption evenly, one column.
    void Layout() {
        QList<QAbstractButton*> list = buttons_->buttons();
        if (list.isEmpty()) return;
        QWidget* w = Widget();
        // For example, a box 100 high with a 16-pixel font and 4 buttons gives room 80 and each
        // 20, with tops at 16, 36, 56 and 76. Each button is at least one line plus 2 pixels high.
        int top = QFontMetrics(w->font()).height();
        // 4 pixels are kept below the last button. room is at least 1, so each is never negative.
        int room = std::max(1, w->height() - top - 4);
        int each = room / static_cast<int>(list.size());
        for (int i = 0; i < list.size(); ++i)
            list[i]->setGeometry(8, top + i * each, std::max(1, w->width() - 12),
                                 std::max(each, QFontMetrics(w->font()).height() + 2));
    }

    TRadioGroup& group_;
    QButtonGroup* buttons_;
};

// ---- button

class ButtonView : public ViewBase {
public:
    explicit ButtonView(TButton& button)
        : ViewBase(button, new QPushButton(ContainerOf(*button.Parent()))), button_(button) {
        auto* w = static_cast<QPushButton*>(Widget());
        // Not auto-default, so taking focus does not make it the form's default button.
        w->setAutoDefault(false);
        QObject::connect(w, &QPushButton::clicked, w, [this] { button_.InputClick(); });
        ApplyAll();
    }

protected:
    void Apply(vcl::Aspect aspect) override {
        if (aspect == vcl::Aspect::Text) {
            static_cast<QPushButton*>(Widget())->setText(ToQString(button_.Caption()));
            return;
        }
        // Colour changes are skipped, so the button keeps the platform's own look.
        if (aspect == vcl::Aspect::Color) return;
        if (aspect == vcl::Aspect::Font) {
            // Only the font is applied; ApplyColor would change the button's palette.
            ApplyFont();
            return;
        }
        ViewBase::Apply(aspect);
    }

private:
    TButton& button_;
};

// ---- panel and any other windowed control

class PanelWidget : public QFrame {
public:
    // Shows any windowed control that has no view of its own. The caption is read from the control
    // on each paint.
    PanelWidget(TControl& control, QWidget* parent) : QFrame(parent), control_(control) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        // The frame is drawn first, so an empty caption leaves just the frame.
        if (control_.Caption().empty()) return;
        QPainter p(this);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, ToQString(control_.Caption()));
    }

private:
    TControl& control_;
};

class PanelView : public ViewBase {
public:
    explicit PanelView(TWinControl& control)
        : ViewBase(control, new PanelWidget(control, ContainerOf(*control.Parent()))) {
        ApplyAll();
    }

protected:
    void Apply(vcl::Aspect aspect) override {
        auto* w = static_cast<QFrame*>(Widget());
        switch (aspect) {
            case vcl::Aspect::Text:
                // paintEvent reads the caption itself, so a repaint is enough.
                w->update();
                break;
            case vcl::Aspect::Color:
            case vcl::Aspect::Font: {
                ApplyFont();
                ApplyColor(true);
                // Only a TPanel has a bevel; every other control gets no frame.
                auto* panel = dynamic_cast<TPanel*>(&Control());
                TBevelCut bevel = panel ? panel->BevelOuter() : bvNone;
                // bvRaised gives a raised panel; any cut other than bvNone gives a sunken one.
                w->setFrameStyle(bevel == bvNone ? QFrame::NoFrame
                                                 : QFrame::Panel | (bevel == bvRaised
                                                                        ? QFrame::Raised
                                                                        : QFrame::Sunken));
                w->setLineWidth(1);
                break;
            }
            default:
                ViewBase::Apply(aspect);
        }
    }
};

}  // namespace

std::unique_ptr<vcl::ControlView> MakeFormView(TControl& control) {
    // The caller must pass a TForm, because the reference is cast without a check.
    return std::make_unique<FormView>(static_cast<TForm&>(control));
}

std::unique_ptr<vcl::ControlView> MakeControlView(TControl& control) {
    // No view is made until the parent has a widget to hold this one.
    if (!control.Parent() || !ViewBase::ContainerOf(*control.Parent())) return nullptr;
    if (auto* c = dynamic_cast<TLabel*>(&control)) return std::make_unique<LabelView>(*c);
    if (auto* c = dynamic_cast<TEdit*>(&control)) return std::make_unique<EditView>(*c);
    if (auto* c = dynamic_cast<TComboBox*>(&control)) return std::make_unique<ComboView>(*c);
    if (auto* c = dynamic_cast<TListBox*>(&control)) return MakeListView(*c);
    if (auto* c = dynamic_cast<TRadioGroup*>(&control)) return std::make_unique<RadioGroupView>(*c);
    if (auto* c = dynamic_cast<TButton*>(&control)) return std::make_unique<ButtonView>(*c);
    // Tried last, so the specific types above match first. A control that is none of these gets no
    // view.
    if (auto* c = dynamic_cast<TWinControl*>(&control)) return std::make_unique<PanelView>(*c);
    return nullptr;
}

}  // namespace vcl::qt
