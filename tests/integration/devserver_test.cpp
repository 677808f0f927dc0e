// zelvio-devserver as the app meets it: real TLS trusted through the build's dev CA, and a
// relying-party directory that verifies with the build's public key, or fails in the way a case names.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/bytes.h"
#include "build_config.h"
#include "crypto/ed25519.h"
#include "devserver_suite.h"

namespace {

using Json = nlohmann::ordered_json;
using zelvio::testing::DevServer;

// Fetches pages from the suite's shared dev server over TLS and judges them with checks written
// here, apart from the server's code. For the directory, canonicalText rebuilds the signed
// message, signatureVerifies checks it against the build's key and trustedOrigin judges each
// origin. The case tables say which verdicts to expect, so a faulty document must fail in the
// named way and pass the other checks. The last test starts a second server on the shared one's
// port.
const std::string kDirectoryPath = "/api/zelvio/relying-parties";

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The signed text, rebuilt from the parsed document as a phone does.
std::string canonicalText(std::int64_t issuedAt, const Json& parties) {
    // Rows that are not objects are dropped and fields beyond the four keys are left out, so
    // neither affects the signature. That is why the nonObjectRows case still verifies.
    std::vector<Json> rows;
    for (const auto& element : parties) {
        if (!element.is_object()) continue;
        Json row = Json::object();
        // ordered_json writes keys in insertion order, so this list fixes the bytes that are
        // signed; reordering it would break every valid signature. A missing key becomes null.
        for (const char* key : {"accountIssuer", "id", "name", "origin"}) {
            row[key] = element.contains(key) ? element.at(key) : Json();
        }
        rows.push_back(row);
    }
    // Sorting makes the text independent of the order of rows in the document; rows with equal ids
    // keep theirs. An id that is not a number throws here.
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
        return a.at("id").get<std::int64_t>() < b.at("id").get<std::int64_t>();
    });
    return Json{{"issuedAt", issuedAt}, {"parties", rows}}.dump();
}

// The caller must first check that issuedAt, signature and parties are present with the right
// types, as at and get throw otherwise.
bool signatureVerifies(const Json& document) {
    const auto key = zelvio::fromHex(zelvio::build::kDirectoryPublicKeyHex);
    const auto signature = zelvio::fromUnpaddedBase64Url(document.at("signature").get<std::string>());
    // The fixed-size spans below require exactly 32 and 64 bytes; building one from another length
    // is undefined behaviour.
    if (key.size() != zelvio::kEd25519PublicKeySize || signature.size() != zelvio::kEd25519SignatureSize) return false;
    std::string message = "ZELVIO-RP-DIRECTORY-V1";
    // The zero byte between prefix and text is part of the signed message. It is added separately
    // because a string built from a literal stops at the first zero.
    message.push_back('\0');
    message += canonicalText(document.at("issuedAt").get<std::int64_t>(), document.at("parties"));
    return zelvio::ed25519Verify(std::span<const std::uint8_t, 32>(key.data(), 32), zelvio::asBytes(message),
                                 std::span<const std::uint8_t, 64>(signature.data(), 64));
}

// https, no port, no path, and the service domain itself or a host under it.
bool trustedOrigin(const std::string& origin) {
    const std::string scheme = "https://";
    if (origin.rfind(scheme, 0) != 0) return false;
    const std::string host = origin.substr(scheme.size());
    const std::string domain = zelvio::build::kServiceDomain;
    // Even a lone trailing slash is refused, since an origin has no path.
    if (host.find_first_of(":/") != std::string::npos) return false;
    // The added dot matters: for a domain example.test, a.example.test passes and badexample.test
    // does not. The length test refuses .example.test, which has nothing before the dot.
    return host == domain || (host.size() > domain.size() + 1 && host.ends_with("." + domain));
}

class DevServerTest : public zelvio::testing::DevServerSuite {
protected:
    // GET `path` from `host`, reached on loopback, trusting only the build's dev CA.
    static httplib::Result fetch(const std::string& host, const std::string& path) {
        // Each call makes a new client, so each request does its own TLS handshake and certificate
        // check.
        return server_->client(host)->Get(path);
    }
};

TEST_F(DevServerTest, CertificateCoversTheServiceHostsAndLoopbackOnly) {
    const struct {
        std::string host;
        bool trusted;
    } cases[] = {
        {"127.0.0.1", true},
        {zelvio::build::kAuthHost, true},
        {std::string("shop.") + zelvio::build::kServiceDomain, true},
        {zelvio::build::kServiceDomain, true},
        {"auth.example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto result = fetch(c.host, "/healthz");
        if (!c.trusted) {
            // The host still maps to loopback, so the connection itself works and the name is what
            // fails. Checking for this error keeps a refused connection from passing as a
            // distrusted certificate.
            EXPECT_EQ(result.error(), httplib::Error::SSLServerVerification);
            continue;
        }
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->body, "ok");
    }
}

