#pragma once
// The phone's side of a website's sign-in channel: load what the browser asked for, then approve with the
// chosen match code, the account's TOTP code and the pair's Ed25519 signature, or reject. Blocking; the
// screens run it on a worker.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/auth_account.h"
#include "core/json.h"
#include "platform/http_client.h"
#include "platform/service_config.h"
#include "scan_login/relying_party_directory.h"
#include "scan_login/scan_login_context.h"
#include "scan_login/scan_login_key_store.h"
#include "scan_login/scan_login_payload.h"
#include "scan_login/trusted_relying_party.h"

namespace zelvio {

// The user's message for a channel answer outside 2xx, from its "error" code or its status.
std::string signInHttpError(int status, std::string_view body);

// What the approval screen needs of a sign-in channel; the screenshots stand a canned one in.
class ScanLoginService {
public:
    virtual ~ScanLoginService() = default;
    virtual ScanLoginContext loadContext(const ScanLoginPayload& payload) = 0;
    virtual void approve(const ScanLoginPayload& payload, const ScanLoginContext& context, const AuthAccount& account,
                         std::string_view chosenMatchCode) = 0;
    virtual void reject(const ScanLoginPayload& payload) = 0;
    // Ends a running request at once from any thread; later calls fail. For a page closed mid-request.
    virtual void close() = 0;
};

class ScanLoginClient : public ScanLoginService {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `parties` is the process's table; a packet naming an id it lacks refreshes the directory once.
    ScanLoginClient(
        const ServiceConfig& config, TrustedRelyingParties& parties, ScanLoginKeyStore& keys,
        Clock clock = [] { return std::chrono::system_clock::now(); });

    // Format errors carry the user's messages; a non-2xx answer raises ScanLoginException; network failures and
    // time-outs surface as NetworkError and TimeoutError. No request outlives the packet: one cut short by its
    // expiry raises the expiry's FormatError.
    ScanLoginContext loadContext(const ScanLoginPayload& payload) override;
    void approve(const ScanLoginPayload& payload, const ScanLoginContext& context, const AuthAccount& account,
                 std::string_view chosenMatchCode) override;
    void reject(const ScanLoginPayload& payload) override;
    void close() override;

private:
    std::chrono::milliseconds timeLeft(const ScanLoginPayload& payload) const;
    TrustedRelyingParty requireTrustedRelyingParty(const ScanLoginPayload& payload);
    Json sendJson(const ScanLoginPayload& payload, std::string_view method, const std::string& url, const Json* body);

    ServiceConfig config_;
    TrustedRelyingParties& parties_;
    ScanLoginKeyStore& keys_;
    Clock clock_;
    HttpClient http_;
};

// A client whose sign-in keys live in `store`, holding the store and the table for as long as it lives.
std::shared_ptr<ScanLoginClient> openScanLoginClient(
    const ServiceConfig& config, std::shared_ptr<SecureStore> store, std::shared_ptr<TrustedRelyingParties> parties,
    ScanLoginClient::Clock clock = [] { return std::chrono::system_clock::now(); });

}  // namespace zelvio
