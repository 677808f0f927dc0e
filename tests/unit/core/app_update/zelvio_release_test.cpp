#include "core/app_update/zelvio_release.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/errors.h"
#include "support/error_message.h"

namespace zelvio {
namespace {

using testing::formatMessage;

constexpr const char* kHost = "auth.vesk.test";
const std::string kDigest(64, 'a');

Json validEntry() {
    return Json{{"version", "1.4.0"},
                {"buildNumber", 42},
                {"label", "Zelvio 1.4"},
                {"file", "zelvio-v1.4.0-arm64.deb"},
                {"sizeBytes", 1048576},
                {"sha256", kDigest},
                {"publishedAt", "2026-12-01T10:00:00Z"},
                {"changelog", Json::array({"[Feature] Dark mode", 7, nullptr, "Tweaks"})}};
}

TEST(ZelvioRelease, ReadsAValidEntry) {
    const ZelvioRelease release = ZelvioRelease::fromManifest(validEntry(), kHost);
    EXPECT_EQ(release, (ZelvioRelease{"1.4.0",
                                      42,
                                      "Zelvio 1.4",
                                      "zelvio-v1.4.0-arm64.deb",
                                      1048576,
                                      kDigest,
                                      "https://auth.vesk.test/downloads/zelvio-v1.4.0-arm64.deb",
                                      {"[Feature] Dark mode", "Tweaks"}}));
}

TEST(ZelvioRelease, AppliesEveryManifestRule) {
    const std::string incomplete = "Zelvio update metadata is incomplete";
    const std::string invalid = "Zelvio update metadata is invalid";
    const struct {
        const char* name;
        std::function<void(Json&)> edit;
        std::string error;  // "no error" when the entry is accepted
    } cases[] = {
        {"fractional build number", [](Json& m) { m["buildNumber"] = 42.9; }, "no error"},
        {"fractional size", [](Json& m) { m["sizeBytes"] = 10.5; }, "no error"},
        {"build number as text", [](Json& m) { m["buildNumber"] = "42"; }, incomplete},
        {"size as text", [](Json& m) { m["sizeBytes"] = "10"; }, incomplete},
        {"size beyond 64 bits", [](Json& m) { m["sizeBytes"] = 1e300; }, incomplete},
        {"missing version", [](Json& m) { m.erase("version"); }, incomplete},
        {"version as number", [](Json& m) { m["version"] = 1; }, incomplete},
        {"missing label", [](Json& m) { m.erase("label"); }, incomplete},
        {"missing file", [](Json& m) { m.erase("file"); }, incomplete},
        {"missing digest", [](Json& m) { m.erase("sha256"); }, incomplete},
        {"missing build number", [](Json& m) { m.erase("buildNumber"); }, incomplete},
        {"missing size", [](Json& m) { m.erase("sizeBytes"); }, incomplete},
        {"missing timestamp", [](Json& m) { m.erase("publishedAt"); }, incomplete},
        {"null timestamp", [](Json& m) { m["publishedAt"] = nullptr; }, incomplete},
        {"unreadable timestamp", [](Json& m) { m["publishedAt"] = "yesterday"; }, incomplete},
        {"nanoseconds and Z", [](Json& m) { m["publishedAt"] = "2026-12-01T10:00:00.123456789Z"; }, "no error"},
        {"nanoseconds and offset", [](Json& m) { m["publishedAt"] = "2026-12-01T10:00:00.123456789+01:00"; },
         "no error"},
        {"nanoseconds, no zone", [](Json& m) { m["publishedAt"] = "2026-12-01T10:00:00.123456789"; }, "no error"},
        {"impossible date with a long fraction", [](Json& m) { m["publishedAt"] = "2026-13-01T10:00:00.1234567Z"; },
         incomplete},
        {"file for another version", [](Json& m) { m["file"] = "zelvio-v1.4.1-arm64.deb"; }, invalid},
        {"file without the -v form", [](Json& m) { m["file"] = "zelvio-1.4.0-arm64.deb"; }, invalid},
        {"file with a capital Z", [](Json& m) { m["file"] = "Zelvio-v1.4.0-arm64.deb"; }, invalid},
        {"file with a slash", [](Json& m) { m["file"] = "zelvio-v1.4.0-/../arm64.deb"; }, invalid},
        {"file with a space", [](Json& m) { m["file"] = "zelvio-v1.4.0- arm64.deb"; }, invalid},
        {"upper-case digest", [](Json& m) { m["sha256"] = std::string(64, 'F'); }, "no error"},
        {"63-digit digest", [](Json& m) { m["sha256"] = std::string(63, 'a'); }, invalid},
        {"65-digit digest", [](Json& m) { m["sha256"] = std::string(65, 'a'); }, invalid},
        {"non-hex digest", [](Json& m) { m["sha256"] = std::string(63, 'a') + "g"; }, invalid},
        {"two-part version",
         [](Json& m) {
             m["version"] = "1.4";
             m["file"] = "zelvio-v1.4-arm64.deb";
         },
         "Invalid semver: 1.4"},
        {"version with a word",
         [](Json& m) {
             m["version"] = "1.x.0";
             m["file"] = "zelvio-v1.x.0-arm64.deb";
         },
         "Invalid radix-10 number: x"},
        {"pre-release version",
         [](Json& m) {
             m["version"] = "1.4.0-beta.2";
             m["file"] = "zelvio-v1.4.0-beta.2-arm64.deb";
         },
         "no error"},
        {"changelog not a list", [](Json& m) { m["changelog"] = "[Feature] x"; }, "no error"},
    };
    for (const auto& c : cases) {
        Json entry = validEntry();
        c.edit(entry);
        EXPECT_EQ(formatMessage([&] { (void)ZelvioRelease::fromManifest(entry, kHost); }), c.error) << c.name;
    }
}

TEST(ZelvioRelease, KeepsTheDigestInLowerCaseAndDropsFractions) {
    Json entry = validEntry();
    entry["sha256"] = std::string(32, 'A') + std::string(32, 'b');
    entry["buildNumber"] = 42.0;
    entry["sizeBytes"] = 99.99;
    entry.erase("changelog");
    const ZelvioRelease release = ZelvioRelease::fromManifest(entry, kHost);
    EXPECT_EQ(release.sha256, std::string(32, 'a') + std::string(32, 'b'));
    EXPECT_EQ(release.buildNumber, 42);
    EXPECT_EQ(release.sizeBytes, 99);
    EXPECT_TRUE(release.changelog.empty());
}

TEST(ZelvioRelease, RefusesATimestampOfAnotherType) {
    Json entry = validEntry();
    entry["publishedAt"] = 1765000000;
    EXPECT_THROW((void)ZelvioRelease::fromManifest(entry, kHost), TypeError);
}

TEST(ZelvioRelease, ReadsOnlyThisEditionsEntryOfTheManifest) {
    const std::string entry = dumpJson(validEntry());
    const struct {
        std::string body;
        std::string description;  // "" when accepted
    } cases[] = {
        {R"({"other":1,"zelvioUbuntuTouch":)" + entry + "}", ""},
        {R"({"zelvioDesktop":)" + entry + "}", "Bad state: No Zelvio release is published for this platform"},
        {R"({"zelvioUbuntuTouch":null})", "Bad state: No Zelvio release is published for this platform"},
        {R"({"zelvioUbuntuTouch":[1]})", "FormatException: Invalid Zelvio platform metadata"},
        {R"({"zelvioUbuntuTouch":"x"})", "FormatException: Invalid Zelvio platform metadata"},
        {"[" + entry + "]", "FormatException: Invalid Zelvio update manifest"},
        {"\"zelvioUbuntuTouch\"", "FormatException: Invalid Zelvio update manifest"},
    };
    for (const auto& c : cases) {
        std::string description;
        try {
            EXPECT_EQ(readManifest(c.body, "zelvioUbuntuTouch", kHost).file, "zelvio-v1.4.0-arm64.deb");
        } catch (const ZelvioError& error) {
            description = error.description();
        }
        EXPECT_EQ(description, c.description) << c.body;
    }
    EXPECT_THROW((void)readManifest("{", "zelvioUbuntuTouch", kHost), FormatError);
}

TEST(ZelvioRelease, TrustsOnlyPlainDownloadsOnTheAuthHost) {
    const struct {
        const char* url;
        bool trusted;
    } cases[] = {
        {"https://auth.vesk.test/downloads/zelvio-v1.0.0-x.deb", true},
        {"https://AUTH.vesk.test/downloads/zelvio-v1.0.0-x.deb", true},
        {"https://auth.vesk.test/downloads/zelvio-v1.0.0-x.deb?#", true},
        {"https://auth.vesk.test:443/downloads/zelvio-v1.0.0-x.deb", false},
        {"https://auth.vesk.test:/downloads/zelvio-v1.0.0-x.deb", false},
        {"https://user@auth.vesk.test/downloads/zelvio-v1.0.0-x.deb", false},
        {"https://auth.vesk.test/downloads/zelvio-v1.0.0-x.deb?a=1", false},
        {"https://auth.vesk.test/downloads/zelvio-v1.0.0-x.deb#top", false},
        {"https://auth.vesk.test/downloads/more/zelvio-v1.0.0-x.deb", false},
        {"https://auth.vesk.test/downloads/", false},
        {"https://auth.vesk.test/downloads", false},
        {"https://auth.vesk.test/other/zelvio-v1.0.0-x.deb", false},
        {"https://auth.vesk.test.evil.test/downloads/zelvio-v1.0.0-x.deb", false},
        {"https://evil.test/downloads/zelvio-v1.0.0-x.deb", false},
        {"http://auth.vesk.test/downloads/zelvio-v1.0.0-x.deb", false},
        {"not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isTrustedZelvioDownloadUrl(c.url, kHost), c.trusted) << c.url;
}

TEST(ZelvioRelease, RefusesAManifestThatCannotBeTrustedOnThisHost) {
    // A host that turns the built URL into one with user information fails the trust test.
    EXPECT_EQ(formatMessage([] { (void)ZelvioRelease::fromManifest(validEntry(), "user@auth.vesk.test"); }),
              "Zelvio download URL is not trusted");
}

TEST(CompareSemver, OrdersByNumbersOnly) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.2.3", "1.2.3", 0},   {"1.2.3-beta", "1.2.3", 0}, {"1.2.3+7", "1.2.3-rc.1", 0}, {"1.2.10", "1.2.9", 1},
        {"1.10.0", "1.9.99", 1}, {"2.0.0", "10.0.0", -1},    {"0.0.1", "0.0.0", 1},        {"01.2.3", "1.2.3", 0},
    };
    for (const auto& c : cases) {
        const int result = compareSemver(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(-compareSemver(c.b, c.a) > 0, c.sign > 0) << c.b << " vs " << c.a;
    }
    for (const char* bad : {"1.2", "1.2.3.4", "", "1..3", "a.b.c", "1.2.3x", "1.-.3"}) {
        EXPECT_THROW((void)compareSemver(bad, "1.2.3"), FormatError) << bad;
    }
    EXPECT_EQ(formatMessage([] { (void)compareSemver("1.2.3.4-rc", "1.2.3"); }), "Invalid semver: 1.2.3.4-rc");
}

TEST(ZelvioUpdateCheck, BuildNumberDecidesOnlyWhenKnownAndLower) {
    const auto release = [](const char* version, std::int64_t build) {
        ZelvioRelease r;
        r.version = version;
        r.buildNumber = build;
        return r;
    };
    const struct {
        ZelvioUpdateCheck check;
        bool available;
    } cases[] = {
        {{"1.2.3", 10, release("1.2.3", 11)}, true}, {{"1.2.3", 0, release("1.2.3", 11)}, false},
        {{"1.2.3", 12, release("1.3.0", 11)}, true}, {{"1.2.3", 11, release("1.2.3", 11)}, false},
        {{"1.3.0", 5, release("1.2.9", 11)}, true},  {{"1.3.0", 0, release("1.2.9", 11)}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.check.updateAvailable(), c.available)
            << c.check.installedVersion << " build " << c.check.installedBuildNumber;
    }
    const ZelvioUpdateCheck unreadable{"dev", 0, release("1.2.3", 1)};
    EXPECT_THROW((void)unreadable.updateAvailable(), FormatError);
}

}  // namespace
}  // namespace zelvio
