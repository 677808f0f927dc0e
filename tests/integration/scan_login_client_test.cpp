// The sign-in client and the directory refresh against a real TLS server on loopback: every relying party's
// host reaches it through a connect-to rule, trusted through a throw-away CA, with a directory signed by a
// throw-away Ed25519 key.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "core/auth_account.h"
#include "core/json.h"
#include "core/totp.h"
#include "crypto/ed25519.h"
#include "crypto/random.h"
#include "platform/memory_secure_store.h"
#include "platform/service_config.h"
#include "scan_login/approval_challenge.h"
#include "scan_login/relying_party_directory.h"
#include "scan_login/scan_login_client.h"
#include "scan_login/scan_login_key_store.h"
#include "scan_login/scan_login_payload.h"
#include "scan_login/trusted_relying_party.h"
#include "support/error_message.h"
#include "support/loopback_tls_server.h"
#include "support/ports.h"
#include "support/sample_packets.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace zelvio {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;
using std::chrono::system_clock;
using testing::closedPort;
using testing::formatMessage;
using testing::TempDir;
using testing::TestCertificateAuthority;
using testing::TlsIdentity;

constexpr std::uint32_t kIssued = 1'765'000'000;
const system_clock::time_point kNow{seconds(kIssued + 5)};
constexpr const char* kChannelPath = "/api/auth/scan/channel/";

// Relying party `id`'s sample packet, read at kNow.
ScanLoginPayload payloadFor(std::uint8_t id) {
    return ScanLoginPayload::decode(testing::signInPacketFor(id, kIssued), kNow);
}

AuthAccount account(const std::string& issuer, const std::string& label, std::int64_t digits = 6) {
    return {.id = "a1", .issuer = issuer, .label = label, .secret = "JBSWY3DPEHPK3PXP", .digits = digits};
}

// What the server saw of one request.
struct SeenRequest {
    std::string method;
    std::string host;
    std::string path;
    std::string accept;
    std::string contentType;
    std::string body;
};

struct Answer {
    int status = 200;
    std::string body;
    bool slowly = false;  // one byte every 100 ms
};

// A TLS server on a free loopback port that plays every relying party's sign-in channel and the directory.
class SignInServer {
public:
    explicit SignInServer(const TlsIdentity& identity) : server_(identity) {
        server_.http().set_keep_alive_timeout(1);
        const auto handler = [this](const std::string& action) {
            return [this, action](const httplib::Request& request, httplib::Response& response) {
                Answer answer;
                {
                    const std::scoped_lock lock(mutex_);
                    seen_.push_back({request.method, request.get_header_value("Host"), request.path,
                                     request.get_header_value("Accept"), request.get_header_value("Content-Type"),
                                     request.body});
                    answer = answers_[action];
                }
                response.status = answer.status;
                if (!answer.slowly) {
                    response.set_content(answer.body, "application/json");
                    return;
                }
                response.set_chunked_content_provider("application/json",
                                                      [body = answer.body](size_t offset, httplib::DataSink& sink) {
                                                          if (offset == body.size()) {
                                                              sink.done();
                                                              return true;
                                                          }
                                                          std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                                          return sink.write(body.data() + offset, 1);
                                                      });
            };
        };
        const std::string channel = std::string(kChannelPath) + "[0-9a-f]{32}/";
        server_.http().Get(channel + "context", handler("context"));
        server_.http().Post(channel + "approve", handler("approve"));
        server_.http().Post(channel + "reject", handler("reject"));
        server_.http().Get("/api/zelvio/relying-parties", handler("directory"));
        server_.start();
    }
    SignInServer(const SignInServer&) = delete;
    SignInServer& operator=(const SignInServer&) = delete;
    ~SignInServer() { server_.stop(); }

    int port() const { return server_.port(); }

