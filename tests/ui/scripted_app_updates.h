#pragma once
// An update service the test steers: it publishes `release`, and a download reports half of the package, then
// waits for the test's finishDownload(), a cancel or a close. It records the packages handed to the installer.

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "state/app_update_service.h"

namespace zelvio::testing {

class ScriptedAppUpdates final : public AppUpdateService {
public:
    explicit ScriptedAppUpdates(ZelvioRelease published, InstalledPackage installed = {"1.0.0", "3"})
        : installed_(std::move(installed)), release_(std::move(published)) {}

    // The installed version cannot be read.
    bool versionUnreadable = false;
    // The desktop refuses the package.
    bool handOverRefused = false;

    InstalledPackage installedPackage() override {
        if (versionUnreadable) throw PlatformError("No package information");
        return installed_;
    }
    ZelvioUpdateCheck check(const std::string& installedVersion, std::int64_t installedBuildNumber) override {
        const std::lock_guard lock(mutex_);
        ++checks_;
        return {installedVersion, installedBuildNumber, release_};
    }
    std::string downloadRelease(const ZelvioRelease& release,
                                const ZelvioUpdateService::Progress& onProgress) override {
        onProgress(release.sizeBytes / 2, release.sizeBytes);
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return finished_ || cancelled_ || closed_; });
        if (!finished_) throw StateError("Download cancelled");
        return "/updates/" + release.file;
    }
    void installLocalPackage(const std::string& path) override {
        if (handOverRefused) throw StateError("The package installer failed to start");
        const std::lock_guard lock(mutex_);
        handedOver_.push_back(path);
    }
    void cancelDownload() override { set(cancelled_); }
    void close() override { set(closed_); }

    void finishDownload() { set(finished_); }
    bool closed() {
        const std::lock_guard lock(mutex_);
        return closed_;
    }
    int checks() {
        const std::lock_guard lock(mutex_);
        return checks_;
    }
    std::vector<std::string> handedOver() {
        const std::lock_guard lock(mutex_);
        return handedOver_;
    }

private:
    void set(bool& flag) {
        const std::lock_guard lock(mutex_);
        flag = true;
        changed_.notify_all();
    }

    InstalledPackage installed_;
    ZelvioRelease release_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    bool cancelled_ = false;
    bool closed_ = false;
    int checks_ = 0;
    std::vector<std::string> handedOver_;
};

// A release of 5 MiB with one note of each kind.
inline ZelvioRelease scriptedRelease(const std::string& version, std::int64_t buildNumber) {
    return {.version = version,
            .buildNumber = buildNumber,
            .label = "Zelvio " + version,
            .file = "zelvio_" + version + "_arm64.deb",
            .sizeBytes = 5 * 1048576,
            .sha256 = std::string(64, 'a'),
            .downloadUrl = "https://auth.vesk.test/downloads/zelvio_" + version + "_arm64.deb",
            .changelog = {"[feature] Dark mode", "Tweaks"}};
}

}  // namespace zelvio::testing
