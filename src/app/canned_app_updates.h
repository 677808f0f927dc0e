#pragma once
// The update service answered from memory, so the updates page can be pictured in each phase without a network.

#include <condition_variable>
#include <mutex>
#include <string>

#include "base/errors.h"
#include "state/app_update_service.h"

namespace zelvio {

class CannedAppUpdates final : public AppUpdateService {
public:
    enum class Holding {
        newerRelease,      // 0.2.0 is published; its download finishes at once
        sameRelease,       // the installed 0.1.0 is the published one
        stillChecking,     // the check is still running when the page closes
        stillDownloading,  // the download stops at 40% until it is cancelled
        corruptDownload,   // the package fails its digest
        unreachable,       // the manifest host cannot be reached
        unknownVersion,    // the platform tells no installed version
    };
    static constexpr std::int64_t kPackageBytes = 31'876'710;

    explicit CannedAppUpdates(Holding holding) : holding_(holding) {}

    InstalledPackage installedPackage() override {
        if (holding_ == Holding::unknownVersion) throw PlatformError("No package information");
        return {.version = "0.1.0", .buildNumber = "1"};
    }
    ZelvioUpdateCheck check(const std::string& installedVersion, std::int64_t installedBuildNumber) override {
        if (holding_ == Holding::stillChecking) {
            waitUntil([this] { return closed_; });
            throw NetworkError("The connection was closed");
        }
        if (holding_ == Holding::unreachable) throw NetworkError("Could not resolve host: auth.vesk.test");
        const bool same = holding_ == Holding::sameRelease;
        ZelvioRelease release{
            .version = same ? "0.1.0" : "0.2.0",
            .buildNumber = same ? 1 : 7,
            .label = same ? "Zelvio 0.1.0" : "Zelvio 0.2.0",
            .file = same ? "zelvio_0.1.0_arm64.deb" : "zelvio_0.2.0_arm64.deb",
            .sizeBytes = kPackageBytes,
            .sha256 = "9f2c4e1b7a3d58e06c1f4b2a9d7e3c5b8a1f0e2d4c6b8a9f7e5d3c1b0a2f4e6d",
            .downloadUrl = "",
            .changelog = same ? std::vector<std::string>{"[feature] Circular codes from pictures",
                                                         "[bugfix] Codes refresh on the boundary"}
                              : std::vector<std::string>{"[Feature] Approve website sign-ins from the lock screen",
                                                         "[feature] Encrypted cloud backup with a recovery kit",
                                                         "[improvement] Faster vault unlock",
                                                         "[BUGFIX]   Search keeps its text after a rotation",
                                                         "Translations updated"},
        };
        return {installedVersion, installedBuildNumber, release};
    }
    std::string downloadRelease(const ZelvioRelease& release,
                                const ZelvioUpdateService::Progress& onProgress) override {
        onProgress(0, release.sizeBytes);
        if (holding_ == Holding::corruptDownload) throw FormatError("Downloaded package failed SHA-256 verification");
        if (holding_ == Holding::stillDownloading) {
            onProgress(release.sizeBytes * 2 / 5, release.sizeBytes);
            waitUntil([this] { return cancelled_ || closed_; });
            throw StateError("Download cancelled");
        }
        onProgress(release.sizeBytes, release.sizeBytes);
        return "/home/user/.local/share/app.vesk.zelvio/updates/" + release.file;
    }
    void installLocalPackage(const std::string& /*path*/) override {}
    void cancelDownload() override { set(cancelled_); }
    void close() override { set(closed_); }

private:
    template <class Done>
    void waitUntil(Done done) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, done);
    }
    void set(bool& flag) {
        const std::lock_guard lock(mutex_);
        flag = true;
        changed_.notify_all();
    }

    Holding holding_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
    bool closed_ = false;
};

}  // namespace zelvio
