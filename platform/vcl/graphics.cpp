#include "platform/vcl/graphics.h"

// Plain colours keep their low 24 bits. Scheme colours, which have every top-byte bit set, map to
// fixed values by role, and any unlisted role gives black.
std::uint32_t ColorToRGB(TColor color) {
    if ((color & clSchemeBase) != clSchemeBase) return static_cast<std::uint32_t>(color) & 0xFFFFFF;
    switch (color) {
        case clWindow:
        case clCaptionText:
        case clHighlightText:
        case clBtnHighlight:
            return 0xFFFFFF;
        case clHighlight:
            return 0x6A240A;
        case clBtnFace:
            return 0xC8D0D4;
        case clBtnShadow:
        case clGrayText:
            return 0x808080;
        default:
            return 0x000000;
    }
}
