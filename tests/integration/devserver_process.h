#pragma once
// zelvio-devserver (ZELVIO_DEVSERVER, the path the test target is given) started for a test suite on a free
// port, or on a given one, and clients that reach its hosts on loopback trusting only the build's dev CA.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include <httplib.h>

#include "build_config.h"

namespace zelvio::testing {

class DevServer {
public:
    explicit DevServer(int port = 0) {
        const std::string portText = std::to_string(port);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            execl(ZELVIO_DEVSERVER, ZELVIO_DEVSERVER, "--port", portText.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        output_ = out[0];
        if (pid_ > 0) port_ = readPort();
    }
    ~DevServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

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
        std::string text;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto newline = text.find('\n');
            if (newline != std::string::npos) {
                firstLine_ = text.substr(0, newline);
                if (text.rfind(ready, 0) != 0) return 0;
                return std::stoi(text.substr(ready.size(), newline - ready.size()));
            }
            pollfd waiting{output_, POLLIN, 0};
            if (poll(&waiting, 1, 200) <= 0) continue;
            char buffer[256];
            const auto count = read(output_, buffer, sizeof buffer);
            if (count <= 0) return 0;
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return 0;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    int port_ = 0;
    std::string firstLine_;
};

}  // namespace zelvio::testing
