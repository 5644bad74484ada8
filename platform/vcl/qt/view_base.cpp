/*
 * Bridges the model's controls and their Qt widgets, converting colours, strings and fonts between
 * the two sides. A registry maps each view's widget to its control, so events on a widget can be
 * traced back to the model. Each concrete view hands its widget to ViewBase, which registers it,
 * deletes it on destruction and handles the aspects all controls share. The view then calls
 * ApplyAll once, and later model changes reach Apply through Changed while the widget exists.
 */
#include <QApplication>
#include <QHash>
#include <QWidget>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt/qt_view.h"
#include "platform/vcl/qt/views.h"

namespace vcl::qt {
namespace {

QHash<QWidget*, TControl*>& Registry() {
    // Allocated on first use and never destroyed, so views destroyed late still find it.
    static auto* registry = new QHash<QWidget*, TControl*>();
    return *registry;
}

}  // namespace

QColor ToQColor(TColor color) {
    // The value holds red in its low byte and blue in bits 16..23; e.g. 0x00FF8040 gives red 0x40,
    // green 0x80, blue 0xFF.
    std::uint32_t bgr = ColorToRGB(color);
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

QString ToQString(const AnsiString& text) {
    // AnsiString text is read as UTF-8 here, and FromQString writes UTF-8 back.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

AnsiString FromQString(const QString& text) { return text.toUtf8().toStdString(); }

QStringList FontFamiliesFor(const AnsiString& name) {
    // The system's Japanese fonts; the proportional one also stands for the unnamed default.
    // Its Latin letters are narrow, and the form layouts leave them just that room: a narrow
    // sans serif draws them, IPAPGothic everything it lacks.
    if (name == "ＭＳ Ｐゴシック" || name == "MS PGothic" || name.empty() ||
        name == "MS Sans Serif")
        return {"Liberation Sans Narrow", "IPAPGothic"};
    if (name == "ＭＳ ゴシック" || name == "MS Gothic") return {"IPAGothic"};
    return {ToQString(name)};
}

QFont FontFor(const TFont& font) {
    QFont f;
    f.setFamilies(FontFamiliesFor(font.Name));
    // A negative height is the character height; a positive one includes the leading above.
    int pixels = font.Height < 0 ? -font.Height : std::max(1, font.Height * 4 / 5);
    f.setPixelSize(std::max(1, pixels));
    f.setBold(font.Style.Contains(fsBold));
    f.setItalic(font.Style.Contains(fsItalic));
    f.setUnderline(font.Style.Contains(fsUnderline));
    f.setStrikeOut(font.Style.Contains(fsStrikeOut));
    // Only a fixed pitch is passed on; other pitches keep Qt's default.
    if (font.Pitch == fpFixed) f.setFixedPitch(true);
    return f;
}

QWidget* WidgetOf(const TControl& control) {
    auto* view = dynamic_cast<ViewBase*>(control.View());
    return view ? view->Widget() : nullptr;
}

ViewBase::ViewBase(TControl& control, QWidget* widget) : control_(control), widget_(widget) {
    Registry().insert(widget, &control);
}

ViewBase::~ViewBase() {
    if (!widget_) return;
    // Unregistered before deletion, so ControlAt cannot return to a deleted widget.
    Registry().remove(widget_.data());
    delete widget_.data();
}

TControl* ViewBase::ControlAt(QWidget* widget) {
    // Walks up the parents, so an inner widget maps to the control owning the outer widget.
    // Examples are a list's viewport or a group's radio button.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        auto it = Registry().constFind(w);
        if (it != Registry().constEnd()) return it.value();
    }
    return nullptr;
}

QWidget* ViewBase::ContainerOf(const TControl& control) { return WidgetOf(control); }

void ViewBase::Changed(vcl::Aspect aspect) {
    if (widget_) Apply(aspect);
}

void ViewBase::ApplyAll() {
    // Visible comes last, so a widget appears only after its bounds, font, colours and content are
    // set. Items precedes ItemIndex so that the index refers to loaded entries.
    for (auto a : {vcl::Aspect::Bounds, vcl::Aspect::Font, vcl::Aspect::Color, vcl::Aspect::Text,
                   vcl::Aspect::Hint, vcl::Aspect::Enabled, vcl::Aspect::Items,
                   vcl::Aspect::ItemIndex, vcl::Aspect::MaxLength, vcl::Aspect::ImeMode,
                   vcl::Aspect::Counts, vcl::Aspect::Options, vcl::Aspect::Current,
                   vcl::Aspect::Editor, vcl::Aspect::BorderIcons, vcl::Aspect::TabOrder,
                   vcl::Aspect::Visible})
        Apply(a);
}

void ViewBase::ApplyFont() { widget_->setFont(FontFor(control_.Font())); }

void ViewBase::ApplyColor(bool fill, bool base) {
    QPalette p = widget_->palette();
    QColor back = ToQColor(control_.Color());
    p.setColor(QPalette::Window, back);
    // base picks the Base role's colour, used by editable and list widgets: either the control's
    // own colour or the system window colour.
    p.setColor(QPalette::Base, base ? back : ToQColor(clWindow));
    p.setColor(QPalette::Button, ToQColor(clBtnFace));
    QColor text = ToQColor(control_.Font().Color);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    widget_->setPalette(p);
    widget_->setAutoFillBackground(fill);
}

void ViewBase::Apply(vcl::Aspect aspect) {
    switch (aspect) {
        case vcl::Aspect::Bounds:
            widget_->setGeometry(control_.Left(), control_.Top(), control_.Width(),
                                 control_.Height());
            break;
        case vcl::Aspect::Visible:
            widget_->setVisible(control_.Visible());
            break;
        case vcl::Aspect::Enabled:
            widget_->setEnabled(control_.Enabled());
            break;
        case vcl::Aspect::Font:
            ApplyFont();
            // Keeps the current fill setting, so a font change does not switch background painting
            // on or off.
            ApplyColor(widget_->autoFillBackground());
            break;
        case vcl::Aspect::Color:
            ApplyColor(widget_->autoFillBackground());
            break;
        case vcl::Aspect::Hint:
            // An empty tooltip hides the hint while the model keeps its text.
            widget_->setToolTip(control_.ShowHint() ? ToQString(control_.Hint()) : QString());
            break;
        case vcl::Aspect::Focus:
            widget_->setFocus(Qt::OtherFocusReason);
            break;
        case vcl::Aspect::TabOrder:
            if (auto* win = dynamic_cast<TWinControl*>(&control_); win && win->Parent()) {
                // Tab goes through the siblings in their TabOrder.
                std::vector<TWinControl*> siblings;
                TWinControl* parent = win->Parent();
                for (int i = 0; i < parent->ControlCount(); ++i)
                    if (auto* s = dynamic_cast<TWinControl*>(parent->Controls(i));
                        s && WidgetOf(*s))
                        siblings.push_back(s);
                // stable_sort keeps Controls order among equal TabOrder values; e.g. TabOrder 2,
                // 0, 1 for a, b, c chains b, c, a. Only siblings that have a widget take part.
                std::stable_sort(siblings.begin(), siblings.end(),
                                 [](TWinControl* a, TWinControl* b) {
                                     return a->TabOrder() < b->TabOrder();
                                 });
                for (std::size_t i = 1; i < siblings.size(); ++i)
                    QWidget::setTabOrder(WidgetOf(*siblings[i - 1]), WidgetOf(*siblings[i]));
            }
            break;
        default:
            break;
    }
}

}  // namespace vcl::qt
