#include "platform/paths.h"

#include <cstdlib>

#include "base/errors.h"

namespace zelvio {

std::filesystem::path appDataDirectory() {
    std::filesystem::path base;
    // The XDG rules ignore a relative $XDG_DATA_HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        throw StateError("Neither XDG_DATA_HOME nor HOME is set");
    }
    return base / "app.vesk.zelvio";
}

}  // namespace zelvio
