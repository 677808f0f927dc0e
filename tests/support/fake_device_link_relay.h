#pragma once
// The device-link relay as the client relies on it, over TLS on a loopback port: PUT parks an envelope under the
// transfer id for the bearer token, GET returns it, DELETE removes it, 404 for an unknown id or another token, an
// "error" string on every refusal, on the backup service's host name.

#include <httplib.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "support/fake_backup_config.h"
#include "support/loopback_tls_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace zelvio::testing {

class FakeDeviceLinkRelay {
public:
    static constexpr const char* kPath = "/api/zelvio/device-links";
    static constexpr const char* kBusy = "The relay is busy";

    explicit FakeDeviceLinkRelay(const TlsIdentity& identity) : server_(identity) {
        // Longer than any test pauses: clients close their connections before the server stops.
        server_.http().set_keep_alive_timeout(60);
        const auto route = [this](auto handler) {
            return [this, handler](const httplib::Request& request, httplib::Response& response) {
                const std::scoped_lock lock(mutex_);
                ++requests_[request.method];
                (this->*handler)(request, response);
            };
        };
        server_.http().Put(kPath, route(&FakeDeviceLinkRelay::park));
        server_.http().Get(kPath, route(&FakeDeviceLinkRelay::fetch));
        server_.http().Delete(kPath, route(&FakeDeviceLinkRelay::remove));
        server_.start();
    }
    FakeDeviceLinkRelay(const FakeDeviceLinkRelay&) = delete;
    FakeDeviceLinkRelay& operator=(const FakeDeviceLinkRelay&) = delete;
    ~FakeDeviceLinkRelay() { server_.stop(); }

    int port() const { return server_.port(); }

    // The transfer ids parked now.
    std::set<std::string> parked() {
        const std::scoped_lock lock(mutex_);
        std::set<std::string> ids;
        for (const auto& [id, envelope] : envelopes_) ids.insert(id);
        return ids;
    }
    // How many requests of `method` arrived.
    int requests(const std::string& method) {
        const std::scoped_lock lock(mutex_);
        return requests_[method];
    }
    // The next `count` uploads are refused with kBusy.
    void refuseUploads(int count) {
        const std::scoped_lock lock(mutex_);
        refusedUploads_ = count;
    }

private:
    using Json = nlohmann::ordered_json;

    struct Envelope {
        std::string token;
        std::string blob;
    };

    static void refuse(httplib::Response& response, int status, const std::string& error) {
        response.status = status;
        response.set_content(Json{{"error", error}}.dump(), "application/json");
    }

    // The envelope the request's id and token reach, or the end (a 404 already answered).
    std::map<std::string, Envelope>::iterator authorised(const httplib::Request& request, httplib::Response& response) {
        const auto found = envelopes_.find(request.get_header_value("X-Zelvio-Transfer-Id"));
        if (found == envelopes_.end() || request.get_header_value("Authorization") != found->second.token) {
            refuse(response, 404, "Device link not found");
            return envelopes_.end();
        }
        return found;
    }

    void park(const httplib::Request& request, httplib::Response& response) {
        if (refusedUploads_ > 0) {
            --refusedUploads_;
            return refuse(response, 503, kBusy);
        }
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("encryptedBlob") || !body["encryptedBlob"].is_string())
            return refuse(response, 400, "Missing encryptedBlob");
        envelopes_[request.get_header_value("X-Zelvio-Transfer-Id")] = {request.get_header_value("Authorization"),
                                                                        body["encryptedBlob"].get<std::string>()};
        response.status = 201;
        response.set_content(Json{{"stored", true}}.dump(), "application/json");
    }

    void fetch(const httplib::Request& request, httplib::Response& response) {
        const auto found = authorised(request, response);
        if (found == envelopes_.end()) return;
        response.status = 200;
        response.set_content(Json{{"encryptedBlob", found->second.blob}}.dump(), "application/json");
    }

    void remove(const httplib::Request& request, httplib::Response& response) {
        const auto found = authorised(request, response);
        if (found == envelopes_.end()) return;
        envelopes_.erase(found);
        response.status = 204;
    }

    LoopbackTlsServer server_;
    std::mutex mutex_;
    std::map<std::string, Envelope> envelopes_;
    std::map<std::string, int> requests_;
    int refusedUploads_ = 0;
};

// The relay trusted through its own CA, as a phone's services reach it.
struct TrustedDeviceLinkRelay {
    TrustedDeviceLinkRelay() { ca.identity().writeCertificate(caFile()); }
    std::filesystem::path caFile() const { return directory.path() / "ca.pem"; }
    ServiceConfig config() const { return fakeBackupConfig(server.port(), caFile()); }

    TempDir directory;
    TestCertificateAuthority ca{"Zelvio Test CA"};
    TlsIdentity identity = ca.issueServer({"auth.vesk.test"});
    FakeDeviceLinkRelay server{identity};
};

}  // namespace zelvio::testing
