// The phone's sign-in client against the dev server's demo websites over real TLS, trusting only the build's dev
// CA: enroll on a site, then answer the channels its sign-in page opens, the way the app does.

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/bytes.h"
#include "base/errors.h"
#include "build_config.h"
#include "core/zelvio_payload.h"
#include "devserver_suite.h"
#include "platform/memory_secure_store.h"
#include "platform/service_config.h"
#include "scan_login/scan_login_client.h"
#include "scan_login/scan_login_key_store.h"
#include "scan_login/scan_login_payload.h"
#include "scan_login/trusted_relying_party.h"

namespace zelvio {
namespace {

using Clock = std::chrono::system_clock;

const std::string kDomain = build::kServiceDomain;
const std::string kPostrix = "postrix." + kDomain;
const std::string kShop = "shop." + kDomain;

// A phone: its keyring, the process's table of websites and a client that reaches the dev server.
struct Phone {
    explicit Phone(const ServiceConfig& services)
        : parties(services.serviceDomain, services.authHost), keys(store), client(services, parties, keys) {}

    InMemorySecureStore store;
    TrustedRelyingParties parties;
    OsScanLoginKeyStore keys;
    ScanLoginClient client;
};

// The page that opened a channel: what its circle carries, and what only it holds.
struct BrowserTab {
    ScanLoginPayload payload;
    std::string pollSecret;
};

class ScanLoginDevServerTest : public testing::DevServerSuite {
protected:
    static nlohmann::json post(const std::string& host, const std::string& path) {
        const httplib::Result result = server_->client(host)->Post(path, "{}", "application/json");
        if (!result || result->status != 200) throw std::runtime_error("POST " + path + " failed");
        return nlohmann::json::parse(result->body);
    }

    // A new account on the site, read from its enrollment link as the app imports it.
    static AuthAccount enroll(const std::string& host) {
        return ZelvioPayload::decodeDeepLink(post(host, "/api/demo/enroll").at("link").get<std::string>(),
                                             Clock::now());
    }

    // A channel the site's sign-in page opened, its packet read from its sign-in link.
    static BrowserTab openChannel(const std::string& host, const std::string& query = "") {
        const nlohmann::json opened = post(host, "/api/demo/channel" + query);
        return {ScanLoginPayload::decodeDeepLink(opened.at("link").get<std::string>(), Clock::now()),
                opened.at("pollSecret").get<std::string>()};
    }

    // What the site's page shows: "pending", "approved" or "rejected", and who signed in.
    static nlohmann::json status(const std::string& host, const BrowserTab& tab) {
        const httplib::Result result =
            server_->client(host)->Get("/api/demo/channel/" + tab.payload.channelIdHex() + "/status",
                                       {{"Authorization", "Bearer " + tab.pollSecret}});
        if (!result || result->status != 200) throw std::runtime_error("status failed");
        return nlohmann::json::parse(result->body);
    }

