/*
 * Builds forms from form resources and answers class-table lookups. LoadResource names the form
 * and applies its properties. It then creates each listed component in order, parents it, sets its
 * properties through the class table's setters and binds it to a field of the form's class.
 * Afterwards it checks that every field was filled, ends loading and fills the references that
 * waited for this form. ResolveReference assigns a referenced component at once when its form is
 * built. Otherwise it queues the assignment in a process-wide list until ResolvePendingFor runs
 * for that form.
 */
#include "platform/vcl/streaming.h"

#include <set>

#include "platform/vcl/forms.h"

namespace vcl {

// The cases follow the order of Value::Variant's alternatives, with ComponentRef (index 8) as the
// default. Reordering the variant means reordering these.
const char* Value::KindName() const {
    switch (v_.index()) {
        case 0:
            return "a number";
        case 1:
            return "true or false";
        case 2:
            return "a text";
        case 3:
            return "a list of texts";
        case 4:
            return "a list of numbers";
        case 5:
            return "a font";
        case 6:
            return "a set";
        case 7:
            return "a handler name";
        default:
            return "a component reference";
    }
}

// Prefixes the position, giving for example "MainForm.Button1.Caption: ...".
void LoadContext::Fail(const AnsiString& message) const {
    throw FormResourceError(where + ": " + message);
}

// The walk starts at this class, so a class inherits from itself.
bool ClassInfo::InheritsFrom(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->base_)
        if (c == &other) return true;
    return false;
}

// AfterConstruction runs once the factory has built the component.
TComponent* ClassInfo::CreateInstance(TComponent* owner) const {
    if (!create_) throw FormResourceError(name_ + " cannot be created from a form resource");
    TComponent* c = create_(owner);
    c->AfterConstruction();
    return c;
}

// The nearest class is searched first, so a derived class's setter hides a base one of the same
// name.
const ClassInfo::Setter* ClassInfo::FindProperty(const AnsiString& name) const {
    for (const ClassInfo* c = this; c; c = c->base_) {
        auto it = c->setters_.find(name);
        if (it != c->setters_.end()) return &it->second;
    }
    return nullptr;
}

