#pragma once
// The backup service as the client relies on it, over TLS on a loopback port: one copy per vault id, a revision
// that grows with every upload and rotation, If-Match "*" to create and a quoted revision to change (409
// otherwise), 404 for an unknown id or a token it does not accept, an "error" string on every refusal.

#include <httplib.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_backup_config.h"
#include "support/loopback_tls_server.h"
#include "support/test_tls.h"

namespace zelvio::testing {

class FakeBackupServer {
public:
    static constexpr const char* kPath = "/api/zelvio/backups";

    struct Copy {
        std::string blob;  // Base64, as uploaded
        std::string token;
        std::int64_t revision = 0;
    };
    struct SeenRequest {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;  // the ones the client sets, in arrival order
        std::string body;
    };

    explicit FakeBackupServer(const TlsIdentity& identity) : server_(identity) {
        // Idle connections stay open longer than any test pauses: a reused one that the server drops just then fails
        // in the client (curl's "getpeername() failed"), which slow builds hit with a short keep-alive. Clients close
        // theirs before the server stops.
        server_.http().set_keep_alive_timeout(60);
        const auto route = [this](auto handler) {
            return [this, handler](const httplib::Request& request, httplib::Response& response) {
                const std::scoped_lock lock(mutex_);
                record(request);
                (this->*handler)(request, response);
            };
        };
        server_.http().Get(kPath, route(&FakeBackupServer::download));
        server_.http().Put(kPath, route(&FakeBackupServer::upload));
        server_.http().Delete(kPath, route(&FakeBackupServer::remove));
        server_.http().Post(std::string(kPath) + "/rotate-token", route(&FakeBackupServer::rotate));
        server_.start();
    }
    FakeBackupServer(const FakeBackupServer&) = delete;
    FakeBackupServer& operator=(const FakeBackupServer&) = delete;
    ~FakeBackupServer() { server_.stop(); }

    int port() const { return server_.port(); }

    std::optional<Copy> copy(const std::string& vaultId) {
        const std::scoped_lock lock(mutex_);
        const auto found = copies_.find(vaultId);
        if (found == copies_.end()) return std::nullopt;
        return found->second;
    }
    std::vector<SeenRequest> seen() {
        const std::scoped_lock lock(mutex_);
        return seen_;
    }
    // The next request of any kind gets this answer instead.
    void answerNext(int status, std::string body) {
        const std::scoped_lock lock(mutex_);
        canned_ = {status, std::move(body)};
    }

private:
    using Json = nlohmann::ordered_json;

    void record(const httplib::Request& request) {
        SeenRequest seen{request.method, request.path, {}, request.body};
        for (const char* name : {"Authorization", "X-Zelvio-Vault-Id", "Cache-Control", "If-Match", "Content-Type"}) {
            if (request.has_header(name)) seen.headers.emplace_back(name, request.get_header_value(name));
        }
        seen_.push_back(std::move(seen));
    }

    static void refuse(httplib::Response& response, int status, const std::string& error) {
        response.status = status;
        response.set_content(Json{{"error", error}}.dump(), "application/json");
    }

    static void envelope(httplib::Response& response, const Copy& copy) {
        response.status = 200;
        response.set_content(Json{{"encryptedBlob", copy.blob},
                                  {"revision", copy.revision},
                                  {"createdAt", "2026-03-01T10:00:00Z"},
                                  {"updatedAt", nullptr}}
                                 .dump(),
                             "application/json");
    }

    // The copy the request's id and token reach, or nothing (a 404 already answered).
    Copy* authorised(const httplib::Request& request, httplib::Response& response) {
        const auto found = copies_.find(request.get_header_value("X-Zelvio-Vault-Id"));
        if (found == copies_.end() || request.get_header_value("Authorization") != "Bearer " + found->second.token) {
            refuse(response, 404, "No backup for this vault id and token");
            return nullptr;
        }
        return &found->second;
    }

    // A quoted revision that names the copy's current one; otherwise answers 409 (or 428 without one).
    static bool atRevision(const httplib::Request& request, httplib::Response& response, const Copy& copy) {
        if (!request.has_header("If-Match")) {
            refuse(response, 428, "If-Match required");
            return false;
        }
        if (request.get_header_value("If-Match") != "\"" + std::to_string(copy.revision) + "\"") {
            refuse(response, 409, "Revision mismatch");
            return false;
        }
        return true;
    }

    // The string member `key` of a JSON body, or nothing (a 400 already answered).
    static std::optional<std::string> bodyString(const httplib::Request& request, httplib::Response& response,
                                                 const char* key) {
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains(key) || !body[key].is_string()) {
            refuse(response, 400, std::string("Missing ") + key);
            return std::nullopt;
        }
        return body[key].get<std::string>();
    }

    bool cannedAnswer(httplib::Response& response) {
        if (!canned_) return false;
        response.status = canned_->first;
        response.set_content(canned_->second, "application/json");
        canned_.reset();
        return true;
    }

    void download(const httplib::Request& request, httplib::Response& response) {
        if (cannedAnswer(response)) return;
        if (const Copy* copy = authorised(request, response)) envelope(response, *copy);
    }

    void upload(const httplib::Request& request, httplib::Response& response) {
        if (cannedAnswer(response)) return;
        const std::optional<std::string> blob = bodyString(request, response, "encryptedBlob");
        if (!blob) return;
        const std::string vaultId = request.get_header_value("X-Zelvio-Vault-Id");
        if (request.get_header_value("If-Match") == "*") {
            if (copies_.contains(vaultId)) return refuse(response, 409, "A backup exists already");
            const std::string authorization = request.get_header_value("Authorization");
            if (authorization.rfind("Bearer ", 0) != 0) return refuse(response, 401, "Bearer token required");
            Copy& created = copies_[vaultId];
            created = {*blob, authorization.substr(7), ++revisions_};
            return envelope(response, created);
        }
        Copy* copy = authorised(request, response);
        if (copy == nullptr || !atRevision(request, response, *copy)) return;
        copy->blob = *blob;
        copy->revision = ++revisions_;
        envelope(response, *copy);
    }

    void remove(const httplib::Request& request, httplib::Response& response) {
        if (cannedAnswer(response)) return;
        Copy* copy = authorised(request, response);
        if (copy == nullptr || !atRevision(request, response, *copy)) return;
        copies_.erase(request.get_header_value("X-Zelvio-Vault-Id"));
        response.status = 204;
    }

    void rotate(const httplib::Request& request, httplib::Response& response) {
        if (cannedAnswer(response)) return;
        Copy* copy = authorised(request, response);
        if (copy == nullptr || !atRevision(request, response, *copy)) return;
        const std::optional<std::string> newToken = bodyString(request, response, "newToken");
        if (!newToken) return;
        copy->token = *newToken;
        copy->revision = ++revisions_;
        response.status = 200;
        response.set_content(Json{{"revision", copy->revision}}.dump(), "application/json");
    }

    LoopbackTlsServer server_;
    std::mutex mutex_;
    std::map<std::string, Copy> copies_;
    std::int64_t revisions_ = 0;  // shared by all copies, so a revision is never seen twice
    std::vector<SeenRequest> seen_;
    std::optional<std::pair<int, std::string>> canned_;
};

}  // namespace zelvio::testing
