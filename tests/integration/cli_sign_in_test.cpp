// zelvio-cli signin context against the dev server's demo website: what the browser that opened the channel
// wrote reaches the terminal escaped, and --json as it was sent.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "build_config.h"
#include "devserver_suite.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::json;

const std::string kPostrix = std::string("postrix.") + zelvio::build::kServiceDomain;

struct CliRun {
    int exitCode;
    std::string out;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CliSignInTest : public zelvio::testing::DevServerSuite {
protected:
    // A sign-in link of a new channel at the demo website, opened by a browser that calls itself `userAgent`.
    static std::string openChannel(const std::string& userAgent) {
        const auto answer =
            server_->client(kPostrix)->Post("/api/demo/channel", {{"User-Agent", userAgent}}, "{}", "application/json");
        EXPECT_TRUE(answer);
        if (!answer) return {};
        EXPECT_EQ(answer->status, 200) << answer->body;
        return Json::parse(answer->body).at("link").get<std::string>();
    }

    static CliRun cli(const zelvio::testing::TempDir& dir, const std::string& arguments) {
        const auto out = dir.path() / "stdout";
        const std::string command = std::string(ZELVIO_CLI) + " --data-dir " + (dir.path() / "data").string() +
                                    " --connect-to ::127.0.0.1:" + std::to_string(server_->port()) + " " + arguments +
                                    " >" + out.string() + " 2>&1";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out)};
    }
};

TEST_F(CliSignInTest, TheBrowsersUserAgentReachesTheTerminalEscaped) {
    // An OSC 52 clipboard write, a screen clear and a right-to-left override.
    const std::string userAgent = "Mozilla/5.0 \x1b]52;c;cHduZWQ=\x07\x1b[2J\xE2\x80\xAE(X11)";
    const zelvio::testing::TempDir dir;
    const std::string link = openChannel(userAgent);
    ASSERT_FALSE(link.empty());

    const CliRun text = cli(dir, "signin context '" + link + "'");
    ASSERT_EQ(text.exitCode, 0) << text.out;
    EXPECT_NE(text.out.find("\nBrowser: Mozilla/5.0 \\x1b]52;c;cHduZWQ=\\x07\\x1b[2J\\u202e(X11)\n"), std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find_first_of("\x1b\x07"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("\xE2\x80\xAE"), std::string::npos) << text.out;

    const CliRun json = cli(dir, "signin context --json '" + link + "'");
    ASSERT_EQ(json.exitCode, 0) << json.out;
    EXPECT_EQ(Json::parse(json.out).at("userAgent"), userAgent);
}

}  // namespace
