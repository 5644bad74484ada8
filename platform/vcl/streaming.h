// Form resources: a declarative description of a form's components (class, name, parent,
// properties, event bindings by handler name) and the class tables that apply it. Everything
// is checked while the form is built: an unknown class member, property, handler or field, or a
// value of the wrong kind, fails loudly with FormResourceError.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"

class TForm;

namespace vcl {

// A fault in a form resource or its tables: a programming error, not one of the class
// library's exceptions, so no handler catches it by accident.
class FormResourceError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

using StringList = std::vector<AnsiString>;
using IntList = std::vector<int>;
// An event binding: the name of a handler in the form's handler table.
struct HandlerName {
    AnsiString name;
};
// A component of this form ("Link") or of another form ("DataCodeForm.Link"); a reference to a
// form that does not exist yet is filled in when that form has been built.
struct ComponentRef {
    AnsiString path;
};
struct SetBits {
    std::uint64_t bits;
    std::type_index type;
};

class Value {
public:
    using Variant = std::variant<int, bool, AnsiString, StringList, IntList, TFont, SetBits,
                                 HandlerName, ComponentRef>;
    Value(int v) : v_(v) {}
    Value(bool v) : v_(v) {}
    Value(const char* v) : v_(AnsiString(v)) {}
    Value(AnsiString v) : v_(std::move(v)) {}
    Value(StringList v) : v_(std::move(v)) {}
    Value(IntList v) : v_(std::move(v)) {}
    Value(TFont v) : v_(std::move(v)) {}
    Value(HandlerName v) : v_(std::move(v)) {}
    Value(ComponentRef v) : v_(std::move(v)) {}
    template <class E>
    Value(Set<E> s) : v_(SetBits{s.Bits(), typeid(Set<E>)}) {}
    template <class E>
        requires std::is_enum_v<E>
    Value(E e) : v_(static_cast<int>(e)) {}

    const Variant& Get() const { return v_; }
    const char* KindName() const;

private:
    Variant v_;
};

inline HandlerName Handler(AnsiString name) { return {std::move(name)}; }
inline ComponentRef Ref(AnsiString path) { return {std::move(path)}; }

struct Property {
    AnsiString name;
    Value value;
};

class ClassInfo;

struct ComponentItem {
    const ClassInfo* cls;
    AnsiString name;
    AnsiString parent;  // "" for the form itself
    std::vector<Property> properties;
};

// One component of a form resource: Item<TButton>("Button8", "Panel2", {{"Caption", "保存"}}).
template <class T>
ComponentItem Item(AnsiString name, AnsiString parent, std::vector<Property> properties) {
    return {&T::StaticClass(), std::move(name), std::move(parent), std::move(properties)};
}

struct FormResource {
    AnsiString name;
    std::vector<Property> properties;  // the form's own
    std::vector<ComponentItem> components;
};

// What a class table needs from the form being built.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    // The handler of that name bound to the form, as a std::function in a std::any.
    virtual std::any MakeHandler(const AnsiString& name) = 0;
    // Assigns the referenced component now or when its form has been built.
    virtual void Reference(TComponent& target, const AnsiString& path,
                           std::function<void(TComponent*)> assign) = 0;
    [[noreturn]] void Fail(const AnsiString& message) const;
    AnsiString where;  // "Form.Component.Property", for messages
};

template <class T>
T ValueAs(const Value& value, const LoadContext& ctx);

// The table of one class: how to create it and how to set each property that a resource may
// name. Lookups walk up to the base class.
class ClassInfo {
public:
    using Setter = std::function<void(TComponent& target, const Value& value, LoadContext& ctx)>;
    using Factory = TComponent* (*)(TComponent* owner);

    ClassInfo(AnsiString name, const ClassInfo* base, Factory create)
        : name_(std::move(name)), base_(base), create_(create) {}

    const AnsiString& Name() const { return name_; }
    const ClassInfo* Base() const { return base_; }
    bool InheritsFrom(const ClassInfo& other) const;
    // Creates an instance owned by owner; FormResourceError for a class without a factory.
    TComponent* CreateInstance(TComponent* owner) const;
    const Setter* FindProperty(const AnsiString& name) const;

    // A property written through a member function taking one argument.
    template <class C, class A>
    ClassInfo& Prop(const char* name, void (C::*setter)(A)) {
        using V = std::remove_cvref_t<A>;
        return Custom<C>(name, [setter](C& c, const Value& v, LoadContext& ctx) {
            (c.*setter)(ValueAs<V>(v, ctx));
        });
    }
    // An event: the value names a handler whose shape must be the event's exactly.
    template <class C, class Sig>
    ClassInfo& Event(const char* name, std::function<Sig> C::*field) {
        return Custom<C>(name, [field](C& c, const Value& v, LoadContext& ctx) {
            const auto* h = std::get_if<HandlerName>(&v.Get());
            if (!h) ctx.Fail("an event takes a handler name, not " + AnsiString(v.KindName()));
            std::any made = ctx.MakeHandler(h->name);
            auto* fn = std::any_cast<std::function<Sig>>(&made);
            if (!fn) ctx.Fail("handler " + h->name + " does not have the shape of this event");
            c.*field = *fn;
        });
    }
    // A reference to another component, of class R or derived from it.
    template <class C, class R>
    ClassInfo& Reference(const char* name, void (C::*setter)(R*)) {
        return Custom<C>(name, [setter](C& c, const Value& v, LoadContext& ctx) {
            const auto* ref = std::get_if<ComponentRef>(&v.Get());
            if (!ref) ctx.Fail("a reference takes Ref(\"Form.Component\")");
            AnsiString where = ctx.where;
            ctx.Reference(c, ref->path, [&c, setter, where, path = ref->path](TComponent* found) {
                auto* r = dynamic_cast<R*>(found);
                if (!r)
                    throw FormResourceError(where + ": " + path +
                                            " is not of the class this reference needs");
                (c.*setter)(r);
            });
        });
    }
    template <class C, class F>
    ClassInfo& Custom(const char* name, F f) {
        setters_[name] = [f](TComponent& target, const Value& v, LoadContext& ctx) {
            auto* c = dynamic_cast<C*>(&target);
            if (!c) ctx.Fail("property belongs to another class");
            f(*c, v, ctx);
        };
        return *this;
    }

private:
    AnsiString name_;
    const ClassInfo* base_;
    Factory create_;
    std::map<AnsiString, Setter> setters_;
};

