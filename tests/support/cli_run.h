#pragma once
// A shell command run to its end with its standard output and error caught, for tests of zelvio-cli.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zelvio::testing {

struct CliRun {
    int exitCode;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The output goes through files in `scratch`, so a long output never blocks on a pipe.
inline CliRun runShell(const std::string& command, const std::filesystem::path& scratch) {
    const auto out = scratch / "stdout";
    const auto err = scratch / "stderr";
    const int status = std::system((command + " >" + out.string() + " 2>" + err.string()).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

}  // namespace zelvio::testing