    // action: "context", "approve", "reject" or "directory".
    void answer(const std::string& action, int status, std::string body) {
        const std::scoped_lock lock(mutex_);
        answers_[action] = {status, std::move(body)};
    }
    // Status 200, the body trickling in.
    void answerSlowly(const std::string& action, std::string body) {
        const std::scoped_lock lock(mutex_);
        answers_[action] = {200, std::move(body), true};
    }
    std::vector<SeenRequest> seen() {
        const std::scoped_lock lock(mutex_);
        return seen_;
    }
    void forget() {
        const std::scoped_lock lock(mutex_);
        seen_.clear();
    }

private:
    testing::LoopbackTlsServer server_;
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<SeenRequest> seen_;
};

std::string pathOf(const ScanLoginPayload& payload, const std::string& action) {
    return std::string(kChannelPath) + payload.channelIdHex() + "/" + action;
}

class ScanLoginClientTest : public ::testing::Test {
protected:
    ScanLoginClientTest() {
        ca_.identity().writeCertificate(caFile());
        server_.emplace(serverIdentity_);
        server_->answer("directory", 404, "");
    }

    std::filesystem::path caFile() const { return directory_.path() / "ca.pem"; }

    ServiceConfig config(std::optional<int> port = std::nullopt) const {
        ServiceConfig config;
        config.serviceDomain = "vesk.test";
        config.authHost = "auth.vesk.test";
        config.directoryPublicKeyHex = toHex(ed25519PublicKey(directorySeed()));
        config.caFile = caFile();
        config.connectTo = {"::127.0.0.1:" + std::to_string(port.value_or(server_->port()))};
        return config;
    }

    ScanLoginClient client(system_clock::time_point now = kNow) {
        return ScanLoginClient(config(), parties_, keys_, [now] { return now; });
    }
    // A client whose clock reads `start` now and runs on from there.
    ScanLoginClient clientRunningFrom(system_clock::time_point start) {
        return ScanLoginClient(config(), parties_, keys_, [start, origin = steady_clock::now()] {
            return start + std::chrono::duration_cast<system_clock::duration>(steady_clock::now() - origin);
        });
    }

    Ed25519SeedView directorySeed() const { return Ed25519SeedView(directorySeed_.data(), kEd25519SeedSize); }

    // The directory as the authentication host publishes it, dated now by the system clock (as sync checks it).
    std::string signedDirectory(const Json& parties) const {
        const std::int64_t issuedAt =
            std::chrono::duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
        std::string message(RelyingPartyDirectory::kSignatureContext);
        message += '\0';
        message += RelyingPartyDirectory::canonicalPayload(issuedAt, parties);
        return dumpJson(Json{{"algorithm", "Ed25519"},
                             {"issuedAt", issuedAt},
                             {"parties", parties},
                             {"signature", toBase64Url(ed25519Sign(directorySeed(), asBytes(message)))}});
    }

    static Json directoryRow(int id, const std::string& name, const std::string& origin) {
        return Json{{"id", id}, {"name", name}, {"origin", origin}, {"accountIssuer", name}};
    }

    // The channel's context for `payload` at `origin`.
    static Json contextFor(const ScanLoginPayload& payload, const std::string& origin) {
        Bytes key(payload.browserPublicKey().begin(), payload.browserPublicKey().end());
        return Json{{"channelId", payload.channelIdHex()},  {"origin", origin},
                    {"browserPublicKey", toBase64Url(key)}, {"expiresAt", payload.expiresAt()},
                    {"matchCode", payload.matchCode()},     {"userAgent", "Mozilla/5.0"}};
    }

    std::vector<SeenRequest> seenAt(const std::string& path) {
        std::vector<SeenRequest> matching;
        for (SeenRequest& request : server_->seen()) {
            if (request.path == path) matching.push_back(std::move(request));
        }
        return matching;
    }

    std::vector<TrustedRelyingParty> rowsAfterBuiltIns() const {
        const std::vector<TrustedRelyingParty> all = parties_.all();
        return {all.begin() + 7, all.end()};
    }

