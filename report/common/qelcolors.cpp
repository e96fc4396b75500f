// The named colours.

#include "qelcolors.h"

#include <iterator>

const std::vector<QelNamedColor>& QelColorNames()
{
    // Built once, on the first call, so callers may keep the reference.
    static const std::vector<QelNamedColor> names = [] {
        // Red is the lowest byte: clMaroon 0x80 is half red, clNavy 0x800000 half blue.
        std::vector<QelNamedColor> v = {
            {"clWhite", 0xFFFFFF}, {"clBlack", 0},          {"clMaroon", 0x80},      {"clGreen", 0x8000},
            {"clOlive", 0x8080},   {"clNavy", 0x800000},    {"clPurple", 0x800080},  {"clTeal", 0x808000},
            {"clGray", 0x808080},  {"clSilver", 0xC0C0C0},  {"clRed", 0xFF},         {"clLime", 0xFF00},
            {"clYellow", 0xFFFF},  {"clBlue", 0xFF0000},    {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},
            {"clTransparent", 0x1FFFFFFF}};
        static const char* const system[] = {
            "clScrollBar",    "clBackground",     "clActiveCaption", "clInactiveCaption", "clMenu",
            "clWindow",       "clWindowFrame",    "clMenuText",      "clWindowText",      "clCaptionText",
            "clActiveBorder", "clInactiveBorder", "clAppWorkSpace",  "clHighlight",       "clHighlightText",
            "clBtnFace",      "clBtnShadow",      "clGrayText",      "clBtnText",         "clInactiveCaptionText",
            "clBtnHighlight", "cl3DDkShadow",     "cl3DLight",       "clInfoText",        "clInfoBk"};
        // The value comes from the place in the list, so the order must not change: clBtnFace has
        // index 15 and gets 0xFF00000F, the same as the constant in the header.
        for (int i = 0; i < int(std::size(system)); ++i)
            v.push_back({system[i], TQelColor(0xFF000000u + quint32(i))});
        return v;
    }();
    return names;
}