template <class T>
TComponent* CreateComponentOf(TComponent* owner) {
    return new T(owner);
}

template <class T>
T ValueAs(const Value& value, const LoadContext& ctx) {
    const auto& v = value.Get();
    auto wrong = [&](const char* wanted) {
        ctx.Fail(AnsiString("wants ") + wanted + ", not " + value.KindName());
    };
    if constexpr (std::is_same_v<T, bool>) {
        if (auto* p = std::get_if<bool>(&v)) return *p;
        wrong("true or false");
    } else if constexpr (std::is_same_v<T, int> || std::is_enum_v<T>) {
        if (auto* p = std::get_if<int>(&v)) return static_cast<T>(*p);
        wrong("a number");
    } else if constexpr (std::is_same_v<T, AnsiString>) {
        if (auto* p = std::get_if<AnsiString>(&v)) return *p;
        wrong("a text");
    } else if constexpr (std::is_same_v<T, StringList>) {
        if (auto* p = std::get_if<StringList>(&v)) return *p;
        wrong("a list of texts");
    } else if constexpr (std::is_same_v<T, IntList>) {
        if (auto* p = std::get_if<IntList>(&v)) return *p;
        wrong("a list of numbers");
    } else if constexpr (std::is_same_v<T, TFont>) {
        if (auto* p = std::get_if<TFont>(&v)) return *p;
        wrong("a font");
    } else {
        // A set type.
        if (auto* p = std::get_if<SetBits>(&v); p && p->type == typeid(T))
            return T::FromBits(p->bits);
        wrong("a set of another kind");
    }
    throw FormResourceError("unreachable");
}

// Builds a form from its resource (the untyped half of LoadFormResource).
void LoadResource(TForm& form, const FormResource& resource, LoadContext& context,
                  const std::map<AnsiString, std::function<bool(TComponent*)>>& fields);

// The form class's explicit tables: which component fills which member, and which member
// function each handler name stands for.
template <class F>
class FormBinding {
public:
    template <class C>
    FormBinding& Field(const char* name, C* F::*member) {
        fields_[name] = [member](F& form, TComponent* c) {
            auto* typed = dynamic_cast<C*>(c);
            if (!typed) return false;
            form.*member = typed;
            return true;
        };
        return *this;
    }
    template <class... A>
    FormBinding& Handler(const char* name, void (F::*method)(A...)) {
        handlers_[name] = [method](F& form) -> std::any {
            return std::function<void(A...)>(
                [&form, method](A... args) { (form.*method)(std::forward<A>(args)...); });
        };
        return *this;
    }

    const auto& Fields() const { return fields_; }
    const auto& Handlers() const { return handlers_; }

private:
    std::map<AnsiString, std::function<bool(F&, TComponent*)>> fields_;
    std::map<AnsiString, std::function<std::any(F&)>> handlers_;
};

// Assigns the component named by path ("Component" of this form or "Form.Component") now, or
// once that form has been built.
void ResolveReference(TForm& form, TComponent& target, const AnsiString& path,
                      std::function<void(TComponent*)> assign, const AnsiString& where);

// Builds `form` (a form under construction, called from its constructor) from the resource.
template <class F>
void LoadFormResource(F& form, const FormResource& resource, const FormBinding<F>& binding) {
    class Context : public LoadContext {
    public:
        Context(F& f, const FormBinding<F>& b) : form_(f), binding_(b) {}
        std::any MakeHandler(const AnsiString& name) override {
            auto it = binding_.Handlers().find(name);
            if (it == binding_.Handlers().end()) Fail("no handler named " + name);
            return it->second(form_);
        }
        void Reference(TComponent& target, const AnsiString& path,
                       std::function<void(TComponent*)> assign) override {
            ResolveReference(form_, target, path, std::move(assign), where);
        }

    private:
        F& form_;
        const FormBinding<F>& binding_;
    };
    Context context(form, binding);
    std::map<AnsiString, std::function<bool(TComponent*)>> fields;
    for (const auto& field : binding.Fields())
        fields[field.first] = [&form, bind = field.second](TComponent* c) { return bind(form, c); };
    LoadResource(form, resource, context, fields);
}

}  // namespace vcl
