#include "scan_login/trusted_relying_party.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "core/auth_account.h"
#include "support/error_message.h"

namespace zelvio {

// Readable failures instead of gtest's byte dump.
static void PrintTo(const TrustedRelyingParty& party, std::ostream* out) {
    *out << '{' << int(party.id) << ", \"" << party.name << "\", " << party.origin << ", \"" << party.accountIssuer
         << "\"}";
}

namespace {

constexpr const char* kDomain = "vesk.test";
constexpr const char* kAuthHost = "auth.vesk.test";

using testing::formatMessage;

struct OriginCase {
    const char* origin;
    bool trusted;
};

TEST(TrustedOrigin, FollowsTheRule) {
    const OriginCase cases[] = {
        {"https://vesk.test", true},
        {"https://a.vesk.test", true},
        {"https://a.b.vesk.test", true},
        {"https://vesk.test/", true},
        {"https://a.vesk.test/some/path", true},
        {"HTTPS://A.VESK.TEST", true},
        {"https://Auth.Vesk.Test", true},
        {"https://vesk.test:443", true},
        {"https://vesk.test:0443", true},
        {"https://vesk.test:", true},
        {"http://vesk.test", false},
        {"wss://vesk.test", false},
        {"https://vesk.test:8443", false},
        {"https://vesk.test:80", false},
        {"https://vesk.test:0", false},
        {"https://", false},
        {"https:///path", false},
        {"https:", false},
        {"https://evilvesk.test", false},
        {"https://a.evilvesk.test", false},
        {"https://vesk.test.evil.example", false},
        {"https://vesk.tes", false},
        {"https://esk.test", false},
        {"https://vesk.test@evil.example", false},
        {"https://evil.example#.vesk.test", false},
        {"https://evil.example/.vesk.test", false},
        {"https://evil.example?.vesk.test", false},
        {"vesk.test", false},
        {"//vesk.test", false},
        {"", false},
        {"https://vesk test", false},
    };
    for (const OriginCase& c : cases) {
        EXPECT_EQ(trustedOrigin(c.origin, kDomain), c.trusted) << c.origin;
    }
}

TEST(TrustedOrigin, AnEmptyDomainTrustsNothing) {
    EXPECT_FALSE(trustedOrigin("https://a.", ""));
    EXPECT_FALSE(trustedOrigin("https://a.example", ""));
}

TEST(CanonicalOrigin, KeepsSchemeHostAndAnyPortButTheDefault) {
    struct Case {
        const char* uri;
        const char* canonical;  // nullptr: "Invalid relying-party origin"
    };
    const Case cases[] = {
        {"https://vesk.test", "https://vesk.test"},
        {"https://vesk.test/", "https://vesk.test"},
        {"https://vesk.test:443", "https://vesk.test"},
        {"https://vesk.test:0443/", "https://vesk.test"},
        {"https://vesk.test:", "https://vesk.test"},
        {"https://vesk.test:8443", "https://vesk.test:8443"},
        {"https://vesk.test:08443", "https://vesk.test:8443"},
        {"HTTPS://Auth.VESK.Test", "https://auth.vesk.test"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"https://[::1]:8443", "https://[::1]:8443"},
        {"https://vesk.test/login", nullptr},
        {"https://vesk.test//", nullptr},
        {"https://user@vesk.test", nullptr},
        {"https://user:secret@vesk.test", nullptr},
        {"https://@vesk.test", nullptr},
        {"https://vesk.test?", nullptr},
        {"https://vesk.test/?a=1", nullptr},
        {"https://vesk.test#", nullptr},
        {"https://vesk.test#top", nullptr},
        {"http://vesk.test", nullptr},
        {"wss://vesk.test", nullptr},
        {"https://", nullptr},
        {"https:///", nullptr},
        {"https:vesk.test", nullptr},
        {"//vesk.test", nullptr},
        {"vesk.test", nullptr},
        {"", nullptr},
        {"https://vesk test", nullptr},
    };
    for (const Case& c : cases) {
        if (c.canonical != nullptr) {
            EXPECT_EQ(canonicalOrigin(c.uri), c.canonical) << c.uri;
        } else {
            EXPECT_EQ(formatMessage([&] { (void)canonicalOrigin(c.uri); }), "Invalid relying-party origin") << c.uri;
        }
    }
}

TEST(SameOrigin, ComparesCanonicalOrigins) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"https://vesk.test", "https://vesk.test:443", true},
        {"https://vesk.test/", "https://VESK.TEST", true},
        {"HTTPS://a.vesk.test", "https://a.vesk.test:443/", true},
        {"https://vesk.test", "https://vesk.test:8443", false},
        {"https://a.vesk.test", "https://b.vesk.test", false},
        {"https://vesk.test", "https://vesk.test.", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameOrigin(c.a, c.b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(sameOrigin(c.b, c.a), c.same) << c.b << " vs " << c.a;
    }
    // Either side of the wrong shape raises rather than comparing unequal.
    EXPECT_EQ(formatMessage([] { (void)sameOrigin("https://vesk.test/login", "https://vesk.test"); }),
              "Invalid relying-party origin");
    EXPECT_EQ(formatMessage([] { (void)sameOrigin("https://vesk.test", "http://vesk.test"); }),
              "Invalid relying-party origin");
}

TEST(TrustedRelyingParty, ChannelEndpointReplacesThePath) {
    const std::string channel = "000102030405060708090a0b0c0d0e0f";
    struct Case {
        const char* origin;
        const char* action;
        const char* endpoint;
    };
    const Case cases[] = {
        {"https://a.vesk.test", "approve",
         "https://a.vesk.test/api/auth/scan/channel/000102030405060708090a0b0c0d0e0f/approve"},
        {"https://a.vesk.test/", "context",
         "https://a.vesk.test/api/auth/scan/channel/000102030405060708090a0b0c0d0e0f/context"},
        {"https://a.vesk.test/old/path", "reject",
         "https://a.vesk.test/api/auth/scan/channel/000102030405060708090a0b0c0d0e0f/reject"},
        {"https://a.vesk.test:443/x?q=1#f", "approve",
         "https://a.vesk.test:443/api/auth/scan/channel/000102030405060708090a0b0c0d0e0f/approve?q=1#f"},
        {"https://a.vesk.test#f", "approve",
         "https://a.vesk.test/api/auth/scan/channel/000102030405060708090a0b0c0d0e0f/approve#f"},
    };
    for (const Case& c : cases) {
        const TrustedRelyingParty party{3, "Name", c.origin, "Name"};
        EXPECT_EQ(party.channelEndpoint(channel, c.action), c.endpoint) << c.origin;
    }
}

TEST(TrustedRelyingParty, ChannelEndpointNeedsAnOriginWithAHost) {
    for (const char* origin : {"", "not a uri", "mailto:a@vesk.test"}) {
        const TrustedRelyingParty party{3, "Name", origin, "Name"};
        EXPECT_THROW((void)party.channelEndpoint("00", "approve"), ArgumentError) << origin;
    }
}

TEST(TrustedRelyingParties, StartsWithTheBuiltInRowsInOrder) {
    const TrustedRelyingParties table(kDomain, kAuthHost);
    const std::vector<TrustedRelyingParty> rows = table.all();
    struct Expected {
        std::uint8_t id;
        const char* name;
        const char* accountIssuer;
    };
    const Expected expected[] = {
        {2, "Postrix", "Postrix"},
        {4, "Vesk Portal", "Vesk Portal"},
        {5, "Codekeep", "Codekeep"},
        {6, "Zelvio Admin", "Zelvio Admin"},
        {7, "Form Wright v4", "Form Wright"},
        {8, "FW Desktop Admin", "FW Desktop Admin"},
        {9, "Sagebrook Admin", "Sagebrook Admin"},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    std::set<std::string> origins;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].accountIssuer, expected[i].accountIssuer);
        EXPECT_TRUE(trustedOrigin(rows[i].origin, kDomain)) << rows[i].origin;
        origins.insert(rows[i].origin);
    }
    EXPECT_EQ(origins.size(), rows.size()) << "each website has its own origin";
    EXPECT_EQ(table.require(4).origin, "https://vesk.test");
    EXPECT_EQ(table.require(6).origin, "https://auth.vesk.test");
    for (const std::uint8_t id : {2, 5, 7, 8, 9}) {
        const std::string origin = table.require(id).origin;
        EXPECT_TRUE(origin.ends_with(".vesk.test")) << origin;
        EXPECT_EQ(origin.find(':', 6), std::string::npos) << "no port: " << origin;
    }
}

