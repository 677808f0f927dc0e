// The update service against the dev server's release over real TLS: a newer release found, downloaded with
// progress and verified; every way the manifest or the package can fail; and interrupted downloads (cancel, a
// killed server, a cut body) that never leave a package under its final name.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "core/app_update/zelvio_update_service.h"
#include "devserver_process.h"
#include "support/error_message.h"
#include "support/temp_dir.h"

namespace zelvio {
namespace {

using testing::descriptionOf;
using testing::DevServer;
using Reports = std::vector<std::pair<std::int64_t, std::int64_t>>;

constexpr std::int64_t kPackageSize = 200'000;  // not a multiple of any piece size

// Both the manifest and the package depend on these options: the size makes progress totals
// predictable, and `which` selects the behaviour the server plays for its whole life.
std::vector<std::string> releaseOptions(const std::string& which) {
    return {"--package-size", std::to_string(kPackageSize), "--update-case", which};
}

// Each test gets its own temporary folder, while every `Release` inside a test works on the same
// `updates()` folder. A later release therefore meets whatever an earlier one left there, and
// tests that need a clean start remove the folder themselves.
class AppUpdateTest : public ::testing::Test {
protected:
    // A dev server of its own playing `which`, and a service that reaches it.
    struct Release {
        explicit Release(const std::string& which, const std::filesystem::path& updates)
            : server(0, {}, releaseOptions(which)), service(config(server), updates) {}
        static ServiceConfig config(const DevServer& server) {
            ServiceConfig services = ServiceConfig::fromBuild();
            services.connectTo = {"::127.0.0.1:" + std::to_string(server.port())};
            return services;
        }
        // Runs a new manifest check on each call, so it throws whatever the check throws and needs
        // a running server.
        ZelvioRelease published() { return service.check(build::kVersion, build::kBuildNumber).release; }

        // The server must stay declared before the service: members are initialised in this order,
        // and `config(server)` reads the port. Destruction runs the other way, so the service is
        // gone before its server.
        DevServer server;
        ZelvioUpdateService service;
    };

    std::filesystem::path updates() const { return folder_.path() / "updates"; }
    // Iterating a missing folder throws, so a call after a failed download also requires that
    // `updates()` exists by then. The order of the names is unspecified; the tests compare at most
    // one.
    std::vector<std::string> filesLeft() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(updates())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    testing::TempDir folder_;
};

TEST_F(AppUpdateTest, FindsDownloadsAndVerifiesANewerRelease) {
    Release release("normal", updates());
    ASSERT_NE(release.server.port(), 0) << release.server.firstLine();
    const ZelvioUpdateCheck check = release.service.check(build::kVersion, build::kBuildNumber);
    EXPECT_TRUE(check.updateAvailable());
    EXPECT_EQ(check.release.sizeBytes, kPackageSize);
    EXPECT_EQ(check.release.changelog.size(), 4u);

    Reports reports;
    const std::string path = release.service.downloadRelease(
        check.release, [&](std::int64_t received, std::int64_t total) { reports.emplace_back(received, total); });
    EXPECT_EQ(path, (updates() / check.release.file).string());
    EXPECT_EQ(filesLeft(), std::vector<std::string>{check.release.file});
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(kPackageSize));
    EXPECT_TRUE(verifySha256(path, check.release.sha256));
    // Three reports are the least that show a start, some progress and an end.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), std::make_pair(std::int64_t{0}, kPackageSize));
    EXPECT_EQ(reports.back(), std::make_pair(kPackageSize, kPackageSize));
    // Equal neighbours are allowed, since a report may come without new bytes; a count that falls,
    // or a total that changes midway, fails.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i - 1].first, reports[i].first);
        EXPECT_EQ(reports[i].second, kPackageSize);
    }

    // Already there and verified: no network at all, one report of the whole size.
    release.server.stop(SIGKILL);
    // The second call is compared with an exact list, which the first download's reports would
    // spoil.
    reports.clear();
    EXPECT_EQ(
        release.service.downloadRelease(
            check.release, [&](std::int64_t received, std::int64_t total) { reports.emplace_back(received, total); }),
        path);
    EXPECT_EQ(reports, (Reports{{kPackageSize, kPackageSize}}));
}

TEST_F(AppUpdateTest, ManifestFailures) {
    const struct {
        const char* which;
        std::string description;
    } cases[] = {
        {"noEntry", "Bad state: No Zelvio release is published for this platform"},
        {"nullEntry", "Bad state: No Zelvio release is published for this platform"},
        {"manifest404", "Bad state: Update check failed (404)"},
        {"manifest500", "Bad state: Update check failed (500)"},
    };
    for (const auto& c : cases) {
        // A new server per case, because the case is fixed by the options it starts with.
        Release release(c.which, updates());
        EXPECT_EQ(descriptionOf([&] { (void)release.published(); }), c.description) << c.which;
    }
}

