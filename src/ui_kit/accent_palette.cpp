#include "ui_kit/accent_palette.h"

namespace zelvio {

const std::array<AccentColors, 5> kAccentPalette = {{
    {QColor(0x7C, 0x6F, 0xF0), QColor(0xED, 0xE9, 0xFF)},
    {QColor(0x5C, 0xCB, 0xB4), QColor(0xE6, 0xF7, 0xF2)},
    {QColor(0xF3, 0x8F, 0xB6), QColor(0xFD, 0xEA, 0xF2)},
    {QColor(0xF6, 0xB9, 0x64), QColor(0xFF, 0xF3, 0xE0)},
    {QColor(0x6F, 0xB1, 0xF0), QColor(0xE8, 0xF2, 0xFE)},
}};

std::uint32_t stableTextHash(QStringView text) {
    std::uint32_t hash = 2166136261u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return hash;
}

const AccentColors& accentFor(QStringView text) {
    return kAccentPalette[stableTextHash(text) % kAccentPalette.size()];
}

}  // namespace zelvio
