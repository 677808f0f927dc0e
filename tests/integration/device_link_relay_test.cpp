// The dev server's device-link relay as the app's relay client meets it: who may park, fetch and delete an
// envelope, the lifetime and size it takes, expired envelopes deleted from its store, and no token stored or logged.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/bytes.h"
#include "build_config.h"
#include "crypto/random.h"
#include "devserver_process.h"

namespace {

using Json = nlohmann::ordered_json;
using zelvio::testing::DevServer;

// Talks to a running dev server over TLS with PUT, GET and DELETE on one path, where the headers,
// not the URL, say which envelope is meant and who asks. A test makes random credentials with
// newTransfer, builds a body with parkBody, passes both through send and compares the status. Two
// tests also look behind HTTP, at the server's SQLite file and log. The fixture gives each test
// its own server and empty store, so row counts are exact.
const std::string kRelay = "/api/zelvio/device-links";

struct Transfer {
    std::string transferId;  // 32 hex digits
    std::string token;       // 64
};

Transfer newTransfer() {
    return {zelvio::toHex(zelvio::randomBytes(16)), zelvio::toHex(zelvio::randomBytes(32))};
}

// Whole seconds, rounded down: at 100.9 this gives 100, so an expiry of now() + 1 is 101, at most
// one second away.
std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The expiry is an absolute time sent as a JSON number. With an empty envelope the result is the
// bare frame, which the size test measures.
std::string parkBody(const std::string& base64Envelope, std::int64_t expiresAt) {
    return Json{{"encryptedBlob", base64Envelope}, {"expiresAt", expiresAt}}.dump();
}

// One request with the relay headers the app sends.
httplib::Result send(httplib::SSLClient& client, const std::string& method, const Transfer& transfer,
                     const std::string& body = {}) {
    const httplib::Headers headers{{"Authorization", "Bearer " + transfer.token},
                                   {"X-Zelvio-Transfer-Id", transfer.transferId},
                                   {"Cache-Control", "no-store"}};
    // The body counts for PUT alone, and a method other than PUT or DELETE is sent as GET.
    if (method == "PUT") return client.Put(kRelay, headers, body, "application/json");
    if (method == "DELETE") return client.Delete(kRelay, headers);
    return client.Get(kRelay, headers);
}

// A request that got no answer has no status to read, so it becomes -1, which equals no expected
// HTTP status.
int statusOf(const httplib::Result& result) {
    return result ? result->status : -1;
}

// Rows in the relay's table, read straight from its SQLite file.
std::int64_t storedRows(const DevServer& server) {
    // Opened read-only beside the running server, so counting can neither create nor change the
    // store. A failure at any step gives -1, which no expected count matches.
    sqlite3* db = nullptr;
    const auto file = server.dataDirectory() / "device_links.sqlite3";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* count = nullptr;
    std::int64_t rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM device_links", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW) {
        rows = sqlite3_column_int64(count, 0);
    }
    // The statement must go before the connection, since sqlite3_close refuses to close while one
    // is open. Finalizing null after a failed prepare does nothing.
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

// GoogleTest builds a new fixture for each test. server_ must stay declared before client_, whose
// initializer uses it; the client is then also destroyed first.
class DeviceLinkRelayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(server_.port(), 0) << server_.firstLine(); }

    const DevServer server_;
    const std::unique_ptr<httplib::SSLClient> client_ = server_.client(zelvio::build::kAuthHost);
};

