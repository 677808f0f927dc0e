/*
 * Publishes one package file with a manifest that describes it, and can make either misbehave.
 * publishPackage has to run first: it settles path, size and SHA-256 digest, and
 * addReleaseDownloads copies these into its handlers. Nothing is measured again later, so the file
 * must stay unchanged while the server runs, or manifest and body disagree. The ReleaseCase is
 * fixed at registration too and applies to each answer.
 */
#include "release_downloads.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "build_config.h"
#include "crypto/sha256.h"
#include "http_answers.h"

namespace zelvio::devserver {
namespace {

// The most that one read takes from the file, and the buffer each package answer holds while it
// runs.
constexpr std::size_t kPieceBytes = std::size_t{128} * 1024;
// Slow enough that a test can act while it runs, fast enough that the whole of a small package still arrives.
constexpr std::size_t kSlowPieceBytes = std::size_t{8} * 1024;
// One 8 KiB piece per 50 ms is at most 160 KiB a second, so a 1 MiB package takes 128 pieces and
// at least 6.4 seconds.
constexpr std::chrono::milliseconds kSlowGap{50};
constexpr const char* kPackageType = "application/vnd.debian.binary-package";

// The count is part of the type and has to grow with the list. A count too large would leave
// entries with an empty name, which empty text would then match.
const std::array<std::pair<std::string_view, ReleaseCase>, 11> kCaseNames = {{
    {"normal", ReleaseCase::normal},
    {"noEntry", ReleaseCase::noEntry},
    {"nullEntry", ReleaseCase::nullEntry},
    {"wrongDigest", ReleaseCase::wrongDigest},
    {"noContentLength", ReleaseCase::noContentLength},
    {"slowBody", ReleaseCase::slowBody},
    {"cutBody", ReleaseCase::cutBody},
    {"manifest404", ReleaseCase::manifest404},
    {"manifest500", ReleaseCase::manifest500},
    {"package404", ReleaseCase::package404},
    {"package500", ReleaseCase::package500},
}};

// Written the way some servers do, with nanoseconds.
std::string publishedNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // sizeof counts the terminator as well, giving the 20 bytes strftime needs for 19 characters.
    char text[sizeof "2026-01-01T00:00:00"];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // The fraction is constant; only the whole seconds come from the clock. Each manifest request
    // asks anew, so publishedAt moves on between requests.
    return std::string(text) + ".123456789Z";
}

std::string releaseVersion() {
    return build::kVersion;
}

Json releaseEntry(const PublishedPackage& package, bool wrongDigest) {
    std::string digest = package.sha256;
    // Swapping one digit keeps the length and the hex form, so only a comparison with the real
    // digest fails: "a3…" becomes "03…", "03…" becomes "13…".
    if (wrongDigest) digest[0] = digest[0] == '0' ? '1' : '0';
    // The build's own version with the next build number: newer than the app of this build tree.
    const int buildNumber = build::kBuildNumber + 1;
    return Json{{"version", releaseVersion()},
                {"buildNumber", buildNumber},
                {"label", "Zelvio " + releaseVersion() + " (build " + std::to_string(buildNumber) + ")"},
                {"file", package.file},
                {"sizeBytes", package.sizeBytes},
                {"sha256", digest},
                {"publishedAt", publishedNow()},
                {"changelog",
                 {"[Feature] Updates are downloaded inside the app and checked against their SHA-256 digest",
                  "[Improvement] Download progress with the size of the package",
                  "[Bugfix] An interrupted download no longer leaves a package behind", "Built by the dev server"}}};
}

Json manifest(const PublishedPackage& package, ReleaseCase which) {
    // noEntry still sends a complete entry, but under a literal key instead of kManifestKey;
    // nullEntry keeps the key and gives it null.
    if (which == ReleaseCase::noEntry) return Json{{"zelvioDesktop", releaseEntry(package, false)}};
    if (which == ReleaseCase::nullEntry) return Json{{build::kManifestKey, nullptr}};
    return Json{{build::kManifestKey, releaseEntry(package, which == ReleaseCase::wrongDigest)}};
}

// The package's bytes from `offset`, at most `length` of them; the file is opened per answer, so answers never
// share a read position.
struct PackageReader {
    explicit PackageReader(const std::filesystem::path& path) : file(path, std::ios::binary), buffer(kPieceBytes) {}

    // Sends one piece per call, and httplib calls again with the advanced offset: 300000 bytes go
    // out as 131072, 131072 and 37856. A read that yields nothing, as when the file did not open,
    // returns false and ends the answer.
    bool send(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(buffer.data(), static_cast<std::streamsize>(std::min(length, buffer.size())));
        const auto got = static_cast<std::size_t>(file.gcount());
        return got > 0 && sink.write(buffer.data(), got);
    }

