/*
 * Checks how each link operation passes from parent to child through the chain, running the
 * handlers with a null sender, some parent first and some child first. It also checks that
 * class-library exceptions from below are absorbed while others pass through. The fixture wires
 * three links whose handlers log each call and throw at the one named by failAt. TLinkForm checks
 * that a Child reference naming a later form is filled in when that form loads.
 */
#include "utility/components/Zrlink.h"

#include <gtest/gtest.h>

#include "platform/vcl/forms.h"
#include "platform/vcl/palette.h"
#include "platform/vcl/streaming.h"

namespace {

using Log_t = std::vector<std::string>;

// A chain top -> middle -> bottom whose handlers log their calls and can be made to raise.
class LinkChainTest : public ::testing::Test {
protected:
    LinkChainTest() : top(nullptr), middle(nullptr), bottom(nullptr) {
        top.SetChild(&middle);
        middle.SetChild(&bottom);
        Wire(top, "top");
        Wire(middle, "middle");
        Wire(bottom, "bottom");
    }
    void Wire(TZRLink& link, const std::string& name) {
        auto notify = [this, name](const std::string& op) {
            return [this, name, op](TObject* sender) {
                // A sender would add " with a sender", which no expected log contains, so every
                // handler is checked to see null.
                log.push_back(name + " " + op + (sender ? " with a sender" : ""));
                Raise(name + " " + op);
            };
        };
        link.OnReLoad = notify("reload");
        link.OnClear = notify("clear");
        link.OnSaveData = notify("save");
        link.OnSaveToIni = [this, name](AnsiString* path, AnsiString* section) {
            log.push_back(name + " savetoini " + *path + " " + *section);
            *path += "+" + name;
            Raise(name + " savetoini");
        };
        link.OnLoadFromIni = [this, name](AnsiString* path, AnsiString* section) {
            log.push_back(name + " loadfromini " + *path + " " + *section);
            Raise(name + " loadfromini");
        };
    }
    void Raise(const std::string& where) {
        if (where == failAt) {
            // foreign picks an exception outside the EConvertError family, to check that it is not
            // absorbed.
            if (foreign) throw std::runtime_error(where);
            throw EConvertError(where);
        }
    }

