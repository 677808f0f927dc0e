#include "state/vault_file_watcher.h"

#include <chrono>

namespace zelvio {

namespace {
// Long enough to fold a write's create and rename into one wake-up, short enough to feel immediate.
constexpr std::chrono::milliseconds kSettleTime{100};
}  // namespace

VaultFileWatcher::VaultFileWatcher(const std::filesystem::path& vaultFile, QObject* context,
                                   std::function<void()> changed) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleTime);
    QObject::connect(&settle_, &QTimer::timeout, context, std::move(changed));
    // The file is replaced by a rename, which a watch on the file itself would lose; its directory sees every one.
    watcher_.addPath(QString::fromStdString(vaultFile.parent_path().string()));
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, context, [this] { settle_.start(); });
}

}  // namespace zelvio