    std::ifstream file;
    std::vector<char> buffer;
};

void answerPackage(httplib::Response& response, const PublishedPackage& package, ReleaseCase which) {
    // httplib runs the provider after this function has returned and keeps it in a std::function,
    // which must be copyable; an ifstream is not, so the reader is shared.
    auto reader = std::make_shared<PackageReader>(package.path);
    const std::size_t size = package.sizeBytes;
    response.set_header("Cache-Control", "no-store");
    if (which == ReleaseCase::noContentLength) {
        response.set_chunked_content_provider(kPackageType,
                                              [reader, size](std::size_t offset, httplib::DataSink& sink) {
                                                  // A chunked answer announces no length, so done() is
                                                  // what tells the client that the body is complete.
                                                  if (offset >= size) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  return reader->send(offset, size - offset, sink);
                                              });
        return;
    }
    // The full size is announced even for cutBody, which is how the client can notice the loss.
    // The cut falls between pieces: with 300000 bytes the calls at 0 and 131072 pass the test
    // against 150000, so 262144 bytes leave before the drop.
    response.set_content_provider(
        size, kPackageType, [reader, size, which](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Returning false makes the server drop the connection with the rest unsent.
            if (which == ReleaseCase::cutBody && offset >= size / 2) return false;
            if (which == ReleaseCase::slowBody) {
                // The pause precedes the first piece too, and it holds a server thread while it
                // lasts.
                std::this_thread::sleep_for(kSlowGap);
                length = std::min(length, kSlowPieceBytes);
            }
            return reader->send(offset, length, sink);
        });
}

}  // namespace

std::optional<ReleaseCase> parseReleaseCase(std::string_view name) {
    for (const auto& [caseName, value] : kCaseNames) {
        if (caseName == name) return value;
    }
    return std::nullopt;
}

PublishedPackage publishPackage(const std::optional<std::filesystem::path>& given, std::uint64_t generatedSize,
                                const std::filesystem::path& directory) {
    PublishedPackage package;
    package.file = "zelvio-v" + releaseVersion() + "-dev.deb";
    // Fed piece by piece as the bytes are read or made, so the package is never in memory as a
    // whole.
    Sha256 hash;
    std::vector<char> piece(kPieceBytes);
    // A given file is served from where it lies, but under the name made above, not its own.
    if (given) {
        package.path = *given;
        std::ifstream in(*given, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read the package " + given->string());
        // The last, short piece makes read fail although bytes arrived; without the gcount test
        // the tail would be missing from size and digest.
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
            const auto got = static_cast<std::size_t>(in.gcount());
            hash.update(asBytes(std::string_view(piece.data(), got)));
            package.sizeBytes += got;
        }
    } else {
        // Noise from a fixed seed: the same package on every start, which no compressor shrinks.
        package.path = directory / package.file;
        // Truncating matters when an earlier run left a larger package under the same name.
        std::ofstream out(package.path, std::ios::binary | std::ios::trunc);
        std::uint64_t state = 0x9e3779b97f4a7c15ULL;
        for (std::uint64_t written = 0; written < generatedSize;) {
            const std::size_t length = std::min<std::uint64_t>(piece.size(), generatedSize - written);
            // Each step spreads one 64-bit state over eight bytes, lowest first, so the bytes do
            // not depend on the machine's byte order. A 20-byte package takes three steps, the
            // last filling only four.
            for (std::size_t i = 0; i < length; i += 8) {
                // A xorshift generator: a state of zero would stay zero, so the seed must not be
                // 0.
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                for (std::size_t b = 0; b < 8 && i + b < length; ++b)
                    piece[i + b] = static_cast<char>(state >> (8 * b));
            }
            out.write(piece.data(), static_cast<std::streamsize>(length));
            hash.update(asBytes(std::string_view(piece.data(), length)));
            written += length;
        }
        // Stream errors stick, so this one test also reports a failed open or an earlier failed
        // write, and flushing first brings out a disk that fills up at the end.
        if (!out.flush()) throw std::runtime_error("cannot write the package " + package.path.string());
        package.sizeBytes = generatedSize;
    }
    package.sha256 = toHex(hash.finish());
    return package;
}

void addReleaseDownloads(VirtualHosts& hosts, const PublishedPackage& package, ReleaseCase which) {
    hosts.get(build::kAuthHost, "/downloads/version.json",
              [package, which](const httplib::Request& /*request*/, httplib::Response& response) {
                  if (which == ReleaseCase::manifest404) return answerError(response, 404, "not_found");
                  if (which == ReleaseCase::manifest500) return answerError(response, 500, "internal");
                  answerJson(response, manifest(package, which));
              });
    // The route is built from the same field the manifest gives as "file", so a client can append
    // that name to /downloads/.
    hosts.get(build::kAuthHost, "/downloads/" + package.file,
              [package, which](const httplib::Request& /*request*/, httplib::Response& response) {
                  if (which == ReleaseCase::package404) return answerError(response, 404, "not_found");
                  if (which == ReleaseCase::package500) return answerError(response, 500, "internal");
                  answerPackage(response, package, which);
              });
}

}  // namespace zelvio::devserver