    TempDir directory_;
    TestCertificateAuthority ca_{"Zelvio Test CA"};
    TlsIdentity serverIdentity_ = ca_.issueServer({"vesk.test", "*.vesk.test"}, {"127.0.0.1"});
    SecretBytes directorySeed_ = randomSecret(kEd25519SeedSize);
    TrustedRelyingParties parties_{"vesk.test", "auth.vesk.test"};
    InMemorySecureStore secure_;
    OsScanLoginKeyStore keys_{secure_};
    std::optional<SignInServer> server_;
};

TEST_F(ScanLoginClientTest, LoadsTheContextFromThePartysChannel) {
    const ScanLoginPayload payload = payloadFor(2);
    server_->answer("context", 200, dumpJson(contextFor(payload, "https://postrix.vesk.test:443")));

    const ScanLoginContext context = client().loadContext(payload);

    EXPECT_EQ(context.relyingParty, parties_.require(2));
    EXPECT_EQ(context.origin, "https://postrix.vesk.test:443");
    EXPECT_EQ(context.userAgent, "Mozilla/5.0");
    EXPECT_EQ(context.matchCode, payload.matchCode());
    EXPECT_EQ(context.matchChoices, ScanLoginPayload::buildMatchCodeChoices(payload.matchCode(), payload.channelId()));
    const std::vector<SeenRequest> seen = server_->seen();
    ASSERT_EQ(seen.size(), 1U) << "no directory refresh for a known party";
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].host, "postrix.vesk.test");
    EXPECT_EQ(seen[0].path, pathOf(payload, "context"));
    EXPECT_EQ(seen[0].accept, "application/json");
    EXPECT_EQ(seen[0].contentType, "");
    EXPECT_EQ(seen[0].body, "");
}

TEST_F(ScanLoginClientTest, ApprovalPostsTheSignedCodeAndReusesThePairsKey) {
    const ScanLoginPayload payload = payloadFor(2);
    server_->answer("context", 200, dumpJson(contextFor(payload, "https://postrix.vesk.test")));
    server_->answer("approve", 200, R"({"status":"approved"})");
    ScanLoginClient signIn = client();
    const ScanLoginContext context = signIn.loadContext(payload);
    const AuthAccount ann = account("Postrix", "ann@example.com");

    signIn.approve(payload, context, ann, payload.matchCode());
    signIn.approve(payload, context, ann, payload.matchCode());

    const std::vector<SeenRequest> approvals = seenAt(pathOf(payload, "approve"));
    ASSERT_EQ(approvals.size(), 2U);
    const std::optional<SecretBytes> seed = keys_.readSeed(2, "ann@example.com");
    ASSERT_TRUE(seed.has_value()) << "the first approval stores the pair's key";
    const Ed25519PublicKey publicKey = ed25519PublicKey(Ed25519SeedView(seed->data(), kEd25519SeedSize));
    const std::string totp = Totp::generate(ann, kNow);
    const std::int64_t counter = (kIssued + 5) / 30;
    for (const SeenRequest& approval : approvals) {
        EXPECT_EQ(approval.method, "POST");
        EXPECT_EQ(approval.host, "postrix.vesk.test");
        EXPECT_EQ(approval.accept, "application/json");
        EXPECT_EQ(approval.contentType, "application/json");
        const Json body = parseJsonDocument(approval.body);
        std::vector<std::string> keys;
        for (const auto& item : body.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"protocol", "accountLabel", "totp", "totpCounter", "matchCode",
                                                  "credentialPublicKey", "signature"}));
        EXPECT_EQ(body["protocol"], "ZLSI/1");
        EXPECT_EQ(body["accountLabel"], "ann@example.com");
        EXPECT_EQ(body["totp"], totp);
        EXPECT_EQ(body["totpCounter"], counter);
        EXPECT_EQ(body["matchCode"], payload.matchCode());
        // Unpadded base64url: the strict reader refuses "=".
        const Bytes credentialKey = fromUnpaddedBase64Url(body["credentialPublicKey"].get<std::string>());
        EXPECT_EQ(credentialKey, Bytes(publicKey.begin(), publicKey.end())) << "the same key both times";
        const Bytes signature = fromUnpaddedBase64Url(body["signature"].get<std::string>());
        ASSERT_EQ(signature.size(), kEd25519SignatureSize);
        const SecretBytes challenge =
            buildApprovalChallenge(payload, "https://postrix.vesk.test", "ann@example.com", totp, counter);
        EXPECT_TRUE(ed25519Verify(
            publicKey, challenge,
            std::span<const std::uint8_t, kEd25519SignatureSize>(signature.data(), kEd25519SignatureSize)));
    }
    EXPECT_EQ(secure_.readAll().size(), 1U);
}

