#pragma once
// Colours as the templates hold them, and their names.

#include <QtGlobal>
#include <vector>

using TQelColor = qint32; // Windows colour value $00BBGGRR

// The named colours in drop-down order: 17 plain colours, then the 25
// system colours.
struct QelNamedColor {
    const char* Name;
    TQelColor Value;
};
const std::vector<QelNamedColor>& QelColorNames();
inline constexpr TQelColor clNone = 0x1FFFFFFF;
inline constexpr TQelColor clWhite = 0xFFFFFF;
inline constexpr TQelColor clBlack = 0;
inline constexpr TQelColor clBtnFace = qint32(0xFF00000F);
