// Two profiles, each with its own HOME, keyring and vault, link through the dev server's relay with zelvio-cli:
// accounts, logins, sign-in keys and backup credentials arrive and merge with what the receiving profile held; a
// wrong PIN changes nothing and the same circle then works with the right one; a declined confirmation leaves the
// envelope at the relay; an interrupted `link show` deletes its envelope; and the receiving profile signs in at the
// demo website with the key it was given.

#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "build_config.h"
#include "devserver_suite.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::json;

const std::string kPostrix = std::string("postrix.") + zelvio::build::kServiceDomain;

struct CliRun {
    int exitCode;
    std::string out;  // stdout and stderr
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One profile: its data directory, and for all but the test's own session a session directory that keeps its
// keyring between commands.
class Profile {
public:
    Profile(const zelvio::testing::TempDir& dir, std::string name, bool ownSession, int port)
        : dir_(dir.path() / name), ownSession_(ownSession), port_(port) {
        std::filesystem::create_directories(dir_ / "session");
    }

    // Runs `words` (already quoted) in this profile with `input` on standard input.
    CliRun run(const std::string& program, const std::string& words, const std::string& input = "") const {
        const auto in = dir_ / "stdin";
        const auto out = dir_ / "stdout";
        std::ofstream(in, std::ios::binary) << input;
        const std::string command =
            prefix() + program + " " + words + " <" + in.string() + " >" + out.string() + " 2>&1";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out)};
    }
    CliRun cli(const std::string& words, const std::string& input = "") const {
        return run(ZELVIO_CLI, globalOptions() + " " + words, input);
    }
    // The command line of zelvio-cli in this profile, for a process the test drives itself.
    std::string cliCommand(const std::string& words) const {
        return prefix() + "exec " + std::string(ZELVIO_CLI) + " " + globalOptions() + " " + words;
    }

private:
    std::string globalOptions() const {
        return "--data-dir " + quoted((dir_ / "data").string()) + " --connect-to ::127.0.0.1:" + std::to_string(port_);
    }
    std::string prefix() const {
        if (ownSession_) return "";
        return "env -u ZELVIO_IN_TEST_SESSION ZELVIO_SESSION_DIR=" + quoted((dir_ / "session").string()) + " " +
               ZELVIO_TEST_SESSION + " ";
    }

    std::filesystem::path dir_;
    bool ownSession_;
    int port_;
};