TEST_F(ScanLoginClientTest, LabelsDifferingOnlyBySpacesGetKeysOfTheirOwn) {
    const ScanLoginPayload payload = payloadFor(2);
    server_->answer("context", 200, dumpJson(contextFor(payload, "https://postrix.vesk.test")));
    server_->answer("approve", 200, "{}");
    ScanLoginClient signIn = client();
    const ScanLoginContext context = signIn.loadContext(payload);

    signIn.approve(payload, context, account("Postrix", "ann"), payload.matchCode());
    signIn.approve(payload, context, account("Postrix", "  ann "), payload.matchCode());

    const std::vector<SeenRequest> approvals = seenAt(pathOf(payload, "approve"));
    ASSERT_EQ(approvals.size(), 2U);
    const Json first = parseJsonDocument(approvals[0].body);
    const Json second = parseJsonDocument(approvals[1].body);
    EXPECT_EQ(second["accountLabel"], "  ann ") << "the label is sent as stored";
    EXPECT_NE(first["credentialPublicKey"], second["credentialPublicKey"]);
    EXPECT_TRUE(keys_.readSeed(2, "ann").has_value());
    EXPECT_TRUE(keys_.readSeed(2, "  ann ").has_value());
}

TEST_F(ScanLoginClientTest, RejectPostsAnEmptyObject) {
    const ScanLoginPayload payload = payloadFor(5);
    server_->answer("reject", 200, "{}");
    client().reject(payload);
    const std::vector<SeenRequest> seen = server_->seen();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].host, "codekeep.vesk.test");
    EXPECT_EQ(seen[0].path, pathOf(payload, "reject"));
    EXPECT_EQ(seen[0].accept, "application/json");
    EXPECT_EQ(seen[0].contentType, "application/json");
    EXPECT_EQ(seen[0].body, "{}");
}

TEST_F(ScanLoginClientTest, ChannelAnswersBecomeTheUsersMessages) {
    struct Case {
        int status;
        std::string body;
        std::string kind;  // "sign-in" (ScanLoginException), "format" or "none"
        std::string message;
    };
    const std::vector<Case> cases = {
        {404, "", "sign-in", "This sign-in code expired. Open the app again for a new circle."},
        {500, R"({"error":"match_code_mismatch"})", "sign-in",
         "That code does not match the website. Scan a new circle."},
        {403, R"({"error":"unknown_account"})", "sign-in", "Sign-in was rejected. Scan a new circle and try again."},
        {302, "", "sign-in", "Sign-in was rejected. Scan a new circle and try again."},
        {200, R"([{"ok":true}])", "format", "Malformed sign-in service response"},
        {201, R"("ok")", "format", "Malformed sign-in service response"},
        {200, R"({"ok":true})", "none", ""},
        {299, "{}", "none", ""},
    };
    const ScanLoginPayload payload = payloadFor(2);
    ScanLoginClient signIn = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        server_->answer("reject", c.status, c.body);
        std::string kind = "none";
        std::string message;
        try {
            signIn.reject(payload);
        } catch (const ScanLoginException& error) {
            kind = "sign-in";
            message = error.message();
        } catch (const FormatError& error) {
            kind = "format";
            message = error.message();
        }
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(message, c.message);
    }
    // A 2xx answer that is no JSON raises the JSON reader's own error.
    server_->answer("reject", 200, "approved");
    EXPECT_THROW(signIn.reject(payload), FormatError);
}

