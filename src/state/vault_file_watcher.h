#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace zelvio {

// Calls `changed` shortly after anything in the vault's directory changed (another process replaced the file, or
// this one did). Bursts (temporary file, rename) are folded into one call.
class VaultFileWatcher {
public:
    VaultFileWatcher(const std::filesystem::path& vaultFile, QObject* context, std::function<void()> changed);

private:
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

}  // namespace zelvio
