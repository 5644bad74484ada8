// The form designer's component palette: which classes each page offers.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/vcl/streaming.h"

void RegisterComponents(const AnsiString& page, std::initializer_list<const vcl::ClassInfo*> classes);

namespace vcl {
// The classes of a page, by name, in the order registered.
std::vector<AnsiString> PaletteClasses(const AnsiString& page);
// The page a class was registered on; "" when none.
AnsiString PalettePageOf(const AnsiString& className);
}  // namespace vcl