TEST(TrustedRelyingParties, FollowsTheConfiguredDomain) {
    const TrustedRelyingParties table("example.org", "login.example.org");
    for (const TrustedRelyingParty& row : table.all()) EXPECT_TRUE(trustedOrigin(row.origin, "example.org"));
    EXPECT_EQ(table.require(6).origin, "https://login.example.org");
    EXPECT_FALSE(trustedOrigin(table.require(2).origin, kDomain));
}

TEST(TrustedRelyingParties, RefusesADomainOrHostThatIsNotTrusted) {
    EXPECT_THROW(TrustedRelyingParties("", kAuthHost), ArgumentError);
    EXPECT_THROW(TrustedRelyingParties(kDomain, "auth.other.test"), ArgumentError);
    EXPECT_THROW(TrustedRelyingParties(kDomain, "authvesk.test"), ArgumentError);
    EXPECT_THROW(TrustedRelyingParties(kDomain, "auth.vesk.test:8443"), ArgumentError);
}

TEST(TrustedRelyingParties, RequireRejectsAnUnknownId) {
    const TrustedRelyingParties table(kDomain, kAuthHost);
    for (const std::uint8_t id : {0, 1, 3, 10, 255}) {
        EXPECT_EQ(formatMessage([&] { (void)table.require(id); }), "This sign-in provider is not trusted by Zelvio")
            << int(id);
    }
    try {
        (void)table.require(3);
    } catch (const FormatError& error) {
        EXPECT_EQ(error.description(), "FormatException: This sign-in provider is not trusted by Zelvio");
    }
}