TEST_F(DevServerTest, DirectoryCasesAreSignedDocumentsThatFailAsNamed) {
    // Each named case differs from the plain one in a single flag, so a fault that spills into
    // another check is caught.
    const struct {
        std::string name;
        bool stale;
        bool signatureValid;
        bool originsTrusted;
        bool nonObjectRows;
    } cases[] = {
        {"", false, true, true, false},
        {"stale", true, true, true, false},
        {"badSignature", false, false, true, false},
        {"badOrigin", false, true, false, false},
        {"nonObjectRows", false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("case=" + c.name);
        // The times around the request bracket a fresh issuedAt. Both ends are inclusive because
        // whole seconds can be equal.
        const auto before = nowSeconds();
        const auto result = fetch(zelvio::build::kAuthHost, kDirectoryPath + (c.name.empty() ? "" : "?case=" + c.name));
        const auto after = nowSeconds();
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        ASSERT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");

        const auto document = Json::parse(result->body);
        ASSERT_TRUE(document.is_object());
        EXPECT_EQ(document.value("algorithm", ""), "Ed25519");
        ASSERT_TRUE(document.contains("issuedAt") && document.at("issuedAt").is_number_integer());
        ASSERT_TRUE(document.contains("signature") && document.at("signature").is_string());
        ASSERT_TRUE(document.contains("parties") && document.at("parties").is_array());
        // A wrong signature still has the right size, so a client gets as far as checking it.
        EXPECT_EQ(zelvio::fromUnpaddedBase64Url(document.at("signature").get<std::string>()).size(), 64u);

        const auto issuedAt = document.at("issuedAt").get<std::int64_t>();
        if (c.stale) {
            // More than a day old, counted from before the request so that a slow answer cannot
            // add to the age.
            EXPECT_GT(before - issuedAt, 86400);
        } else {
            EXPECT_GE(issuedAt, before);
            EXPECT_LE(issuedAt, after);
        }
        EXPECT_EQ(signatureVerifies(document), c.signatureValid);

        bool nonObjects = false, originsTrusted = true, hasShop = false;
        for (const auto& row : document.at("parties")) {
            // Skipped before the field checks, because at throws on a value that is not an object.
            if (!row.is_object()) {
                nonObjects = true;
                continue;
            }
            ASSERT_TRUE(row.at("id").is_number_integer());
            ASSERT_TRUE(row.at("name").is_string() && row.at("origin").is_string() &&
                        row.at("accountIssuer").is_string());
            // One bad origin turns this false for the whole document, and later good ones cannot
            // restore it.
            originsTrusted = originsTrusted && trustedOrigin(row.at("origin").get<std::string>());
            // Checked in every case, so even the badOrigin document must carry this row unchanged.
            if (row.at("id") == 3) {
                hasShop = true;
                EXPECT_EQ(row.at("origin"), std::string("https://shop.") + zelvio::build::kServiceDomain);
                EXPECT_EQ(row.at("name"), "Vesk Demo Shop");
                EXPECT_EQ(row.at("accountIssuer"), "Vesk Demo Shop");
            }
        }
        EXPECT_TRUE(hasShop) << "the demo shop (id 3) is missing";
        EXPECT_EQ(originsTrusted, c.originsTrusted);
        EXPECT_EQ(nonObjects, c.nonObjectRows);
    }
}

// An unknown case name gets 400 instead of the plain directory, and the directory path answers 404
// on the shop host, so the host counts as well as the path.
TEST_F(DevServerTest, AnswersOnlyWhatItServes) {
    const struct {
        std::string host;
        std::string path;
        int status;
    } cases[] = {
        {zelvio::build::kAuthHost, kDirectoryPath + "?case=noSuchCase", 400},
        {std::string("shop.") + zelvio::build::kServiceDomain, kDirectoryPath, 404},
        {zelvio::build::kAuthHost, "/api/zelvio/nothing-here", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + c.path);
        const auto result = fetch(c.host, c.path);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, c.status);
    }
}

// Two servers on one port would each take part of the connections, and a sign-in channel opened on one
// would be unknown to the other: the second must refuse to start, and say why.
TEST_F(DevServerTest, ASecondServerOnItsPortRefusesToStart) {
    // It has its own data directory, so the port is all the two share. Port 0 means that its first
    // line was not the listening message.
    const DevServer second(server_->port());
    EXPECT_EQ(second.port(), 0) << "a second dev server listens on the same port";
    EXPECT_EQ(second.firstLine(), "zelvio-devserver: cannot listen on 127.0.0.1:" + std::to_string(server_->port()) +
                                      ": Address already in use");
}

}  // namespace
