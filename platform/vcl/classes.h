// Objects, components with owners and names, sets, string lists and the notify event.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/vcl/sysutils.h"

namespace vcl {
class ClassInfo;
}

// A set of a small enumeration, as the class library's set types.
template <class E>
class Set {
public:
    constexpr Set() = default;
    constexpr Set(std::initializer_list<E> items) {
        for (E e : items) bits_ |= Bit(e);
    }
    static constexpr Set FromBits(std::uint64_t bits) {
        Set s;
        s.bits_ = bits;
        return s;
    }
    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr Set& operator<<(E e) {
        bits_ |= Bit(e);
        return *this;
    }
    constexpr Set& operator>>(E e) {
        bits_ &= ~Bit(e);
        return *this;
    }
    constexpr Set operator+(Set o) const { return FromBits(bits_ | o.bits_); }
    constexpr Set operator-(Set o) const { return FromBits(bits_ & ~o.bits_); }
    constexpr Set operator*(Set o) const { return FromBits(bits_ & o.bits_); }
    constexpr bool operator==(const Set&) const = default;
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr std::uint64_t Bits() const { return bits_; }

private:
    static constexpr std::uint64_t Bit(E e) { return std::uint64_t{1} << static_cast<int>(e); }
    std::uint64_t bits_ = 0;
};

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Set<TShiftStateItem>;

class TObject {
public:
    virtual ~TObject() = default;
    // Runs once the whole object is constructed (see vcl::Create).
    virtual void AfterConstruction() {}
    // Runs while the whole object still exists, before it is deleted (see vcl::Free).
    virtual void BeforeDestruction() {}
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TComponentStateItem { csLoading, csDestroying };
using TComponentState = Set<TComponentStateItem>;

// A component belongs to its owner, which destroys it; its name is unique among the owner's
// components.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    static const vcl::ClassInfo& StaticClass();

    void BeforeDestruction() override;

    TComponent* Owner() const { return owner_; }
    const AnsiString& Name() const { return name_; }
    // Raises EComponentError for a name that is not an identifier or is taken under the owner.
    void SetName(const AnsiString& name);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    TComponent* FindComponent(const AnsiString& name) const;
    TComponentState ComponentState() const { return state_; }

    // Form resources call these around the setting of their properties.
    void BeginLoading() { state_ << csLoading; }
    void EndLoading();

protected:
    // Runs when a form resource has set every property of the component.
    virtual void Loaded() {}
    // Marks this component and its owned ones as going away; nothing fires from then on.
    virtual void Destroying();

private:
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    AnsiString name_;
    int tag_ = 0;
    TComponentState state_;
};

namespace vcl {
// Constructs, then runs AfterConstruction (a form's OnCreate, for one). Create forms and other
// components whose construction completes there with this, not with a bare new.
template <class T, class... Args>
T* Create(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    try {
        object->AfterConstruction();
    } catch (...) {
        delete object;
        throw;
    }
    return object;
}
// BeforeDestruction, then delete; null does nothing.
void Free(TObject* object);
// A component going away takes its queued main-thread calls and unresolved form-resource
// references with it.
void ForgetQueuedCalls(TComponent* owner);
void ForgetReferences(TComponent* target);
}  // namespace vcl

class EStringListError : public Exception {
public:
    using Exception::Exception;
};

// An ordered list of strings; the control that owns it hears of every change.
class TStrings {
public:
    TStrings() = default;
    TStrings(std::initializer_list<AnsiString> items) : items_(items) {}

    int Count() const { return static_cast<int>(items_.size()); }
    // Raise EStringListError for an index out of range, or give "" where the owner asked for
    // that (a combo box's entries).
    const AnsiString& Strings(int index) const;
    const AnsiString& operator[](int index) const { return Strings(index); }
    void SetStrings(int index, const AnsiString& s);
    int Add(const AnsiString& s);
    void Insert(int index, const AnsiString& s);
    void Delete(int index);
    void Clear();
    int IndexOf(const AnsiString& s) const;
    void Assign(const std::vector<AnsiString>& items);
    const std::vector<AnsiString>& ToVector() const { return items_; }

    // Set by the owning control.
    std::function<void()> OnChange;
    // Set by an owning control that shows an entry added at the end without redrawing the
    // others; Add then tells it instead of OnChange.
    std::function<void()> OnAdd;
    void SetOutOfRangeReadsEmpty(bool v) { outOfRangeReadsEmpty_ = v; }

private:
    void CheckIndex(int index, int count) const;
    void Changed() {
        if (OnChange) OnChange();
    }
    std::vector<AnsiString> items_;
    bool outOfRangeReadsEmpty_ = false;
};
