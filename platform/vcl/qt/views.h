// The views behind the controls (internal to the Qt view).
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/vcl/controls.h"

class TListBox;

namespace vcl::qt {

QColor ToQColor(TColor color);
QString ToQString(const AnsiString& text);
AnsiString FromQString(const QString& text);

// A control's view: the widget and the common properties of every control.
class ViewBase : public vcl::ControlView {
public:
    ViewBase(TControl& control, QWidget* widget);
    ~ViewBase() override;

    void Changed(vcl::Aspect aspect) override;
    TControl& Control() const { return control_; }
    QWidget* Widget() const { return widget_; }

    // The control a widget shows (the nearest one up its parents), or null.
    static TControl* ControlAt(QWidget* widget);
    // The widget that holds a control's children.
    static QWidget* ContainerOf(const TControl& control);

protected:
    // Shows every property once, after the widget is made.
    void ApplyAll();
    virtual void Apply(vcl::Aspect aspect);
    void ApplyFont();
    // The control's colour as its background (fill) and, for edits, lists and grids, as the
    // colour of their text area (base).
    void ApplyColor(bool fill, bool base = false);

private:
    TControl& control_;
    QPointer<QWidget> widget_;
};

std::unique_ptr<vcl::ControlView> MakeFormView(TControl& control);
std::unique_ptr<vcl::ControlView> MakeGridView(TControl& control);
std::unique_ptr<vcl::ControlView> MakeControlView(TControl& control);
std::unique_ptr<vcl::ControlView> MakeListView(TListBox& list);

}  // namespace vcl::qt
