// A link of a chain that passes reload, clear, save and settings-file notifications to its child.
// Reload and load run the link's own handler first; clear and both saves run the child first.
// A class-library exception from the child's part of the chain is dropped at this link (and for
// clear and the saves this link's own handler is then skipped); other exceptions pass.
#pragma once

#include "platform/vcl/classes.h"

// Both pointers are passed on unchanged, so a handler down the chain that changes the strings
// is seen by those above it.
using TLinkIniEvent = std::function<void(AnsiString* inipath, AnsiString* section)>;

class TZRLink : public TComponent {
public:
    explicit TZRLink(TComponent* AOwner);
    static const vcl::ClassInfo& StaticClass();

    // Not owned, and not watched: the child must outlive every call on this link.
    TZRLink* Child() const { return FChild; }
    void SetChild(TZRLink* child) { FChild = child; }

    // Handlers are called with a null Sender.
    TNotifyEvent OnReLoad;
    TNotifyEvent OnClear;
    TNotifyEvent OnSaveData;
    TLinkIniEvent OnSaveToIni;
    TLinkIniEvent OnLoadFromIni;

    virtual void ReLoad();
    virtual void Clear();
    virtual void SaveData();
    virtual void SaveToIni(AnsiString* inipath, AnsiString* section);
    virtual void LoadFromIni(AnsiString* inipath, AnsiString* section);

private:
    TZRLink* FChild = nullptr;
};

namespace Zrlink {
// Puts TZRLink on the palette page "Service"; the form designer's call.
void Register();
}  // namespace Zrlink
