#pragma once

#include <filesystem>

namespace zelvio {

// The app's own data directory: "app.vesk.zelvio" inside $XDG_DATA_HOME (default ~/.local/share).
// Not created here; the vault creates it before writing.
std::filesystem::path appDataDirectory();

}  // namespace zelvio
