#pragma once

#include <QUrl>

#include <filesystem>
#include <optional>

#include "base/bytes.h"

namespace zelvio {

// The file a dialog chose; FileSystemError when it is not a local one. Qt's own save dialog hands over a bare
// absolute path rather than a file: URL.
std::filesystem::path chosenPath(const QUrl& file);

// Writes `bytes` as a new owner-only file at `path` (never over an existing one) and flushes them. The documents
// folder (`documents`, read on the UI thread) is created first when it is the parent: it may have gone since the
// dialog opened, or a portal's dialog may not have made it.
void writeChosenFile(const std::filesystem::path& path, ByteView bytes,
                     const std::optional<std::filesystem::path>& documents);

}  // namespace zelvio
