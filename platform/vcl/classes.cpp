/*
 * Implements a small component-ownership model and a string list. A TComponent inserts itself into
 * its owner's list when created, and frees its owned components when destroyed. Names are checked
 * for identifier form and must be unique, ignoring case, among siblings. vcl::Free runs
 * BeforeDestruction, which marks a whole subtree as destroying, before delete. TStrings keeps a
 * vector of strings with bounds checks and signals most changes through Changed, or through OnAdd
 * for Add.
 */
#include "platform/vcl/classes.h"

#include <algorithm>

namespace {

// ASCII only: the first character must be a letter or underscore, and later ones may also be
// digits. "Button1" passes; "1Button" does not.
bool IsIdentifier(const AnsiString& name) {
    if (name.empty()) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(name[0])) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

}  // namespace

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
    // Owned components go last to first, each with the whole of its own object.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        components_.pop_back();
        // The child is detached before it is freed, so its own destructor does not call
        // RemoveComponent on this list while the loop is still erasing from it.
        c->owner_ = nullptr;
        vcl::Free(c);
    }
    // Unlinking from the owner comes after the children are gone, so the owner never holds a
    // pointer to this half-destroyed object.
    if (owner_) owner_->RemoveComponent(this);
    vcl::ForgetQueuedCalls(this);
    vcl::ForgetReferences(this);
}

void TComponent::BeforeDestruction() { Destroying(); }

// The csDestroying flag guards against repeats, so a second call, or a child reached twice, is not
// walked again.
void TComponent::Destroying() {
    if (state_.Contains(csDestroying)) return;
    state_ << csDestroying;
    for (TComponent* c : components_) c->Destroying();
}

void TComponent::SetName(const AnsiString& name) {
    if (name == name_) return;
    if (!name.empty() && !IsIdentifier(name))
        throw EComponentError("'" + name + "' is not a valid component name");
    // Uniqueness is checked only among the owner's components, and FindComponent compares with
    // SameText, so "Edit1" clashes with "EDIT1". An unowned component may take any valid name.
    if (!name.empty() && owner_) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw EComponentError("A component named " + name + " already exists");
    }
    name_ = name;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EInvalidOperation("Component index out of range (" + IntToStr(index) + ")");
    return components_[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->Name(), name)) return c;
    return nullptr;
}

void TComponent::EndLoading() {
    // csLoading is cleared before Loaded runs, so Loaded sees the component as no longer loading.
    state_ >> csLoading;
    Loaded();
}

void TComponent::InsertComponent(TComponent* c) { components_.push_back(c); }

void TComponent::RemoveComponent(TComponent* c) {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) components_.erase(it);
}

namespace vcl {
// Running BeforeDestruction before delete lets the whole subtree know it is being destroyed before
// any destructor starts. A null pointer is ignored.
void Free(TObject* object) {
    if (!object) return;
    object->BeforeDestruction();
    delete object;
}
}  // namespace vcl

void TStrings::CheckIndex(int index, int count) const {
    if (index < 0 || index >= count)
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}

const AnsiString& TStrings::Strings(int index) const {
    static const AnsiString empty;
    // With outOfRangeReadsEmpty_ set, a bad index returns one shared empty string instead of
    // throwing.
    if (outOfRangeReadsEmpty_ && (index < 0 || index >= Count())) return empty;
    CheckIndex(index, Count());
    return items_[static_cast<std::size_t>(index)];
}

void TStrings::SetStrings(int index, const AnsiString& s) {
    CheckIndex(index, Count());
    items_[static_cast<std::size_t>(index)] = s;
    Changed();
}

int TStrings::Add(const AnsiString& s) {
    items_.push_back(s);
    // A set OnAdd replaces Changed for adds; it is not called in addition to it. The return value
    // is the new item's index.
    if (OnAdd)
        OnAdd();
    else
        Changed();
    return Count() - 1;
}

void TStrings::Insert(int index, const AnsiString& s) {
    // The bound is Count()+1, so index == Count() is allowed and appends.
    CheckIndex(index, Count() + 1);
    items_.insert(items_.begin() + index, s);
    Changed();
}

void TStrings::Delete(int index) {
    CheckIndex(index, Count());
    items_.erase(items_.begin() + index);
    Changed();
}

void TStrings::Clear() {
    // Always told: a combo box empties its edit field and selection too.
    items_.clear();
    Changed();
}

// Matching ignores case and returns the first match, or -1 if there is none.
int TStrings::IndexOf(const AnsiString& s) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(items_[static_cast<std::size_t>(i)], s)) return i;
    return -1;
}

void TStrings::Assign(const std::vector<AnsiString>& items) {
    // The whole list is replaced, with a single Changed call rather than one per item.
    items_ = items;
    Changed();
}