TEST_F(AppUpdateTest, PackageFailuresLeaveNoPackage) {
    const struct {
        const char* which;
        std::string description;  // a prefix of it
        // Whether the bytes received so far stay behind as ".part": they do after a cut
        // connection, but not after a wrong digest or an HTTP error.
        bool partLeft;
    } cases[] = {
        {"wrongDigest", "FormatException: Downloaded package failed SHA-256 verification", false},
        {"package404", "Bad state: Download failed (404)", false},
        {"package500", "Bad state: Download failed (500)", false},
        {"cutBody", "NetworkException: ", true},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left, so that `filesLeft()` speaks for this case alone. On
        // the first pass there is no folder yet, which `remove_all` accepts.
        std::filesystem::remove_all(updates());
        Release release(c.which, updates());
        const ZelvioRelease published = release.published();
        const std::string description =
            descriptionOf([&] { (void)release.service.downloadRelease(published, [](auto, auto) {}); });
        // `substr` clips to the length of the expected prefix and copes with a shorter text, so
        // "NetworkException: " matches whatever detail follows it.
        EXPECT_EQ(description.substr(0, c.description.size()), c.description) << c.which << ": " << description;
        EXPECT_EQ(filesLeft(),
                  c.partLeft ? std::vector<std::string>{published.file + ".part"} : std::vector<std::string>{})
            << c.which;
    }
}

TEST_F(AppUpdateTest, WithoutContentLengthTotalsComeFromTheManifestOrTheCount) {
    Release release("noContentLength", updates());
    ZelvioRelease published = release.published();
    // The first pass has a manifest size to fall back on; the second sets it to 0, leaving the
    // running count as the only total.
    for (const std::int64_t published_size : {kPackageSize, std::int64_t{0}}) {
        // Without this the second pass would find the verified package of the first and report
        // once, without downloading.
        std::filesystem::remove_all(updates());
        published.sizeBytes = published_size;
        Reports reports;
        (void)release.service.downloadRelease(
            published, [&](std::int64_t received, std::int64_t total) { reports.emplace_back(received, total); });
        ASSERT_GE(reports.size(), 3u);
        EXPECT_EQ(reports.back(), std::make_pair(kPackageSize, kPackageSize));
        // The first and last reports are left out. For one made after 50,000 bytes, the total must
        // be 200,000 in the first pass and 50,000 in the second.
        for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
            EXPECT_EQ(reports[i].second, published_size > 0 ? kPackageSize : reports[i].first) << i;
        }
    }
}

// An interrupted download leaves at most its ".part"; the next one (from a fresh server) starts over and succeeds.
TEST_F(AppUpdateTest, InterruptedDownloadsNeverLeaveAPackageAndTheNextOneSucceeds) {
    // Starts a slow download, calls `stopIt` once while it is under way, checks the error text
    // with `expected`, then downloads again from another server into the same folder.
    const auto interrupt = [&](const std::function<void(Release&)>& stopIt,
                               const std::function<bool(const std::string&)>& expected) {
        Release slow("slowBody", updates());
        const ZelvioRelease published = slow.published();
        bool stopped = false;
        const std::string description = descriptionOf([&] {
            (void)slow.service.downloadRelease(published, [&](std::int64_t received, std::int64_t) {
                // The count must be above 0 so that part of the body has arrived. With counts 0,
                // 4096, 8192 the first is skipped without setting the flag, the second stops the
                // download, and the third finds `stopped` already true.
                if (received > 0 && !std::exchange(stopped, true)) stopIt(slow);
            });
        });
        EXPECT_TRUE(expected(description)) << description;
        // An empty folder passes too, since the loop then has nothing to compare.
        for (const std::string& name : filesLeft()) EXPECT_EQ(name, published.file + ".part");

        Release normal("normal", updates());
        const ZelvioRelease fresh = normal.published();
        EXPECT_EQ(normal.service.downloadRelease(fresh, [](auto, auto) {}), (updates() / fresh.file).string());
        // The exact list also proves that the leftover ".part" is gone once the new download has
        // succeeded.
        EXPECT_EQ(filesLeft(), std::vector<std::string>{fresh.file});
        // A finished package left here would let the next slow download return at once, with
        // nothing to interrupt.
        std::filesystem::remove_all(updates());
    };
    // From another thread, as the page's cancel button does; either the flag or the closed connection is seen first.
    interrupt(
        [](Release& r) {
            // The join blocks the progress callback, and with it the download, until
            // `cancelDownload()` returns. The test would hang if cancelling waited for the
            // download to end.
            std::thread cancel([&] { r.service.cancelDownload(); });
            cancel.join();
        },
        [](const std::string& description) {
            return description == "Bad state: Download cancelled" ||
                   description == "NetworkException: The connection was closed";
        });
    // curl's words for the lost connection vary with the moment it is noticed.
    interrupt([](Release& r) { r.server.stop(SIGKILL); },
              [](const std::string& description) { return description.rfind("NetworkException: ", 0) == 0; });
}

TEST_F(AppUpdateTest, RefusesAnUntrustedUrlAndAClosedService) {
    Release release("normal", updates());
    ZelvioRelease published = release.published();
    ZelvioRelease elsewhere = published;
    // Only the URL differs from the valid release. The connect-to entry would lead this host to
    // the dev server as well, so the refusal has to come from the check of the URL, not from a
    // failed connection.
    elsewhere.downloadUrl = "https://auth.vesk.test:8443/downloads/" + published.file;
    EXPECT_EQ(descriptionOf<FormatError>([&] { (void)release.service.downloadRelease(elsewhere, [](auto, auto) {}); }),
              "FormatException: Zelvio download URL is not trusted");
    // `published` was fetched before this point because a closed service refuses the manifest
    // check as well as the download.
    release.service.close();
    EXPECT_THROW((void)release.published(), NetworkError);
    EXPECT_THROW((void)release.service.downloadRelease(published, [](auto, auto) {}), NetworkError);
}

}  // namespace
}  // namespace zelvio