    static std::string failureOf(const std::function<void()>& step) {
        try {
            step();
        } catch (const ZelvioError& error) {
            return error.message();
        }
        return "no failure";
    }
};

TEST_F(ScanLoginDevServerTest, ApprovesAndTheSecondApprovalReusesTheKey) {
    Phone phone(services());
    const AuthAccount account = enroll(kPostrix);
    for (int round = 0; round < 2; ++round) {
        const BrowserTab tab = openChannel(kPostrix);
        const ScanLoginPayload& payload = tab.payload;
        const ScanLoginContext context = phone.client.loadContext(payload);
        EXPECT_EQ(context.relyingParty.name, "Postrix");
        EXPECT_EQ(context.matchCode, payload.matchCode());
        ASSERT_EQ(context.matchChoices.size(), 4U);
        phone.client.approve(payload, context, account, payload.matchCode());
        const nlohmann::json shown = status(kPostrix, tab);
        EXPECT_EQ(shown.at("state"), "approved");
        EXPECT_EQ(shown.at("accountLabel"), account.label);
    }
    // One key for the pair, kept in the keyring.
    EXPECT_EQ(phone.store.readAll().size(), 1U);
}

TEST_F(ScanLoginDevServerTest, AnotherPhonesKeyIsRefused) {
    const AuthAccount account = enroll(kPostrix);
    Phone first(services());
    const ScanLoginPayload payload = openChannel(kPostrix).payload;
    first.client.approve(payload, first.client.loadContext(payload), account, payload.matchCode());

    Phone second(services());
    const ScanLoginPayload next = openChannel(kPostrix).payload;
    const ScanLoginContext context = second.client.loadContext(next);
    EXPECT_EQ(failureOf([&] { second.client.approve(next, context, account, next.matchCode()); }),
              "This service did not accept this phone's sign-in key. Approve from the original Zelvio, or link that "
              "phone again so sign-in keys copy over.");
    // Once its keys are copied over, the second phone is the same phone to the website.
    second.keys.importAll(exportScanLoginKeys(first.keys, first.parties, {account}));
    const BrowserTab third = openChannel(kPostrix);
    second.client.approve(third.payload, second.client.loadContext(third.payload), account, third.payload.matchCode());
    EXPECT_EQ(status(kPostrix, third).at("state"), "approved");
}

TEST_F(ScanLoginDevServerTest, RejectsAndTheChannelThenAnswersAsExpired) {
    Phone phone(services());
    const AuthAccount account = enroll(kPostrix);
    const BrowserTab tab = openChannel(kPostrix);
    const ScanLoginPayload& payload = tab.payload;
    const ScanLoginContext context = phone.client.loadContext(payload);
    phone.client.reject(payload);
    EXPECT_EQ(status(kPostrix, tab).at("state"), "rejected");
    EXPECT_EQ(failureOf([&] { phone.client.approve(payload, context, account, payload.matchCode()); }),
              "This sign-in code expired. Open the app again for a new circle.");
}

TEST_F(ScanLoginDevServerTest, TheWebsitesErrorsReachTheUserAsTheirMessages) {
    Phone phone(services());
    const AuthAccount account = enroll(kPostrix);
    const ScanLoginPayload busy = openChannel(kPostrix, "?case=totpUnavailable").payload;
    const ScanLoginContext context = phone.client.loadContext(busy);
    EXPECT_EQ(failureOf([&] { phone.client.approve(busy, context, account, busy.matchCode()); }),
              "The service cannot check codes right now. Try again in a minute.");

    // A channel the website never opened.
    Bytes packet = fromHex(post(kPostrix, "/api/demo/channel").at("packet").get<std::string>());
    packet[8] ^= 0xFF;
    const ScanLoginPayload unknown = ScanLoginPayload::decode(packet, Clock::now());
    EXPECT_EQ(failureOf([&] { phone.client.loadContext(unknown); }),
              "This sign-in code expired. Open the app again for a new circle.");
}

TEST_F(ScanLoginDevServerTest, AWebsiteFromTheDirectoryIsTrustedOnceTheSignedDirectoryNamesIt) {
    Phone phone(services());
    EXPECT_EQ(failureOf([&] { phone.parties.require(3); }), "This sign-in provider is not trusted by Zelvio");
    const AuthAccount account = enroll(kShop);
    const BrowserTab tab = openChannel(kShop);
    const ScanLoginPayload& payload = tab.payload;
    const ScanLoginContext context = phone.client.loadContext(payload);
    EXPECT_EQ(context.relyingParty.origin, "https://" + kShop);
    phone.client.approve(payload, context, account, payload.matchCode());
    EXPECT_EQ(status(kShop, tab).at("state"), "approved");
}

TEST_F(ScanLoginDevServerTest, AFailedDirectoryRefreshLeavesTheTableAsItWas) {
    ServiceConfig otherKey = services();
    otherKey.directoryPublicKeyHex = std::string(64, 'a');
    ServiceConfig otherCa = services();
    otherCa.caFile = "/etc/ssl/certs/ca-certificates.crt";  // the system's CAs only: the dev certificate fails
    ServiceConfig nobodyListening = services();
    nobodyListening.connectTo = {"::127.0.0.1:1"};
    for (const ServiceConfig& config : {otherKey, otherCa, nobodyListening}) {
        TrustedRelyingParties parties(config.serviceDomain, config.authHost);
        const auto before = parties.all();
        RelyingPartyDirectory::syncConfigured(config, parties);
        EXPECT_EQ(parties.all(), before);
    }
    TrustedRelyingParties parties(kDomain, build::kAuthHost);
    RelyingPartyDirectory::syncConfigured(services(), parties);
    EXPECT_EQ(parties.require(3).name, "Vesk Demo Shop");
}

}  // namespace
}  // namespace zelvio
