#pragma once

#include <filesystem>

namespace zelvio {

// The app's own data directory: "app.vesk.zelvio" inside $XDG_DATA_HOME (default ~/.local/share).
// Not created here; the vault creates it before writing.
std::filesystem::path appDataDirectory();

// Where camera pictures wait to be decoded: "app.vesk.zelvio/captures" inside $XDG_RUNTIME_DIR (memory-backed and
// emptied at logout), or inside $XDG_CACHE_HOME (default ~/.cache) when there is no usable runtime directory.
// Created on demand; it and its "app.vesk.zelvio" parent are directories only this user can enter (0700). An
// existing one with wider permissions is tightened; a symbolic link, a non-directory or another user's directory
// raises FileSystemError.
std::filesystem::path privateCaptureDirectory();

}  // namespace zelvio
