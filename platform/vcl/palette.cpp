/*
 * Keeps a map from palette page name to the classes registered on it. RegisterComponents adds each
 * class to a page at most once, in the order first registered. The lookups read that map: they
 * list a page's class names, or find the page holding a class name.
 */
#include "platform/vcl/palette.h"

#include <algorithm>
#include <map>

namespace {
std::map<AnsiString, std::vector<const vcl::ClassInfo*>>& Pages() {
    // Allocated on first use and never deleted, so a registration made from any static initializer
    // finds the map ready.
    static auto* pages = new std::map<AnsiString, std::vector<const vcl::ClassInfo*>>();
    return *pages;
}
}  // namespace

void RegisterComponents(const AnsiString& page, std::initializer_list<const vcl::ClassInfo*> classes) {
    auto& list = Pages()[page];
    for (const vcl::ClassInfo* c : classes)
        if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
}

namespace vcl {

std::vector<AnsiString> PaletteClasses(const AnsiString& page) {
    std::vector<AnsiString> names;
    auto it = Pages().find(page);
    if (it != Pages().end())
        for (const ClassInfo* c : it->second) names.push_back(c->Name());
    return names;
}

AnsiString PalettePageOf(const AnsiString& className) {
    // The map is ordered by page name, so a class registered on several pages reports the first
    // page name in that order.
    for (const auto& [page, classes] : Pages())
        for (const ClassInfo* c : classes)
            if (c->Name() == className) return page;
    return "";
}

}  // namespace vcl
