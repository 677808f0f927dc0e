#include "ui_kit/user_folders.h"

#include <QDir>
#include <QFileInfo>

#include "base/errors.h"
#include "platform/files.h"

namespace zelvio {
namespace {

QUrl home() {
    return QUrl::fromLocalFile(QDir::homePath());
}

QUrl existingOrHome(QStandardPaths::StandardLocation location) {
    const std::optional<std::filesystem::path> folder = userFolder(location);
    if (!folder || !QFileInfo(QString::fromStdString(folder->string())).isDir()) return home();
    return QUrl::fromLocalFile(QString::fromStdString(folder->string()));
}

}  // namespace

std::optional<std::filesystem::path> userFolder(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    if (!QDir::isAbsolutePath(folder)) return std::nullopt;
    return std::filesystem::path(QDir::cleanPath(folder).toStdString());
}

QUrl UserFolders::documentsForSaving() {
    if (const std::optional<std::filesystem::path> folder = userFolder(QStandardPaths::DocumentsLocation)) {
        try {
            createMissingDirectories(*folder);
        } catch (const FileSystemError&) {
            return home();
        }
    }
    return existingOrHome(QStandardPaths::DocumentsLocation);
}

QUrl UserFolders::documents() {
    return existingOrHome(QStandardPaths::DocumentsLocation);
}

QUrl UserFolders::pictures() {
    return existingOrHome(QStandardPaths::PicturesLocation);
}

QUrl UserFolders::typedFile(const QUrl& selected, const QUrl& folder) {
    const QString path = selected.isLocalFile() ? selected.toLocalFile() : selected.path();
    const QString folderPath = folder.isLocalFile() ? folder.toLocalFile() : folder.path();
    const QString joined = folderPath + u'/';
    if (folderPath.isEmpty() || path.size() <= joined.size() || !path.startsWith(joined) ||
        path.at(joined.size()) != u'/') {
        return selected;
    }
    return QUrl::fromLocalFile(QDir::cleanPath(path.mid(joined.size())));
}

}  // namespace zelvio
