/*
 * Asks the update service for the published release and either reports how it compares with an
 * installed build or downloads its package. runUpdate picks between the two, and both build the
 * service from the same context, so the global options apply to each. Results go to standard
 * output as text or JSON, while download progress is drawn on standard error and only when that is
 * a terminal. A script can therefore capture the result without progress mixed into it.
 */
#include "cli/update_commands.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/text.h"
#include "build_config.h"
#include "cli/arguments.h"
#include "core/app_update/zelvio_update_service.h"
#include "core/json.h"

namespace zelvio::cli {
namespace {

using Clock = std::chrono::steady_clock;

// A terminal that takes a line redrawn in place at most this often.
constexpr std::chrono::milliseconds kRedrawGap{100};

// Packages go to "updates" beside the vault: --data-dir's, or the app's own.
ZelvioUpdateService updateService(const Context& context) {
    return ZelvioUpdateService(context.services(),
                               context.dataDirectory ? *context.dataDirectory / "updates" : defaultUpdatesDirectory());
}

std::int64_t buildNumberOption(const std::optional<std::string>& text) {
    if (!text) return build::kBuildNumber;
    // Digits only, so "-1", "+5" and " 5" are refused, while "007" passes as 7. The limit of nine
    // digits, at most 999999999, keeps stoll below from overflowing.
    if (text->empty() || text->size() > 9 || text->find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError("--build takes a whole number");
    }
    return std::stoll(*text);
}

Json releaseJson(const ZelvioRelease& release) {
    return {{"version", release.version},
            {"buildNumber", release.buildNumber},
            {"label", release.label},
            {"file", release.file},
            {"sizeBytes", release.sizeBytes},
            {"sha256", release.sha256},
            {"downloadUrl", release.downloadUrl},
            {"changelog", release.changelog}};
}

// `available` is worked out by the caller; this function only formats it, as a boolean in JSON and
// as yes or no in text.
void printCheck(const ZelvioUpdateCheck& check, bool available, bool json) {
    if (json) {
        const Json document = {{"installedVersion", check.installedVersion},
                               {"installedBuildNumber", check.installedBuildNumber},
                               {"updateAvailable", available},
                               {"release", releaseJson(check.release)}};
        std::cout << dumpJson(document) << '\n';
        return;
    }
    // The release's texts came from the server.
    const ZelvioRelease& release = check.release;
    std::cout << "Installed: " << escapeForTerminal(check.installedVersion) << " build " << check.installedBuildNumber
              << '\n'
              << "Published: " << escapeForTerminal(release.label) << " (" << escapeForTerminal(release.version)
              << " build " << release.buildNumber << ")\n"
              << "Package: " << release.file << ", " << release.sizeBytes << " bytes, SHA-256 " << release.sha256
              << '\n'
              << "Update available: " << (available ? "yes" : "no") << '\n';
    for (const std::string& entry : release.changelog) std::cout << "  " << escapeForTerminal(entry) << '\n';
}

void runCheck(const Context& context, const std::vector<std::string>& words) {
    const Arguments args(words, {"--installed", "--build"}, {"--json"});
    args.expectPositionals(0, "no arguments after update check");
    // The two options fall back to this build's values separately, so --build alone compares
    // another build number under this build's version.
    const std::string installed = args.value("--installed").value_or(build::kVersion);
    const std::int64_t buildNumber = buildNumberOption(args.value("--build"));
    ZelvioUpdateService service = updateService(context);
    const ZelvioUpdateCheck check = service.check(installed, buildNumber);
    // An available update does not change the exit code: main returns 0 either way, so scripts
    // must read the output.
    printCheck(check, check.updateAvailable(), args.flag("--json"));
}

// "  12.5 MB / 200.0 MB  6%  310.4 MB/s", redrawn in place on standard error.
class ProgressLine {
public:
    void show(std::int64_t received, std::int64_t total) {
        const auto now = Clock::now();
        // Skips redraws that come too soon, except when everything has been received, so the
        // closing 100% is not lost to the gap.
        if (received < total && now - lastDrawn_ < kRedrawGap) return;
        lastDrawn_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double megabytes = static_cast<double>(received) / 1048576.0;
        // Multiplied before dividing, as received / total alone would give 0 until the end: 50 of
        // 200 bytes is 5000 / 200 = 25. An unknown or zero total shows 0% instead of dividing by
        // zero.
        const int percent = total > 0 ? static_cast<int>(received * 100 / total) : 0;
        // The rate is the average since construction, not the current speed: 50 MB after 4 seconds
        // shows 12.5 MB/s. \r returns to the start of the line and \033[K clears what a longer
        // earlier text left behind.
        std::fprintf(stderr, "\r%7.1f MB / %.1f MB  %3d%%  %.1f MB/s\033[K", megabytes,
                     static_cast<double>(total) / 1048576.0, percent, seconds > 0 ? megabytes / seconds : 0.0);
        drawn_ = true;
    }
    ~ProgressLine() {
        // Also runs when the download throws, so the error that main prints starts on a line of
        // its own. Nothing is written if no progress was ever drawn.
        if (drawn_) std::fputc('\n', stderr);
    }
    ProgressLine() = default;
    // A copy would end the line a second time from its own destructor.
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDrawn_{};
    bool drawn_ = false;
};

void runDownload(const Context& context, const std::vector<std::string>& words) {
    const Arguments args(words, {}, {"--json"});
    args.expectPositionals(0, "no arguments after update download");
    ZelvioUpdateService service = updateService(context);
    // Takes whichever release the check returns, without asking whether it is newer than this
    // build.
    const ZelvioRelease release = service.check(build::kVersion, build::kBuildNumber).release;
    std::string path;
    // Tests standard error, not standard output, so progress still shows when the path is captured
    // by a shell. The inner block ends the progress line before the path is printed.
    if (isatty(STDERR_FILENO) != 0) {
        ProgressLine line;
        path = service.downloadRelease(
            release, [&line](std::int64_t received, std::int64_t total) { line.show(received, total); });
    } else {
        path = service.downloadRelease(release, [](std::int64_t, std::int64_t) {});
    }
    if (args.flag("--json")) {
        std::cout << dumpJson(Json{{"path", path}}) << '\n';
    } else {
        // Escaped for display, so a path with unusual characters may differ from the real one;
        // --json is the form for programs.
        std::cout << escapeForTerminal(path) << '\n';
    }
}

}  // namespace

void runUpdate(const Context& context, const std::vector<std::string>& words) {
    if (words.empty()) throw UsageError("update needs check or download");
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (words.front() == "check") return runCheck(context, rest);
    if (words.front() == "download") return runDownload(context, rest);
    throw UsageError("unknown update command " + words.front());
}

}  // namespace zelvio::cli
