/*
 * Fetches the update manifest, streams the package it names into a ".part" file and gives that
 * file its final name once its SHA-256 digest matches. downloadRelease checks the URL, returns a
 * package already on disk if its digest matches, and otherwise makes one HttpClient for the
 * download and hands it to fetchToPart. That client is shared through activeDownload_ under
 * downloadMutex_, so cancelDownload and close can shut it from another thread while the worker is
 * blocked in the stream. Manifest requests use a client of their own, which cancelling a download
 * leaves open.
 */
#include "core/app_update/zelvio_update_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/text.h"
#include "build_config.h"
#include "crypto/sha256.h"
#include "platform/default_application.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace zelvio {
namespace {

constexpr std::chrono::seconds kCheckLimit{15};
constexpr std::chrono::seconds kResponseStartLimit{30};
constexpr std::size_t kReadPieceBytes = std::size_t{256} * 1024;

// Reads errno while building the message, so call it straight after the failing system call.
[[noreturn]] void failFile(const std::string& what, const std::filesystem::path& path) {
    throw FileSystemError(what + ": " + std::strerror(errno) + ", path = '" + path.string() + "'");
}

// The package file being written; closed on every way out.
class PartFile {
public:
    explicit PartFile(const std::filesystem::path& path) : path_(path) {
        // O_EXCL makes this fail when the name already exists, which is why fetchToPart removes an
        // old part file first. Mode 0600 keeps the package private to its owner.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) failFile("Cannot create the package file", path);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    // write may take fewer bytes than offered: of 100 bytes it may take 60, and the loop goes
    // round again with the other 40. A result of zero counts as a failure, so the loop cannot spin
    // without progress.
    void append(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) failFile("Cannot write the package file", path_);
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    void close() {
        // The member is cleared before closing, so the destructor does not close the same
        // descriptor number again when this throws. Unlike the destructor, this reports a failing
        // close.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) failFile("Cannot write the package file", path_);
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// A file that does not exist sets no error here; only a removal that really failed raises.
void removeIfPresent(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) throw FileSystemError("Cannot remove " + path.string() + ": " + error.message());
}

}  // namespace

std::filesystem::path defaultUpdatesDirectory() {
    return appDataDirectory() / "updates";
}

bool verifySha256(const std::filesystem::path& file, std::string_view expected) {
    // With O_NOFOLLOW a symbolic link in the file's place does not open and so counts as not
    // verified.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    Sha256 hash;
    std::vector<std::uint8_t> piece(kReadPieceBytes);
    ssize_t got = 0;
    while ((got = ::read(fd, piece.data(), piece.size())) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        hash.update(ByteView(piece).first(static_cast<std::size_t>(got)));
    }
    ::close(fd);
    // got is 0 only when the loop reached the end of the file; after a read error it is negative,
    // so the digest of a partly read file is never accepted.
    return got == 0 && toHex(hash.finish()) == asciiLower(expected);
}

// The later initialisers read config_, not the parameter, which has been moved from by then. This
// relies on config_ being declared before them in the class.
ZelvioUpdateService::ZelvioUpdateService(ServiceConfig config, std::filesystem::path updatesDirectory)
    : config_(std::move(config)),
      updatesDirectory_(std::move(updatesDirectory)),
      manifestUrl_("https://" + config_.authHost + "/downloads/version.json"),
      manifestClient_(config_) {}

ZelvioUpdateService::~ZelvioUpdateService() {
    close();
}

ZelvioUpdateCheck ZelvioUpdateService::check(const std::string& installedVersion, std::int64_t installedBuildNumber) {
    HttpRequest request;
    request.url = manifestUrl_;
    request.headers = {{"Accept", "application/json"}};
    request.totalLimit = kCheckLimit;
    const HttpResponse response = manifestClient_.send(request);
    // Any status but 200 raises before the body is looked at, so an error page is never parsed as
    // a manifest.
    if (response.status != 200) throw StateError("Update check failed (" + std::to_string(response.status) + ")");
    return {installedVersion, installedBuildNumber, readManifest(response.body, build::kManifestKey, config_.authHost)};
}

std::string ZelvioUpdateService::downloadRelease(const ZelvioRelease& release, const Progress& onProgress) {
    if (!isTrustedZelvioDownloadUrl(release.downloadUrl, config_.authHost)) {
        throw FormatError("Zelvio download URL is not trusted");
    }
    const std::filesystem::path target = updatesDirectory() / release.file;
    // A package verified earlier is reported as complete at once, without a network request. A
    // damaged or missing one fails here and is fetched again.
    if (verifySha256(target, release.sha256)) {
        onProgress(release.sizeBytes, release.sizeBytes);
        return target.string();
    }

    // Clears the flag left by an earlier cancel; otherwise the first chunk of every later download
    // would raise "Download cancelled".
    cancelled_.store(false);
    const auto client = std::make_shared<HttpClient>(config_);
    {
        const std::lock_guard lock(downloadMutex_);
        // Once the service is closed the client is closed before use, so the request in
        // fetchToPart fails.
        if (closed_) client->close();
        activeDownload_ = client;
    }
    // Runs on success and on failure. The slot is emptied only if it still holds this client,
    // since cancelDownload may have cleared it and another download may have filled it since.
    const auto forget = [&] {
        client->close();
        const std::lock_guard lock(downloadMutex_);
        if (activeDownload_ == client) activeDownload_.reset();
    };
    try {
        std::filesystem::path part = target;
        part += ".part";
        std::string path = fetchToPart(release, part, *client, onProgress);
        forget();
        return path;
    } catch (...) {
        forget();
        throw;
    }
}

std::string ZelvioUpdateService::fetchToPart(const ZelvioRelease& release, const std::filesystem::path& part,
                                             HttpClient& client, const Progress& onProgress) {
    // A stream that failed or was cancelled leaves its part file behind; it goes here, at the next
    // attempt.
    removeIfPresent(part);
    HttpRequest request;
    request.url = release.downloadUrl;
    request.responseStartLimit = kResponseStartLimit;
    request.maxBodyBytes = kMaxPackageBytes;

    std::int64_t total = 0;
    std::int64_t received = 0;
    std::optional<PartFile> file;
    // The file is created only after a 200 status, so a refused download writes nothing. onChunk
    // uses the file unchecked and depends on this having run first.
    const auto onHead = [&](const HttpHeaderReader& head) {
        if (head.status() != 200) throw StateError("Download failed (" + std::to_string(head.status()) + ")");
        // Within kMaxPackageBytes: the client refused a larger length already.
        total = static_cast<std::int64_t>(head.contentLength().value_or(0));
        // Without a Content-Length total is 0 and the manifest's size stands in for it. If that is
        // below 1 too, onChunk reports the bytes received as the total.
        if (total < 1) total = release.sizeBytes;
        onProgress(0, total);
        file.emplace(part);
    };
    const auto onChunk = [&](std::string_view chunk) {
        if (cancelled_.load()) throw StateError("Download cancelled");
        file->append(chunk);
        received += static_cast<std::int64_t>(chunk.size());
        onProgress(received, total < 1 ? received : total);
    };
    (void)client.stream(request, onChunk, onHead);
    // Closed before the check, so that a late write error surfaces here and the digest covers the
    // finished file.
    file->close();
    file.reset();

    if (!verifySha256(part, release.sha256)) {
        removeIfPresent(part);
        throw FormatError("Downloaded package failed SHA-256 verification");
    }
    const std::filesystem::path target = part.parent_path() / release.file;
    // Both names lie in one directory, so the rename replaces an older file of that name in a
    // single step.
    if (::rename(part.c_str(), target.c_str()) != 0) failFile("Cannot move the verified package into place", target);
    const std::int64_t final = total < 1 ? received : total;
    onProgress(final, final);
    return target.string();
}

void ZelvioUpdateService::cancelDownload() {
    // The flag is set before the client is closed, so a chunk still being delivered stops the
    // download. Closing is needed as well, because the flag is only looked at when a chunk
    // arrives.
    cancelled_.store(true);
    const std::lock_guard lock(downloadMutex_);
    if (activeDownload_) activeDownload_->close();
    activeDownload_.reset();
}

void ZelvioUpdateService::installLocalPackage(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw StateError("Update package is missing");
    try {
        (void)openWithDefaultApplication(path);
    } catch (const PlatformError& failure) {
        throw StateError(failure.message());
    }
}

void ZelvioUpdateService::close() {
    // cancelDownload locks downloadMutex_ itself and the mutex is not recursive, so it must return
    // before the lock below is taken.
    cancelDownload();
    {
        const std::lock_guard lock(downloadMutex_);
        closed_ = true;
    }
    manifestClient_.close();
}

std::filesystem::path ZelvioUpdateService::updatesDirectory() const {
    createPrivateDirectory(updatesDirectory_);
    return updatesDirectory_;
}

}  // namespace zelvio
