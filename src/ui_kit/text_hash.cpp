#include "ui_kit/text_hash.h"

namespace zelvio {

std::uint32_t stableTextHash(QStringView text) {
    std::uint32_t hash = 2166136261u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return hash;
}

int TextHash::slot(const QString& text, int count) const {
    return count > 0 ? static_cast<int>(stableTextHash(text) % static_cast<std::uint32_t>(count)) : 0;
}

}  // namespace zelvio
