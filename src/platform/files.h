#pragma once

#include <filesystem>

#include "base/bytes.h"

namespace zelvio {

// The whole file; FileSystemError when it cannot be read.
Bytes readWholeFile(const std::filesystem::path& path);

// Replaces `path` so that a crash at any moment leaves the old or the new file: writes
// `temporary`, flushes it to storage, renames it over `path` and flushes the directory.
// The file is readable by its owner only.
void replaceFileDurably(const std::filesystem::path& path, const std::filesystem::path& temporary, ByteView bytes);

}  // namespace zelvio