    TZRLink top, middle, bottom;
    Log_t log;
    std::string failAt;
    bool foreign = false;
};

struct OrderCase {
    const char* op;
    std::function<void(TZRLink&)> call;
    Log_t order;
};

TEST_F(LinkChainTest, EachOperationRunsTheChainInItsOwnOrderWithANullSender) {
    AnsiString path = "p", section = "s";
    // Reload and LoadFromIni run the parent's handler first. Clear, SaveData and SaveToIni run the
    // child's handler first, so path gains +bottom before middle sees it.
    const OrderCase cases[] = {
        {"reload", [](TZRLink& l) { l.ReLoad(); }, {"top reload", "middle reload", "bottom reload"}},
        {"clear", [](TZRLink& l) { l.Clear(); }, {"bottom clear", "middle clear", "top clear"}},
        {"save", [](TZRLink& l) { l.SaveData(); }, {"bottom save", "middle save", "top save"}},
        {"savetoini", [&](TZRLink& l) { l.SaveToIni(&path, &section); },
         {"bottom savetoini p s", "middle savetoini p+bottom s", "top savetoini p+bottom+middle s"}},
        {"loadfromini", [&](TZRLink& l) { l.LoadFromIni(&path, &section); },
         {"top loadfromini p s", "middle loadfromini p s", "bottom loadfromini p s"}},
    };
    for (const auto& c : cases) {
        log.clear();
        // SaveToIni changed path in the previous case, so path is reset before each case.
        path = "p";
        c.call(top);
        EXPECT_EQ(log, c.order) << c.op;
    }
}

TEST_F(LinkChainTest, ALinkAloneWithoutHandlersDoesNothing) {
    TZRLink lone(nullptr);
    AnsiString path, section;
    lone.ReLoad();
    lone.Clear();
    lone.SaveData();
    lone.SaveToIni(&path, &section);
    lone.LoadFromIni(&path, &section);
    EXPECT_EQ(lone.Child(), nullptr);
}

TEST_F(LinkChainTest, AClassLibraryExceptionBelowIsDroppedAtTheLinkAboveWhichSkipsItsOwnHandler) {
    failAt = "bottom clear";
    // Bottom's EConvertError stops at middle, which skips its own clear, and top still runs its
    // handler.
    EXPECT_NO_THROW(top.Clear());
    EXPECT_EQ(log, (Log_t{"bottom clear", "top clear"}));
    log.clear();
    failAt = "middle save";
    EXPECT_NO_THROW(top.SaveData());
    // Middle raised, so top drops the exception and skips top save.
    EXPECT_EQ(log, (Log_t{"bottom save", "middle save"}));
    log.clear();
    failAt = "bottom savetoini";
    AnsiString path = "p", section = "s";
    EXPECT_NO_THROW(top.SaveToIni(&path, &section));
    EXPECT_EQ(log, (Log_t{"bottom savetoini p s", "top savetoini p+bottom s"}));
}

TEST_F(LinkChainTest, AnExceptionFromOutsideTheFamilyPassesThroughTheWholeChain) {
    failAt = "bottom clear";
    foreign = true;
    EXPECT_THROW(top.Clear(), std::runtime_error);
    // The runtime_error leaves at once, so no handler above bottom runs.
    EXPECT_EQ(log, (Log_t{"bottom clear"}));
}

TEST_F(LinkChainTest, ReloadsOwnHandlerRaisingStopsBeforeTheChild) {
    failAt = "top reload";
    EXPECT_THROW(top.ReLoad(), EConvertError);
    // Reload runs the parent first, so the parent's throw keeps middle and bottom from running.
    EXPECT_EQ(log, (Log_t{"top reload"}));
}

TEST_F(LinkChainTest, AChildRaisingDuringReloadEndsItNormallyAfterTheParentRan) {
    failAt = "middle reload";
    EXPECT_NO_THROW(top.ReLoad());
    // Top absorbs middle's exception, and bottom never ran.
    EXPECT_EQ(log, (Log_t{"top reload", "middle reload"}));
    log.clear();
    failAt = "middle loadfromini";
    AnsiString path = "p", section = "s";
    EXPECT_NO_THROW(top.LoadFromIni(&path, &section));
    EXPECT_EQ(log, (Log_t{"top loadfromini p s", "middle loadfromini p s"}));
}

TEST_F(LinkChainTest, AnOwnHandlerRaisingAfterTheChildReachesTheCaller) {
    failAt = "top clear";
    EXPECT_THROW(top.Clear(), EConvertError);
    // The children ran first and the throw comes from top's own handler, so nothing absorbs it.
    EXPECT_EQ(log, (Log_t{"bottom clear", "middle clear", "top clear"}));
}

TEST_F(LinkChainTest, ADerivedLinkIsReachedThroughItsOverride) {
    struct TCounting : TZRLink {
        using TZRLink::TZRLink;
        void SaveData() override {
            ++saves;
            TZRLink::SaveData();
        }
        int saves = 0;
    } counting(nullptr);
    middle.SetChild(&counting);
    // Top reaches counting through middle's child pointer, and the virtual call lands on the
    // override, which calls the base to go on.
    top.SaveData();
    EXPECT_EQ(counting.saves, 1);
}

// Two forms as the editors have them: the first one's link has the second one's as its child,
// filled in when the second form is built.
class TLinkForm : public TForm {
public:
    TLinkForm(TComponent* owner, const std::string& name, const std::string& child)
        : TForm(owner) {
        // The resource binds the link's OnClear to LinkClear and, when a child name is given, sets
        // Child as a reference by component path.
        std::vector<vcl::Property> props{{"OnClear", vcl::Handler("LinkClear")}};
        if (!child.empty()) props.push_back({"Child", vcl::Ref(child)});
        vcl::FormBinding<TLinkForm> binding;
        binding.Field("Link", &TLinkForm::Link).Handler("LinkClear", &TLinkForm::LinkClear);
        vcl::LoadFormResource(*this, {name, {}, {vcl::Item<TZRLink>("Link", "", props)}}, binding);
    }
    void LinkClear(TObject* sender) { cleared.push_back(Name() + (sender ? " sender" : "")); }
    TZRLink* Link = nullptr;
    // Shared by every instance, so both forms log into one list; the test clears it first.
    static inline Log_t cleared;
};

TEST(LinkFormTest, TheChildOnALaterFormIsFilledInWhenThatFormIsBuilt) {
    vcl::ApplicationScope app;
    TLinkForm::cleared.clear();
    auto* maker = vcl::Create<TLinkForm>(Application, "MakerCodeForm", "DataCodeForm.Link");
    // DataCodeForm is not built yet, so the reference is still open.
    EXPECT_EQ(maker->Link->Child(), nullptr);
    auto* data = vcl::Create<TLinkForm>(Application, "DataCodeForm", "");
    EXPECT_EQ(maker->Link->Child(), data->Link);
    maker->Link->Clear();
    // Clear runs the child form's handler first, and neither handler gets a sender.
    EXPECT_EQ(TLinkForm::cleared, (Log_t{"DataCodeForm", "MakerCodeForm"}));
}

TEST(LinkRegisterTest, RegisterPutsTheLinkOnTheServicePage) {
    Zrlink::Register();
    EXPECT_EQ(vcl::PalettePageOf("TZRLink"), "Service");
}

}  // namespace