// The steps share one store and run in order, each relying on what earlier ones left. A wrong
// token gets the same 404 as a missing envelope on GET and DELETE, but 409 on PUT, where the id is
// taken.
TEST_F(DeviceLinkRelayTest, ParksFetchesAndDeletesForTheTokenHolderOnly) {
    const Transfer owner = newTransfer();
    const Transfer wrongToken{owner.transferId, newTransfer().token};
    const Transfer otherId{newTransfer().transferId, owner.token};
    // Still 32 hex digits, so only the letter case can be the reason for a refusal. The short
    // token likewise differs only in length, 62 digits for 64.
    const Transfer upperCase{"ABCDEF" + owner.transferId.substr(6), owner.token};
    const Transfer shortToken{owner.transferId, owner.token.substr(2)};
    const std::string envelopeA = zelvio::toBase64(zelvio::randomBytes(120));
    const std::string envelopeB = zelvio::toBase64(zelvio::randomBytes(121));
    // Read once before sending, so no more than 600 seconds remain when a step arrives. The 660 in
    // the refused step leaves a minute's margin for the time spent on earlier steps.
    const std::int64_t in600 = now() + 600;
    const std::string none;

    const struct Step {
        const char* what;
        std::string method;
        const Transfer& who;
        std::string body;
        int status;
        // A reference, like who, to the locals above, which must outlive the table; none fills the
        // rows that return no envelope.
        const std::string& envelope;  // what a 200 GET returns
    } steps[] = {
        {"nothing parked yet", "GET", owner, "", 404, none},
        {"nothing to delete", "DELETE", owner, "", 404, none},
        {"a lifetime over 600 s", "PUT", owner, parkBody(envelopeA, now() + 660), 400, none},
        {"an expiry in the past", "PUT", owner, parkBody(envelopeA, now() - 1), 400, none},
        {"an expiry as text", "PUT", owner, R"({"encryptedBlob":"AAAA","expiresAt":"600"})", 400, none},
        {"no envelope", "PUT", owner, Json{{"expiresAt", in600}}.dump(), 400, none},
        {"an empty envelope", "PUT", owner, parkBody("", in600), 400, none},
        {"an envelope not base64", "PUT", owner, parkBody("not base64!", in600), 400, none},
        {"a body not JSON", "PUT", owner, "encryptedBlob", 400, none},
        {"an upper-case transfer id", "PUT", upperCase, parkBody(envelopeA, in600), 400, none},
        {"a short token", "PUT", shortToken, parkBody(envelopeA, in600), 400, none},
        {"park", "PUT", owner, parkBody(envelopeA, in600), 201, none},
        {"fetch", "GET", owner, "", 200, envelopeA},
        {"fetch with another token", "GET", wrongToken, "", 404, none},
        {"fetch under another id", "GET", otherId, "", 404, none},
        {"park over it with another token", "PUT", wrongToken, parkBody(envelopeB, in600), 409, none},
        {"delete with another token", "DELETE", wrongToken, "", 404, none},
        {"still there", "GET", owner, "", 200, envelopeA},
        {"the holder parks again", "PUT", owner, parkBody(envelopeB, in600), 201, none},
        {"the new envelope", "GET", owner, "", 200, envelopeB},
        {"delete", "DELETE", owner, "", 204, none},
        {"gone", "GET", owner, "", 404, none},
        {"delete again", "DELETE", owner, "", 404, none},
        {"the id is free for another token", "PUT", wrongToken, parkBody(envelopeA, in600), 201, none},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto result = send(*client_, step.method, step.who, step.body);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, step.status) << result->body;
        EXPECT_EQ(result->get_header_value("Cache-Control"), "no-store");
        // A 204 answer carries no body, so there is no JSON to check.
        if (step.status == 204) continue;
        // With false as the last argument, bad JSON gives a discarded value instead of an
        // exception, and the next check fails showing the body.
        const Json body = Json::parse(result->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << result->body;
        if (step.status >= 400) {
            ASSERT_TRUE(body.contains("error") && body.at("error").is_string()) << result->body;
            EXPECT_FALSE(body.at("error").get<std::string>().empty());
        } else if (step.method == "GET") {
            // Compares the whole object, so an extra field, such as the expiry, would fail too.
            EXPECT_EQ(body, (Json{{"encryptedBlob", step.envelope}}));
        }
    }
}