TEST_F(ScanLoginClientTest, ApprovalChecksLocallyBeforeAnyRequest) {
    const ScanLoginPayload payload = payloadFor(2);
    server_->answer("context", 200, dumpJson(contextFor(payload, "https://postrix.vesk.test")));
    server_->answer("approve", 200, "{}");
    ScanLoginClient signIn = client();
    const ScanLoginContext context = signIn.loadContext(payload);
    const std::string code = payload.matchCode();
    const std::string otherCode = code == "00" ? "01" : "00";
    const AuthAccount ann = account("Postrix", "ann");

    struct Case {
        const char* what;
        std::function<void(ScanLoginContext&)> change;
        AuthAccount account;
        std::string chosen;
        std::string message;
    };
    const std::string stale = "Approval context is no longer valid";
    const std::vector<Case> cases = {
        {"a code not among the choices", [&](ScanLoginContext& c) { std::erase(c.matchChoices, code); }, ann, code,
         stale},
        {"a code other than the packet's", [](ScanLoginContext&) {}, ann, otherCode, stale},
        {"the context of another party", [&](ScanLoginContext& c) { c.relyingParty = parties_.require(5); }, ann, code,
         stale},
        {"the context of another origin", [](ScanLoginContext& c) { c.origin = "https://codekeep.vesk.test"; }, ann,
         code, stale},
        {"another match code in the context", [&](ScanLoginContext& c) { c.matchCode = otherCode; }, ann, code, stale},
        {"an account of another issuer", [](ScanLoginContext&) {}, account("Codekeep", "ann"), code,
         "Approval requires an enrolled Postrix account"},
        {"an account with a blank label", [](ScanLoginContext&) {}, account("Postrix", " "), code,
         "Approval requires an enrolled Postrix account"},
        {"an account with 7-digit codes", [](ScanLoginContext&) {}, account("Postrix", "ann", 7), code,
         "Invalid enrolled-factor approval"},
    };
    server_->forget();
    for (const Case& c : cases) {
        ScanLoginContext changed = context;
        c.change(changed);
        EXPECT_EQ(formatMessage([&] { signIn.approve(payload, changed, c.account, c.chosen); }), c.message) << c.what;
    }
    EXPECT_TRUE(server_->seen().empty());
    // A refused approval leaves no sign-in key behind.
    EXPECT_FALSE(keys_.readSeed(2, "ann").has_value());
}

TEST_F(ScanLoginClientTest, AnExpiredPacketMakesNoRequest) {
    const ScanLoginPayload payload = payloadFor(2);
    server_->answer("context", 200, dumpJson(contextFor(payload, "https://postrix.vesk.test")));
    const ScanLoginContext context = client().loadContext(payload);
    server_->forget();

    ScanLoginClient late = client(system_clock::time_point(seconds(payload.expiresAt())));
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"loadContext", [&] { (void)late.loadContext(payload); }},
        {"approve", [&] { late.approve(payload, context, account("Postrix", "ann"), payload.matchCode()); }},
        {"reject", [&] { late.reject(payload); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(formatMessage(call), "Zelvio sign-in request has expired") << name;
    }
    EXPECT_TRUE(server_->seen().empty());
    EXPECT_FALSE(keys_.readSeed(2, "ann").has_value());
}

