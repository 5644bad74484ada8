// Resource items the utility's forms write alike.
#pragma once

#include "platform/vcl/stdctrls.h"
#include "platform/vcl/streaming.h"

namespace vcl {

// A button at its place with its caption, tab order and click handler.
inline ComponentItem ButtonItem(const char* name, const char* parent, int left, int top, int width,
                                int height, const char* caption, int tabOrder,
                                const char* onClick) {
    return Item<TButton>(name, parent,
                         {{"Left", left},
                          {"Top", top},
                          {"Width", width},
                          {"Height", height},
                          {"Caption", caption},
                          {"TabOrder", tabOrder},
                          {"OnClick", Handler(onClick)}});
}

// The item with a hint that shows.
inline ComponentItem WithHint(ComponentItem item, const char* hint) {
    item.properties.push_back({"Hint", hint});
    item.properties.push_back({"ShowHint", true});
    return item;
}

}  // namespace vcl
