#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStandardPaths>
#include <QUrl>

#include <filesystem>
#include <optional>

namespace zelvio {

// The user's folder of `location` as user-dirs.dirs names it (Qt's default when it names none), whether or not it
// exists; nothing when it is not an absolute path.
std::optional<std::filesystem::path> userFolder(QStandardPaths::StandardLocation location);

// Where the file dialogs open: the user's documents and pictures folders, and the home folder for one that is not
// there.
class UserFolders : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The documents folder, created owner-only with any missing parents when it is missing, for a file to be saved
    // there; the home folder when it is not set or cannot be made.
    Q_INVOKABLE static QUrl documentsForSaving();
    // The documents folder when it is there, else the home folder.
    Q_INVOKABLE static QUrl documents();
    // The pictures folder when it is there, else the home folder. Never created: an empty folder has no picture to
    // choose.
    Q_INVOKABLE static QUrl pictures();
    // The file Qt's own save dialog chose. It appends whatever the user typed to its folder and a '/', an absolute
    // path too ("/home/ann/Documents//tmp/x.zlx"); the typed path is what the user meant.
    Q_INVOKABLE static QUrl typedFile(const QUrl& selected, const QUrl& folder);
};

}  // namespace zelvio