TEST(TrustedRelyingParties, MergeOnlyAddsTrustedRowsWithNewIds) {
    TrustedRelyingParties table(kDomain, kAuthHost);
    const std::vector<TrustedRelyingParty> builtIn = table.all();
    const TrustedRelyingParty added{3, "Newsite", "https://news.vesk.test", "Newsite"};
    const TrustedRelyingParty firstOf11{11, "First", "https://first.vesk.test", "First"};
    table.mergeDirectory({
        added,
        {2, "Impostor", "https://impostor.vesk.test", "Impostor"},
        {10, "Plain", "http://plain.vesk.test", "Plain"},
        {12, "Port", "https://port.vesk.test:8443", "Port"},
        {13, "Lookalike", "https://evilvesk.test", "Lookalike"},
        firstOf11,
        {11, "Second", "https://second.vesk.test", "Second"},
    });
    EXPECT_EQ(table.require(3), added);
    EXPECT_EQ(table.require(11), firstOf11);
    EXPECT_EQ(table.require(2), builtIn[0]);
    for (const std::uint8_t id : {10, 12, 13}) {
        EXPECT_EQ(formatMessage([&] { (void)table.require(id); }), "This sign-in provider is not trusted by Zelvio")
            << int(id);
    }
    std::vector<TrustedRelyingParty> expected = builtIn;
    expected.push_back(added);
    expected.push_back(firstOf11);
    EXPECT_EQ(table.all(), expected);

    // A later directory never replaces what is there.
    table.mergeDirectory({{3, "Other", "https://other.vesk.test", "Other"}});
    EXPECT_EQ(table.require(3), added);
    EXPECT_EQ(table.all(), expected);
}

TEST(TrustedRelyingParties, ConcurrentMergesOfOneDirectoryAgree) {
    TrustedRelyingParties table(kDomain, kAuthHost);
    std::vector<TrustedRelyingParty> directory;
    for (int id = 10; id < 200; ++id) {
        const std::string host = "https://site" + std::to_string(id) + ".vesk.test";
        directory.push_back({static_cast<std::uint8_t>(id), "Site", host, "Site"});
    }
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            table.mergeDirectory(directory);
            (void)table.all();
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::vector<TrustedRelyingParty> rows = table.all();
    ASSERT_EQ(rows.size(), 7 + directory.size());
    EXPECT_TRUE(std::equal(directory.begin(), directory.end(), rows.begin() + 7));
}

struct AccountCase {
    const char* issuer;
    const char* label;
    std::uint8_t partyId;
    bool trusted;
};

TEST(IsTrustedScanLoginAccount, MatchesTheIssuer) {
    const TrustedRelyingParties table(kDomain, kAuthHost);
    const AccountCase cases[] = {
        {"Postrix", "alice", 2, true},
        {"  Postrix\t", "alice", 2, true},
        {"\xC2\xA0Postrix\xE2\x80\x83", "alice", 2, true},
        {"postrix", "alice", 2, false},
        {"Postrix ", "  ", 2, false},
        {"Postrix", "", 2, false},
        {"   ", "alice", 2, false},
        {"", "alice", 2, false},
        {"FormWright", "alice", 2, false},
        {"Vesk Portal", "alice", 2, false},
        {"Vesk Portal", "alice", 4, true},
        {"Form Wright", "alice", 7, true},
        {"FormWright", "alice", 7, true},
        {" FormWright ", "alice", 7, true},
        {"Form Wright 2", "alice", 7, true},
        {"Form Wright v4", "alice", 7, false},
        {"formwright", "alice", 7, false},
        {"Form Wright 3", "alice", 7, false},
        {"FormWright", " ", 7, false},
        {"FW Desktop Admin", "alice", 8, true},
        {"Form Wright 2", "alice", 8, false},
    };
    for (const AccountCase& c : cases) {
        const AuthAccount account{.id = "1", .issuer = c.issuer, .label = c.label, .secret = "JBSWY3DPEHPK3PXP"};
        EXPECT_EQ(isTrustedScanLoginAccount(table.require(c.partyId), account), c.trusted)
            << int(c.partyId) << " '" << c.issuer << "' '" << c.label << "'";
    }
}

}  // namespace
}  // namespace zelvio
