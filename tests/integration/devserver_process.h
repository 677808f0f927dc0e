#pragma once
// zelvio-devserver (ZELVIO_DEVSERVER, the path the test target is given) started for a test suite on a free
// port, or on a given one, over a data directory of its own, and clients that reach its hosts on loopback trusting
// only the build's dev CA. Its output goes to a file, so a long run never blocks on a full pipe.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "build_config.h"

namespace zelvio::testing {

class DevServer {
public:
    // Over a fresh data directory, removed with the server.
    explicit DevServer(int port = 0) : DevServer(port, {}) {}
    // Over `dataDirectory`, which outlives the server: the next one started on it finds what this one stored.
    // `options` follow the port and data directory on its command line.
    DevServer(int port, std::filesystem::path dataDirectory, std::vector<std::string> options = {}) {
        std::string folder = (std::filesystem::temp_directory_path() / "zelvio-devserver-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) return;
        folder_ = folder;
        dataDirectory_ = dataDirectory.empty() ? folder_ / "data" : std::move(dataDirectory);
        const std::string portText = std::to_string(port);
        const int log = open((folder_ / "server.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (log < 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            std::vector<const char*> argv = {ZELVIO_DEVSERVER, "--port", portText.c_str(), "--data-dir",
                                             dataDirectory_.c_str()};
            for (const auto& option : options) argv.push_back(option.c_str());
            argv.push_back(nullptr);
            execv(ZELVIO_DEVSERVER, const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(log);
        if (pid_ > 0) port_ = readPort();
    }
    ~DevServer() {
        stop(SIGTERM);
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Sends `signal` and waits for the end.
    void stop(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const std::filesystem::path& dataDirectory() const { return dataDirectory_; }
    // Everything it wrote so far, on standard output and error.
    std::string log() const {
        std::ifstream file(folder_ / "server.log", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    int port() const { return port_; }
    // What it said first, on standard output or error: that it listens, or why it cannot.
    const std::string& firstLine() const { return firstLine_; }

    // A client for `host` on this server.
    std::unique_ptr<httplib::SSLClient> client(const std::string& host) const {
        auto client = std::make_unique<httplib::SSLClient>(host, port_);
        client->set_hostname_addr_map({{host, "127.0.0.1"}});
        client->set_ca_cert_path(build::kDevCaFile);
        client->enable_server_certificate_verification(true);
        client->set_connection_timeout(5);
        client->set_read_timeout(10);
        return client;
    }

private:
    // The port from "zelvio-devserver listening on https://127.0.0.1:<port>", or 0 after another first line or
    // 20 s without one.
    int readPort() {
        const std::string ready = "zelvio-devserver listening on https://127.0.0.1:";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Whether it ended is asked before reading, so a last line written before the end is read.
            const bool ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
            const std::string text = log();
            const auto newline = text.find('\n');
            if (newline != std::string::npos) {
                firstLine_ = text.substr(0, newline);
                if (text.rfind(ready, 0) != 0) return 0;
                return std::stoi(text.substr(ready.size(), newline - ready.size()));
            }
            if (ended) {
                pid_ = -1;
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    std::filesystem::path folder_;
    std::filesystem::path dataDirectory_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string firstLine_;
};

}  // namespace zelvio::testing