TEST_F(DeviceLinkRelayTest, RefusesABodyOverTheLimit) {
    // The largest envelope the app sends is 8 MiB, 10.7 MiB in base64; the relay takes up to 11 MiB of body.
    constexpr std::size_t kLimit = std::size_t{11} << 20;
    const std::int64_t expiresAt = now() + 600;
    const std::string frame = parkBody("", expiresAt);
    // Each 3 bytes become 4 characters. With a ten-digit expiry the frame is 43 bytes: (11534336 -
    // 43) / 4 * 3 is 8650719 bytes, or 11534292 characters, and the body is 11534335, one under
    // the limit. One more group of 4 would pass it.
    const std::string largest =
        parkBody(zelvio::toBase64(zelvio::Bytes((kLimit - frame.size()) / 4 * 3, 0x5a)), expiresAt);
    ASSERT_LE(largest.size(), kLimit);
    ASSERT_GT(largest.size() + 4, kLimit);
    // Trailing spaces keep the JSON valid, so size is the only ground for refusal; here two spaces
    // make 11534337, one byte over.
    const std::string tooLarge = largest + std::string(kLimit + 1 - largest.size(), ' ');

    const Transfer transfer = newTransfer();
    EXPECT_EQ(statusOf(send(*client_, "PUT", transfer, tooLarge)), 413);
    // Asked before the accepted PUT, to show that the refused body left nothing parked.
    EXPECT_EQ(statusOf(send(*client_, "GET", transfer)), 404);
    EXPECT_EQ(statusOf(send(*client_, "PUT", transfer, largest)), 201);
}

// An envelope parked for one second is refused once the second is over, and gone from the store, not hidden.
TEST_F(DeviceLinkRelayTest, AnExpiredEnvelopeIsDeletedFromTheStore) {
    const Transfer shortLived = newTransfer();
    // The control: it must outlive the other, so the count falls from 2 to 1 and not to 0.
    const Transfer longLived = newTransfer();
    const std::string envelope = zelvio::toBase64(zelvio::randomBytes(60));
    ASSERT_EQ(statusOf(send(*client_, "PUT", longLived, parkBody(envelope, now() + 600))), 201);
    ASSERT_EQ(statusOf(send(*client_, "PUT", shortLived, parkBody(envelope, now() + 1))), 201);
    ASSERT_EQ(storedRows(server_), 2);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 200;
    // Stops at the first status that is not 200, including -1 for a failed request, which the 404
    // check then rejects. The steady clock keeps the five-second bound independent of changes to
    // the system time.
    while (status == 200 && std::chrono::steady_clock::now() < deadline) {
        status = statusOf(send(*client_, "GET", shortLived));
        if (status == 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 404);
    EXPECT_EQ(storedRows(server_), 1);
    EXPECT_EQ(statusOf(send(*client_, "GET", longLived)), 200);
}

// The store keeps the token only as its hash, and the log names no token, transfer id or envelope.
TEST_F(DeviceLinkRelayTest, NeitherTheStoreNorTheLogHoldsTheToken) {
    const Transfer transfer = newTransfer();
    const std::string envelope = zelvio::toBase64(zelvio::randomBytes(80));
    // Park, fetch and delete all run first, so each has had its chance to write to the store and
    // the log.
    ASSERT_EQ(statusOf(send(*client_, "PUT", transfer, parkBody(envelope, now() + 600))), 201);
    ASSERT_EQ(statusOf(send(*client_, "GET", transfer)), 200);
    ASSERT_EQ(statusOf(send(*client_, "DELETE", transfer)), 204);

    std::string stored;
    // Raw bytes are searched because SQLite can keep recent writes in the -wal file and deleted
    // content in its pages, where a query would not show them. A file that is absent adds nothing.
    for (const char* name : {"device_links.sqlite3", "device_links.sqlite3-wal"}) {
        std::ifstream file(server_.dataDirectory() / name, std::ios::binary);
        stored += std::string(std::istreambuf_iterator<char>(file), {});
    }
    const std::string log = server_.log();
    // Proves that requests are logged at all; an empty log would pass the searches below.
    ASSERT_NE(log.find("PUT auth.vesk.test/api/zelvio/device-links 201"), std::string::npos) << log;
    const zelvio::Bytes rawToken = zelvio::fromHex(transfer.token);
    EXPECT_EQ(stored.find(transfer.token), std::string::npos) << "the token is in the store";
    // Looks for the 32 raw bytes as well as the 64 hex digits. Building from iterators keeps any
    // zero bytes.
    EXPECT_EQ(stored.find(std::string(rawToken.begin(), rawToken.end())), std::string::npos);
    for (const std::string& secret : {transfer.token, transfer.transferId, envelope}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " is in the log";
    }
}

}  // namespace
