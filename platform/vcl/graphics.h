// Colours and fonts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/classes.h"

// An RGB value (0x00BBGGRR) or, with the top byte set, a colour of the desktop's scheme.
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clNavy = 0x800000;
// Scheme colours: the low byte names the role.
inline constexpr TColor clSchemeBase = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clCaptionText = clSchemeBase | 9;
inline constexpr TColor clWindow = clSchemeBase | 5;
inline constexpr TColor clWindowText = clSchemeBase | 8;
inline constexpr TColor clHighlight = clSchemeBase | 13;
inline constexpr TColor clHighlightText = clSchemeBase | 14;
inline constexpr TColor clBtnFace = clSchemeBase | 15;
inline constexpr TColor clBtnShadow = clSchemeBase | 16;
inline constexpr TColor clGrayText = clSchemeBase | 17;
inline constexpr TColor clBtnText = clSchemeBase | 18;
inline constexpr TColor clBtnHighlight = clSchemeBase | 20;

// The RGB value of a colour; scheme colours take the classic desktop scheme.
std::uint32_t ColorToRGB(TColor color);

inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int SHIFTJIS_CHARSET = 128;

enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;

// A font as the programs name it. A negative Height is the character height in pixels.
class TFont {
public:
    TFont() = default;
    TFont(AnsiString name, int height, int charset = DEFAULT_CHARSET)
        : Name(std::move(name)), Height(height), Charset(charset) {}

    AnsiString Name = "ＭＳ Ｐゴシック";
    int Height = -12;
    int Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    TFontPitch Pitch = fpDefault;
    TFontStyles Style;

    bool operator==(const TFont&) const = default;
};