// `link show --json` running in the background until stopped.
class LinkShow {
public:
    explicit LinkShow(const std::string& command) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
    }
    ~LinkShow() {
        if (pid_ > 0) stop(SIGKILL);
        if (out_ >= 0) close(out_);
    }
    LinkShow(const LinkShow&) = delete;
    LinkShow& operator=(const LinkShow&) = delete;

    // The first line, or empty after 30 s.
    Json firstCircle() {
        std::string line;
        char c = 0;
        pollfd ready{out_, POLLIN, 0};
        while (poll(&ready, 1, 30'000) == 1 && read(out_, &c, 1) == 1 && c != '\n') line += c;
        return Json::parse(line, nullptr, false);
    }
    // The wait status after `signal`.
    int stop(int signal) {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

class DeviceLinkCliTest : public zelvio::testing::DevServerSuite {
protected:
    static Json postJson(const std::string& path) {
        const auto answer = server_->client(kPostrix)->Post(path, "{}", "application/json");
        EXPECT_TRUE(answer && answer->status == 200) << (answer ? answer->body : "no answer");
        return answer ? Json::parse(answer->body, nullptr, false) : Json();
    }

    // Approves a new sign-in channel of the demo website from `profile`; the CLI's output.
    static CliRun approveSignIn(const Profile& profile) {
        const std::string link = postJson("/api/demo/channel").value("link", "");
        const CliRun context = profile.cli("signin context --json " + quoted(link));
        EXPECT_EQ(context.exitCode, 0) << context.out;
        const std::string match = Json::parse(context.out, nullptr, false).value("matchCode", "");
        return profile.cli("signin approve " + quoted(link) + " --match " + match);
    }

    static std::vector<std::string> accountIds(const Profile& profile) {
        const CliRun list = profile.cli("accounts list --json");
        EXPECT_EQ(list.exitCode, 0) << list.out;
        std::vector<std::string> ids;
        for (const Json& account : Json::parse(list.out, nullptr, false)) ids.push_back(account.value("id", ""));
        return ids;
    }
};

TEST_F(DeviceLinkCliTest, TwoProfilesLinkThroughTheRelay) {
    const zelvio::testing::TempDir dir;
    const Profile shower(dir, "shower", true, server_->port());
    const Profile scanner(dir, "scanner", false, server_->port());

    // The showing profile: a demo account that has signed in once (the site now knows its key), a typed-in account,
    // a login and backup credentials.
    const std::string enrollLink = postJson("/api/demo/enroll").value("link", "");
    ASSERT_EQ(shower.cli("enroll " + quoted(enrollLink)).exitCode, 0);
    const CliRun firstSignIn = approveSignIn(shower);
    ASSERT_EQ(firstSignIn.exitCode, 0) << firstSignIn.out;
    ASSERT_EQ(shower.cli("accounts add --issuer Ledgerly --label ann --secret -", "GEZDGNBVGY3TQOJQ\n").exitCode, 0);
    ASSERT_EQ(shower.cli("logins add --title Mail --username ann --url https://mail.vesk.test", "pw-1\n").exitCode, 0);
    ASSERT_EQ(shower.run(ZELVIO_BACKUP_CREDENTIALS_TOOL, "write shower-vault-id", "shower-token\n").exitCode, 0);
    const std::vector<std::string> showerIds = accountIds(shower);
    ASSERT_EQ(showerIds.size(), 2U);

    // The scanning profile holds the typed-in account under another id and spelling, and one of its own.
    ASSERT_EQ(scanner.cli("accounts add --issuer Ledgerly --label ANN --secret -", "JBSWY3DPEHPK3PXP\n").exitCode, 0);
    ASSERT_EQ(scanner.cli("accounts add --issuer Other --label bob --secret -", "JBSWY3DPEHPK3PXP\n").exitCode, 0);
    const std::vector<std::string> scannerIds = accountIds(scanner);
    ASSERT_EQ(scannerIds.size(), 2U);
    EXPECT_EQ(scanner.run(ZELVIO_BACKUP_CREDENTIALS_TOOL, "read").out, "");

    LinkShow show(shower.cliCommand("link show --json"));
    const Json circle = show.firstCircle();
    ASSERT_TRUE(circle.is_object()) << circle;
    const std::string pin = circle.value("pin", "");
    const std::string hex = circle.value("payload", "");
    ASSERT_EQ(pin.size(), 6U);
    ASSERT_EQ(hex.size(), 154U);
    EXPECT_TRUE(circle.at("circle").is_null());

    const std::string wrongPin = pin == "000000" ? "000001" : "000000";
    CliRun wrong = scanner.cli("link import " + hex + " --yes", wrongPin + "\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.out, "FormatException: Wrong PIN or damaged device-link data\n");
    CliRun declined = scanner.cli("link import " + hex, pin + "\n");
    EXPECT_EQ(declined.exitCode, 1) << declined.out;
    EXPECT_EQ(accountIds(scanner), scannerIds) << "nothing changed";

    // The envelope is still parked: the same circle links with the right PIN.
    const CliRun linked = scanner.cli("link import " + hex + " --yes", pin + "\n");
    ASSERT_EQ(linked.exitCode, 0) << linked.out;
    EXPECT_EQ(linked.out, "Linked 2 accounts, 1 passwords, 1 sign-in keys.\n");
    // The typed-in account replaced its differently spelled twin; the scanner's own one stayed in front.
    EXPECT_EQ(accountIds(scanner), (std::vector<std::string>{scannerIds[1], showerIds[0], showerIds[1]}));
    EXPECT_EQ(scanner.cli("logins list --json").out, shower.cli("logins list --json").out);
    EXPECT_EQ(scanner.run(ZELVIO_BACKUP_CREDENTIALS_TOOL, "read").out, "shower-vault-id shower-token\n");
    const CliRun again = scanner.cli("link import " + hex + " --yes", pin + "\n");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.out.find("No device link under this transfer id and token"), std::string::npos) << again.out;
    const int shown = show.stop(SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(shown) && WTERMSIG(shown) == SIGTERM) << shown;

    // The copied key signs in where the showing profile signed in before.
    const CliRun signIn = approveSignIn(scanner);
    EXPECT_EQ(signIn.exitCode, 0) << signIn.out;
    EXPECT_EQ(signIn.out, "Sign-in approved\n");
}

TEST_F(DeviceLinkCliTest, AnInterruptedShowDeletesItsEnvelope) {
    const zelvio::testing::TempDir dir;
    const Profile shower(dir, "shower", true, server_->port());
    const Profile scanner(dir, "scanner", false, server_->port());
    ASSERT_EQ(shower.cli("accounts add --issuer Ledgerly --label ann --secret -", "GEZDGNBVGY3TQOJQ\n").exitCode, 0);

    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        LinkShow show(shower.cliCommand("link show --json --circle " + quoted((dir.path() / "circle.png").string())));
        const Json circle = show.firstCircle();
        ASSERT_TRUE(circle.is_object()) << circle;
        EXPECT_EQ(circle.value("circle", ""), (dir.path() / "circle.png").string());
        const int status = show.stop(signal);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;

        // The circle in the picture names an envelope the relay no longer has.
        const CliRun gone =
            scanner.cli("link import " + quoted((dir.path() / "circle.png").string()), circle.value("pin", "") + "\n");
        EXPECT_EQ(gone.exitCode, 1);
        EXPECT_NE(gone.out.find("No device link under this transfer id and token"), std::string::npos) << gone.out;
    }
}

}  // namespace
