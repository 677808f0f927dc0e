// The update download against curl: both fetch the same generated package from the dev server over TLS on loopback,
// in turns, in this one run. Reports each side's throughput and the download's peak resident memory growth, the
// figures that say whether the download stays in constant memory and keeps up with the tool people already use.
//   zelvio-bench-update-download [--benchmark_filter=REGEX] [--size-mb N] [--runs N]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "build_config.h"
#include "core/app_update/zelvio_update_service.h"
#include "integration/devserver_process.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string filter;
    std::int64_t sizeMegabytes = 200;
    int runs = 3;
};

// Returns nothing for an unknown flag, and also for a known flag whose value is missing, because
// the i + 1 < argc test then sends it to the last branch. main answers both with the usage text
// and exit code 2.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_filter=", 0) == 0) {
            options.filter = arg.substr(std::string("--benchmark_filter=").size());
        } else if (arg == "--size-mb" && i + 1 < argc) {
            // atoll gives 0 for text that is not a number, which the clamp raises to 1, so the
            // package size is never zero or negative.
            options.sizeMegabytes = std::clamp<std::int64_t>(std::atoll(argv[++i]), 1, 4096);
        } else if (arg == "--runs" && i + 1 < argc) {
            options.runs = std::clamp(std::atoi(argv[++i]), 1, 20);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// The filter is searched for anywhere in the name, so "Update" selects this benchmark. A malformed
// expression such as "(" counts as no match, and main then exits with 0 without printing a
// measurement.
bool selected(const std::string& filter) {
    if (filter.empty() || filter == "all" || filter == ".") return true;
    try {
        return std::regex_search(std::string("UpdateDownload"), std::regex(filter));
    } catch (const std::regex_error&) {
        return false;
    }
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
std::int64_t statusKilobytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon keeps a name from matching a longer one that starts the same way. atoll skips
        // the blanks before the number and stops at the "kB" after it.
        if (line.rfind(name + ":", 0) == 0) return std::atoll(line.c_str() + name.size() + 1);
    }
    return -1;
}

// Starts the peak (VmHWM) again from the present resident size.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double secondsOf(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// curl fetching `url` into `out`, timed from start to exit; a negative time when it failed.
double curlSeconds(const std::string& url, const std::string& connectTo, const std::filesystem::path& out) {
    const auto start = Clock::now();
    // The clock starts before the fork, so curl's process start is part of its time.
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("curl", "curl", "--silent", "--fail", "--cacert", zelvio::build::kDevCaFile, "--connect-to",
               connectTo.c_str(), "--output", out.c_str(), url.c_str(), static_cast<char*>(nullptr));
        // Reached only when curl could not be started. _exit leaves the child without running the
        // parent's exit handlers or flushing its copied output buffers, and 127 makes the parent
        // see a failure.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = secondsOf(Clock::now() - start);
    // A curl killed by a signal has no exit code, so WIFEXITED is tested first.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

// Needs at least one value, which parse ensures by keeping runs at 1 or more. The middle index is
// size / 2: the second of three sorted values, and the larger one of two.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: zelvio-bench-update-download [--benchmark_filter=REGEX] [--size-mb N] [--runs N]\n");
        return 2;
    }
    if (!selected(options->filter)) return 0;

    // The default of 200 becomes 209715200 bytes, the size the server is told to generate and the
    // one curl's file is checked against.
    const std::int64_t size = options->sizeMegabytes * 1048576;
    zelvio::testing::TempDir scratch;
    zelvio::testing::DevServer server(0, scratch.path() / "server", {"--package-size", std::to_string(size)});
    if (server.port() == 0) {
        std::fprintf(stderr, "the dev server did not start: %s\n", server.firstLine().c_str());
        return 1;
    }
    // The empty host and port before the address match any host and port, so curl connects to the
    // loopback server while the URL, and the name TLS checks, stay as they are. The service gets
    // the same mapping, so both sides talk to the same server.
    const std::string connectTo = "::127.0.0.1:" + std::to_string(server.port());
    zelvio::ServiceConfig config = zelvio::ServiceConfig::fromBuild();
    config.connectTo = {connectTo};
    const std::filesystem::path updates = scratch.path() / "updates";
    zelvio::ZelvioUpdateService service(config, updates);
    const zelvio::ZelvioRelease release = service.check(zelvio::build::kVersion, zelvio::build::kBuildNumber).release;
    const std::filesystem::path curlOut = scratch.path() / "curl.out";

    std::vector<double> curlTimes;
    std::vector<double> ourTimes;
    std::int64_t peakGrowthKb = 0;
    for (int run = 0; run < options->runs; ++run) {
        const double curl = curlSeconds(release.downloadUrl, connectTo, curlOut);
        // The size is looked at only after curl succeeded, since its output file may not exist
        // otherwise. Comparing it keeps a short or different body from being timed as the whole
        // package.
        if (curl < 0 || std::filesystem::file_size(curlOut) != static_cast<std::uintmax_t>(size)) {
            std::fprintf(stderr, "curl could not fetch %s\n", release.downloadUrl.c_str());
            return 1;
        }
        curlTimes.push_back(curl);
        std::filesystem::remove(curlOut);

        // Removes what the previous run left, so that no run starts with an earlier package in
        // place.
        std::filesystem::remove_all(updates);
        // Read before the download starts, as the level the peak is compared with. If VmHWM
        // reaches 45120 kB from a start of 40000 kB, the growth is 5120 kB, printed as 5.0 MB.
        const std::int64_t before = statusKilobytes("VmRSS");
        // The peak only rises by itself, so without this a run would report the highest level the
        // process had reached at any time before.
        resetPeak();
        const auto start = Clock::now();
        (void)service.downloadRelease(release, [](std::int64_t, std::int64_t) {});
        ourTimes.push_back(secondsOf(Clock::now() - start));
        // Keeps the worst run, while the times are reduced to their median.
        peakGrowthKb = std::max(peakGrowthKb, statusKilobytes("VmHWM") - before);
    }

    const double megabytes = static_cast<double>(size) / 1048576.0;
    const double curlRate = megabytes / median(curlTimes);
    const double ourRate = megabytes / median(ourTimes);
    const double growthMb = static_cast<double>(peakGrowthKb) / 1024.0;
    std::printf("UpdateDownload: %.0f MB package, median of %d runs each, verification included\n", megabytes,
                options->runs);
    std::printf("  curl                 %8.1f MB/s\n", curlRate);
    // 1 / 1.2 is about 0.83, meaning the download may take up to 1.2 times as long as curl. Rates
    // of 450 and 500 MB/s give 0.90, which meets it. The goals are only printed; the exit code
    // does not depend on them.
    std::printf("  downloadRelease      %8.1f MB/s   (%.2f of curl's; goal at least %.2f)\n", ourRate,
                ourRate / curlRate, 1 / 1.2);
    std::printf("  peak RSS growth      %8.1f MB     (goal under 16 MB)\n", growthMb);
    return 0;
}
