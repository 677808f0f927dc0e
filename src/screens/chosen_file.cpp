#include "screens/chosen_file.h"

#include "base/errors.h"
#include "platform/files.h"

namespace zelvio {

std::filesystem::path chosenPath(const QUrl& file) {
    if (file.isLocalFile()) return file.toLocalFile().toStdString();
    if (file.scheme().isEmpty() && file.path().startsWith(u'/')) return file.path().toStdString();
    throw FileSystemError("Not a local file, path = '" + file.toString().toStdString() + "'");
}

void writeChosenFile(const std::filesystem::path& path, ByteView bytes,
                     const std::optional<std::filesystem::path>& documents) {
    if (path.parent_path() == documents) createMissingDirectories(path.parent_path());
    writeNewFile(path, bytes);
}

}  // namespace zelvio