TEST_F(ScanLoginClientTest, NoRequestOutlivesThePacket) {
    const ScanLoginPayload payload = payloadFor(2);
    const ScanLoginPayload unknownParty = payloadFor(3);
    const std::string contextAnswer = dumpJson(contextFor(payload, "https://postrix.vesk.test"));
    server_->answer("context", 200, contextAnswer);
    const ScanLoginContext context = client().loadContext(payload);
    // Each answer would take at least 10 s.
    const std::string padding(100, ' ');
    server_->answerSlowly("context", padding + contextAnswer);
    server_->answerSlowly("approve", padding + "{}");
    server_->answerSlowly("reject", padding + "{}");
    server_->answerSlowly(
        "directory", padding + signedDirectory(Json::array({directoryRow(3, "Newsite", "https://newsite.vesk.test")})));
    const std::vector<std::pair<const char*, std::function<void(ScanLoginClient&)>>> calls = {
        {"loadContext", [&](ScanLoginClient& c) { (void)c.loadContext(payload); }},
        {"approve",
         [&](ScanLoginClient& c) { c.approve(payload, context, account("Postrix", "ann"), payload.matchCode()); }},
        {"reject", [&](ScanLoginClient& c) { c.reject(payload); }},
        {"the directory refresh for an unknown party", [&](ScanLoginClient& c) { (void)c.loadContext(unknownParty); }},
    };
    for (const auto& [name, call] : calls) {
        ScanLoginClient signIn = clientRunningFrom(system_clock::time_point(seconds(payload.expiresAt())) - seconds(1));
        const auto start = steady_clock::now();
        const auto& request = call;  // clang 14 lambdas cannot capture a structured binding
        EXPECT_EQ(formatMessage([&] { request(signIn); }), "Zelvio sign-in request has expired") << name;
        EXPECT_LT(steady_clock::now() - start, seconds(4)) << name;
    }
}

TEST_F(ScanLoginClientTest, AnswersPastTheirCapAreRefused) {
    const ScanLoginPayload payload = payloadFor(2);
    const std::string contextAnswer = dumpJson(contextFor(payload, "https://postrix.vesk.test"));
    ScanLoginClient signIn = client();
    server_->answer("context", 200, std::string(8 * 1024, ' ') + contextAnswer);
    EXPECT_EQ(signIn.loadContext(payload).matchCode, payload.matchCode()) << "a large context still fits";

    server_->answer("context", 200, std::string(16 * 1024, ' ') + contextAnswer);
    server_->answer("reject", 404, std::string(16 * 1024, ' ') + R"({"error":"channel_not_found"})");
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"loadContext", [&] { (void)signIn.loadContext(payload); }},
        {"reject", [&] { signIn.reject(payload); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << " took the answer";
        } catch (const NetworkError& error) {
            EXPECT_EQ(error.message(), "The response body is larger than 16384 bytes") << name;
        }
    }
}

TEST_F(ScanLoginClientTest, AnUnknownPartyRefreshesTheDirectoryOnce) {
    const ScanLoginPayload payload = payloadFor(3);
    server_->answer("context", 200, dumpJson(contextFor(payload, "https://newsite.vesk.test")));
    ScanLoginClient signIn = client();

    // The directory lacks the party.
    server_->answer("directory", 200, signedDirectory(Json::array({directoryRow(12, "Other", "https://o.vesk.test")})));
    EXPECT_EQ(formatMessage([&] { (void)signIn.loadContext(payload); }),
              "This sign-in provider is not trusted by Zelvio");
    std::vector<SeenRequest> seen = server_->seen();
    ASSERT_EQ(seen.size(), 1U) << "one directory fetch and no channel request";
    EXPECT_EQ(seen[0].host, "auth.vesk.test");
    EXPECT_EQ(seen[0].path, "/api/zelvio/relying-parties");
    EXPECT_EQ(seen[0].accept, "application/json");
    server_->forget();

    // Now it has it.
    server_->answer("directory", 200,
                    signedDirectory(Json::array({directoryRow(3, "Newsite", "https://newsite.vesk.test")})));
    const ScanLoginContext context = signIn.loadContext(payload);
    EXPECT_EQ(context.relyingParty, (TrustedRelyingParty{3, "Newsite", "https://newsite.vesk.test", "Newsite"}));
    seen = server_->seen();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].path, "/api/zelvio/relying-parties");
    EXPECT_EQ(seen[1].host, "newsite.vesk.test");
    EXPECT_EQ(seen[1].path, pathOf(payload, "context"));
    server_->forget();

    // Known from now on.
    (void)signIn.loadContext(payload);
    ASSERT_EQ(server_->seen().size(), 1U);
}

