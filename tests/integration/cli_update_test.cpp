// zelvio-cli update against the dev server's release: check in both forms, and a download that shows its progress
// line on a terminal only.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "build_config.h"
#include "devserver_suite.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::json;
using zelvio::testing::CliRun;

// Runs the CLI's update command in a shell against the dev server and checks exit codes, output
// and the downloaded file. command() builds the command line and run() executes it; they are
// separate so that a test can wrap the line in another program first. Each test gets a fresh dir_,
// which holds both the captured output and the CLI's data directory, so downloads are kept from
// one run to the next only within a test.
class CliUpdateTest : public zelvio::testing::DevServerSuite {
protected:
    std::string command(const std::string& arguments) const {
        return std::string(ZELVIO_CLI) + " --data-dir " + (dir_.path() / "data").string() +
               " --connect-to ::127.0.0.1:" + std::to_string(server_->port()) + " " + arguments;
    }
    CliRun run(const std::string& shellCommand) const { return zelvio::testing::runShell(shellCommand, dir_.path()); }

    zelvio::testing::TempDir dir_;
};

TEST_F(CliUpdateTest, ChecksWithTheInstalledVersionGiven) {
    const std::string thisVersion = zelvio::build::kVersion;
    // With build 0 the version decides: 0.0.9 is offered the release, this version is not. With
    // another build number the version no longer counts: 9.0.0 is offered the release at build 1
    // but not at build 5.
    const struct {
        std::string options;
        bool available;
    } cases[] = {
        {"", true},  // this build, one build behind the published one
        {"--installed " + thisVersion + " --build 0", false},
        {"--installed 0.0.9 --build 0", true},
        {"--installed 9.0.0 --build 1", true},
        {"--installed 9.0.0 --build 5", false},
    };
    for (const auto& c : cases) {
        const CliRun check = run(command("update check --json " + c.options));
        ASSERT_EQ(check.exitCode, 0) << c.options << check.err;
        const Json document = Json::parse(check.out);
        EXPECT_EQ(document.at("updateAvailable"), c.available) << c.options;
        const Json& release = document.at("release");
        EXPECT_EQ(release.at("version"), zelvio::build::kVersion);
        EXPECT_EQ(release.at("downloadUrl"), std::string("https://") + zelvio::build::kAuthHost + "/downloads/" +
                                                 release.at("file").get<std::string>());
    }
    const CliRun plain = run(command("update check --installed " + thisVersion + " --build 1"));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("\nUpdate available: yes\n"), std::string::npos) << plain.out;
    // An option value that does not parse is a usage error, 2; a version the check cannot use
    // fails the command with 1.
    EXPECT_EQ(run(command("update check --build x")).exitCode, 2);
    EXPECT_EQ(run(command("update check --installed dev --build 0")).exitCode, 1);
}

TEST_F(CliUpdateTest, DownloadsQuietlyUnlessOnATerminal) {
    const CliRun quiet = run(command("update download --json"));
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    const std::filesystem::path path = Json::parse(quiet.out).at("path").get<std::string>();
    EXPECT_EQ(path.parent_path(), dir_.path() / "data" / "updates");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));

    // A fresh directory, so the download really runs; script(1) gives it a terminal for both streams.
    std::filesystem::remove_all(dir_.path() / "data");
    // The command sits inside single quotes, so it must not contain one itself; -e passes its exit
    // code through script.
    const CliRun terminal = run("script -qec '" + command("update download") + "' /dev/null");
    ASSERT_EQ(terminal.exitCode, 0) << terminal.out;
    EXPECT_NE(terminal.out.find('\r'), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find("1.0 MB / 1.0 MB  100%"), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find("MB/s"), std::string::npos) << terminal.out;
    // The first run's path still holds, since the same file is downloaded into the same data
    // directory.
    EXPECT_NE(terminal.out.find(path.string()), std::string::npos) << terminal.out;
}

}  // namespace
