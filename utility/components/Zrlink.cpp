/*
 * Passes each notification down a chain of links. Each link's method calls its own handler and its
 * child's method, which recurses further. Guarded turns a class-library exception from the child's
 * part into a false result.
 */
#include "utility/components/Zrlink.h"

#include "platform/vcl/palette.h"
#include "platform/vcl/streaming.h"

namespace {

// Runs the child's part of the chain; a class-library exception ends there, silently.
template <class F>
bool Guarded(F&& call) {
    try {
        call();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

TZRLink::TZRLink(TComponent* AOwner) : TComponent(AOwner) {}

const vcl::ClassInfo& TZRLink::StaticClass() {
    // Built once on the first call; the names bind resource entries to the setter and the handler
    // fields.
    static vcl::ClassInfo info = [] {
        vcl::ClassInfo c("TZRLink", &TComponent::StaticClass(), &vcl::CreateComponentOf<TZRLink>);
        c.Reference("Child", &TZRLink::SetChild)
            .Event("OnReLoad", &TZRLink::OnReLoad)
            .Event("OnClear", &TZRLink::OnClear)
            .Event("OnSaveData", &TZRLink::OnSaveData)
            .Event("OnSaveToIni", &TZRLink::OnSaveToIni)
            .Event("OnLoadFromIni", &TZRLink::OnLoadFromIni);
        return c;
    }();
    return info;
}

void TZRLink::ReLoad() {
    if (OnReLoad) OnReLoad(nullptr);
    // The result is ignored, because this link's handler has already run.
    if (FChild) Guarded([this] { FChild->ReLoad(); });
}

void TZRLink::Clear() {
    // With three links, the deepest handler runs first. An exception there skips only the middle
    // link's handler. The middle link then returns normally, so the top link's handler still runs.
    if (FChild && !Guarded([this] { FChild->Clear(); })) return;
    if (OnClear) OnClear(nullptr);
}

void TZRLink::SaveData() {
    if (FChild && !Guarded([this] { FChild->SaveData(); })) return;
    if (OnSaveData) OnSaveData(nullptr);
}

void TZRLink::SaveToIni(AnsiString* inipath, AnsiString* section) {
    // Capturing by reference hands down the same pointers, so any change the child's handlers make
    // to the strings reaches this link's handler.
    if (FChild && !Guarded([&] { FChild->SaveToIni(inipath, section); })) return;
    if (OnSaveToIni) OnSaveToIni(inipath, section);
}

void TZRLink::LoadFromIni(AnsiString* inipath, AnsiString* section) {
    if (OnLoadFromIni) OnLoadFromIni(inipath, section);
    if (FChild) Guarded([&] { FChild->LoadFromIni(inipath, section); });
}

namespace Zrlink {
void Register() { RegisterComponents("Service", {&TZRLink::StaticClass()}); }
}  // namespace Zrlink
