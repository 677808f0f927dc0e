#pragma once
// An httplib TLS server on a free loopback port, serving on a thread of its own from start() until stop().

#include <httplib.h>

#include <stdexcept>
#include <thread>

#include "support/test_tls.h"

namespace zelvio::testing {

class LoopbackTlsServer {
public:
    explicit LoopbackTlsServer(const TlsIdentity& identity) : server_(identity.certificate.get(), identity.key.get()) {
        if (!server_.is_valid()) throw std::runtime_error("TLS server set-up failed");
    }
    LoopbackTlsServer(const LoopbackTlsServer&) = delete;
    LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;
    ~LoopbackTlsServer() { stop(); }

    // Where the routes and settings go, before start().
    httplib::SSLServer& http() { return server_; }

    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("no free port");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the accept loop runs would be lost, and the join would hang.
        while (!server_.is_running()) std::this_thread::yield();
    }

    // Owners whose handlers use their other members call this first in their destructor, before those members go.
    void stop() {
        if (!thread_.joinable()) return;
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }

private:
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace zelvio::testing