TEST_F(ScanLoginClientTest, RefusesEndpointsWithUserInformationOrAFragment) {
    // Both pass the trusted-origin rule, which looks at scheme, host and port only.
    parties_.mergeDirectory({{20, "Userinfo", "https://user@u.vesk.test", "Userinfo"},
                             {21, "Fragment", "https://f.vesk.test#x", "Fragment"}});
    for (const std::uint8_t id : {20, 21}) {
        EXPECT_EQ(formatMessage([&] { client().reject(payloadFor(id)); }), "Untrusted sign-in endpoint") << int(id);
    }
    EXPECT_TRUE(server_->seen().empty());
}

TEST_F(ScanLoginClientTest, AClosedClientSendsNothing) {
    ScanLoginClient signIn = client();
    signIn.close();
    EXPECT_THROW(signIn.reject(payloadFor(2)), NetworkError);
    EXPECT_TRUE(server_->seen().empty());
}

TEST_F(ScanLoginClientTest, SyncMergesAGoodDirectory) {
    server_->answer("directory", 200,
                    signedDirectory(Json::array({directoryRow(3, "Newsite", "https://newsite.vesk.test"),
                                                 directoryRow(2, "Impostor", "https://impostor.vesk.test")})));
    const RelyingPartyDirectory directory(ed25519PublicKey(directorySeed()), "vesk.test");
    directory.sync(config(), parties_);
    EXPECT_EQ(rowsAfterBuiltIns(),
              (std::vector<TrustedRelyingParty>{{3, "Newsite", "https://newsite.vesk.test", "Newsite"}}));
    EXPECT_EQ(parties_.require(2).name, "Postrix");
}

TEST_F(ScanLoginClientTest, AFullDirectoryFitsItsCap) {
    Json rows = Json::array();
    for (int id = 1; id <= 255; ++id) {
        const std::string name = "Site " + std::to_string(id) + " " + std::string(200, 'n');
        rows.push_back(directoryRow(id, name, "https://site-" + std::to_string(id) + ".vesk.test"));
    }
    const RelyingPartyDirectory directory(ed25519PublicKey(directorySeed()), "vesk.test");
    server_->answer("directory", 200, signedDirectory(rows));
    directory.sync(config(), parties_);
    EXPECT_EQ(parties_.all().size(), 255U);
}

TEST_F(ScanLoginClientTest, SyncLeavesTheTableAloneOnAnyFailure) {
    const std::string good = signedDirectory(Json::array({directoryRow(3, "Newsite", "https://newsite.vesk.test")}));
    Json tampered = parseJsonDocument(good);
    tampered["parties"][0]["name"] = "Changed";
    const RelyingPartyDirectory directory(ed25519PublicKey(directorySeed()), "vesk.test");
    const SecretBytes otherSeed = randomSecret(kEd25519SeedSize);
    const RelyingPartyDirectory otherKey(ed25519PublicKey(Ed25519SeedView(otherSeed.data(), kEd25519SeedSize)),
                                         "vesk.test");
    struct Case {
        const char* what;
        int status;
        std::string body;
        const RelyingPartyDirectory* directory;
        std::optional<int> port;
    };
    const std::vector<Case> cases = {
        {"status 201", 201, good, &directory, std::nullopt},
        {"status 500", 500, good, &directory, std::nullopt},
        {"a tampered row", 200, dumpJson(tampered), &directory, std::nullopt},
        {"another signing key", 200, good, &otherKey, std::nullopt},
        {"not JSON", 200, "<html>", &directory, std::nullopt},
        {"past its cap", 200, std::string(256 * 1024, ' ') + good, &directory, std::nullopt},
        {"an unreachable host", 200, good, &directory, closedPort()},
    };
    for (const Case& c : cases) {
        server_->answer("directory", c.status, c.body);
        c.directory->sync(config(c.port), parties_);
        EXPECT_TRUE(rowsAfterBuiltIns().empty()) << c.what;
    }
    // The same server and key merge the good directory, so the failures above came from the cases.
    server_->answer("directory", 200, good);
    directory.sync(config(), parties_);
    EXPECT_EQ(rowsAfterBuiltIns().size(), 1U);
}

}  // namespace
}  // namespace zelvio