namespace {

// target lets ForgetReferences drop the entries of a component that goes away.
struct PendingReference {
    TComponent* target;
    AnsiString formName;
    AnsiString componentName;
    AnsiString where;
    std::function<void(TComponent*)> assign;
};

std::vector<PendingReference>& Pending() {
    // Never destroyed, so it stays reachable at any point of program exit.
    static auto* pending = new std::vector<PendingReference>();
    return *pending;
}

// Fills every waiting reference into `form`, now that it is built.
void ResolvePendingFor(TForm& form) {
    auto& pending = Pending();
    std::vector<PendingReference> ready;
    // Entries for this form are moved out before any is assigned; entries for other forms stay
    // queued.
    for (auto it = pending.begin(); it != pending.end();) {
        if (SameText(it->formName, form.Name())) {
            ready.push_back(std::move(*it));
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& r : ready) {
        TComponent* c = form.FindComponent(r.componentName);
        if (!c)
            throw FormResourceError(r.where + ": " + form.Name() + " has no component named " +
                                    r.componentName);
        r.assign(c);
    }
}

void ApplyProperty(TComponent& target, const ClassInfo& cls, const Property& p, LoadContext& ctx,
                   const AnsiString& owner) {
    // where is set first, so any failure names this property.
    ctx.where = owner + "." + p.name;
    const ClassInfo::Setter* setter = cls.FindProperty(p.name);
    // Fail does not return, so the setter is called only when found.
    if (!setter) ctx.Fail(cls.Name() + " has no property " + p.name);
    (*setter)(target, p.value, ctx);
}

}  // namespace

void ForgetReferences(TComponent* target) {
    std::erase_if(Pending(), [target](const PendingReference& r) { return r.target == target; });
}

// "Link" names a component of this form, and "DataCodeForm.Link" one of DataCodeForm; only the
// first dot splits. "A." and ".Link" are refused.
void ResolveReference(TForm& form, TComponent& target, const AnsiString& path,
                      std::function<void(TComponent*)> assign, const AnsiString& where) {
    AnsiString formName = form.Name();
    AnsiString componentName = path;
    if (auto dot = path.find('.'); dot != AnsiString::npos) {
        formName = path.substr(0, dot);
        componentName = path.substr(dot + 1);
    }
    if (formName.empty() || componentName.empty())
        throw FormResourceError(where + ": '" + path + "' is not a component reference");
    TForm* other = Screen->FindForm(formName);
    // Assigns at once only when the other form exists, is not this one and has finished loading.
    // This form's components may not all exist yet, so references to them wait.
    if (other && other != &form && !other->ComponentState().Contains(csLoading)) {
        TComponent* c = other->FindComponent(componentName);
        if (!c)
            throw FormResourceError(where + ": " + formName + " has no component named " +
                                    componentName);
        assign(c);
        return;
    }
    // This form's own components, and forms not built yet: filled in once they are.
    Pending().push_back({&target, formName, componentName, where, std::move(assign)});
}

void LoadResource(TForm& form, const FormResource& resource, LoadContext& context,
                  const std::map<AnsiString, std::function<bool(TComponent*)>>& fields) {
    // The form stays loading until every component is built and set.
    form.BeginLoading();
    context.where = resource.name;
    try {
        form.SetName(resource.name);
    } catch (const EComponentError& e) {
        context.Fail(e.Message());
    }
    for (const Property& p : resource.properties)
        ApplyProperty(form, TForm::StaticClass(), p, context, resource.name);

    std::vector<TComponent*> created;
    std::set<AnsiString> filled;
    for (const ComponentItem& item : resource.components) {
        AnsiString owner = resource.name + "." + item.name;
        context.where = owner;
        if (!item.cls) context.Fail("no class given");
        TComponent* c = item.cls->CreateInstance(&form);
        // Each component stays loading until all of them are built; they end loading in creation
        // order.
        c->BeginLoading();
        created.push_back(c);
        try {
            c->SetName(item.name);
        } catch (const EComponentError& e) {
            context.Fail(e.Message());
        }
        auto* control = dynamic_cast<TControl*>(c);
        TWinControl* parent = &form;
        if (!item.parent.empty()) {
            // FindComponent finds only components already created, so a parent must be listed
            // before its children.
            parent = dynamic_cast<TWinControl*>(form.FindComponent(item.parent));
            if (!parent)
                context.Fail("parent " + item.parent +
                             " is no windowed control listed before it on this form");
        }
        if (control)
            control->SetParent(parent);
        else if (!item.parent.empty())
            context.Fail(item.cls->Name() + " is not a control and takes no parent");
        for (const Property& p : item.properties) ApplyProperty(*c, *item.cls, p, context, owner);

        context.where = owner;
        auto field = fields.find(item.name);
        // Every component needs a field, and every field a component (checked below).
        if (field == fields.end()) context.Fail("the form's class has no field for it");
        if (!field->second(c)) context.Fail("its field is of another class than " + item.cls->Name());
        filled.insert(item.name);
    }
    for (const auto& [name, bind] : fields)
        if (!filled.count(name))
            throw FormResourceError(resource.name + "." + name +
                                    ": field names no component of the resource");
    for (TComponent* c : created) c->EndLoading();
    form.EndLoading();
    // Runs after loading ends, so waiting references, including those to this form's own
    // components, see a finished form.
    ResolvePendingFor(form);
}

}  // namespace vcl

// The root table has no base and no factory, so creating a bare TComponent from a resource fails.
const vcl::ClassInfo& TComponent::StaticClass() {
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TComponent", nullptr, nullptr);
        c.Prop("Tag", &TComponent::SetTag);
        return c;
    }();
    return info;
}
