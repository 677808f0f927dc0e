#pragma once
// Checks the update manifest, downloads the package it names into the app's "updates" directory in constant memory,
// verifies it against the published SHA-256 digest and hands it to the desktop's installer. Blocking: run it on a
// worker. cancelDownload() and close() may come from any thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/app_update/zelvio_release.h"
#include "platform/http_client.h"
#include "platform/service_config.h"

namespace zelvio {

// The largest package taken; far above any release of the app.
inline constexpr std::int64_t kMaxPackageBytes = std::int64_t{2} << 30;

// "updates" inside the app's own data directory.
std::filesystem::path defaultUpdatesDirectory();

// SHA-256 of the file, read piece by piece, equal to `expected` (any case). False when the file cannot be read.
[[nodiscard]] bool verifySha256(const std::filesystem::path& file, std::string_view expected);

class ZelvioUpdateService {
public:
    // Byte counts so far and expected.
    using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

    explicit ZelvioUpdateService(ServiceConfig config,
                                 std::filesystem::path updatesDirectory = defaultUpdatesDirectory());
    ZelvioUpdateService(const ZelvioUpdateService&) = delete;
    ZelvioUpdateService& operator=(const ZelvioUpdateService&) = delete;
    ~ZelvioUpdateService();

    // "https://" + the authentication host + "/downloads/version.json".
    const std::string& manifestUrl() const { return manifestUrl_; }

    // The published release of this edition, fetched within 15 s.
    ZelvioUpdateCheck check(const std::string& installedVersion, std::int64_t installedBuildNumber);
    // The path of the verified package. Writes "<file>.part" and gives it the package's name only once it is
    // verified; a package already there and verified is returned without a download.
    std::string downloadRelease(const ZelvioRelease& release, const Progress& onProgress);
    // Ends a running download: it fails with "Download cancelled" or with the closed connection's error.
    void cancelDownload();
    // Hands the package to the desktop's default application for it. No application at all counts as done.
    void installLocalPackage(const std::string& path);
    // Cancels any download and closes the manifest client; every later request fails.
    void close();

    // Created (owner-only) when missing.
    std::filesystem::path updatesDirectory() const;

private:
    std::string fetchToPart(const ZelvioRelease& release, const std::filesystem::path& part, HttpClient& client,
                            const Progress& onProgress);

    ServiceConfig config_;
    std::filesystem::path updatesDirectory_;
    std::string manifestUrl_;
    HttpClient manifestClient_;

    std::atomic<bool> cancelled_ = false;
    std::mutex downloadMutex_;  // guards the two below
    std::shared_ptr<HttpClient> activeDownload_;
    bool closed_ = false;
};

}  // namespace zelvio
