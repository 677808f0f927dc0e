// The dev server's cloud backup service as the app's client meets it: the status rules of every request, the
// copies kept across restarts and across SIGKILL in the middle of writes, and no token or uploaded body in what
// the server stores or logs.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/bytes.h"
#include "build_config.h"
#include "crypto/random.h"
#include "crypto/sha256.h"
#include "devserver_process.h"

namespace {

using Json = nlohmann::ordered_json;
using zelvio::testing::DevServer;

const std::string kBackups = "/api/zelvio/backups";
const std::string kRotate = "/api/zelvio/backups/rotate-token";

struct Credentials {
    std::string vaultId;
    std::string token;
};

std::string randomBase64Url(std::size_t count) {
    return zelvio::toBase64Url(zelvio::randomBytes(count));
}

Credentials newCredentials() {
    return {randomBase64Url(16), randomBase64Url(32)};
}

std::string blobBody(const std::string& base64Blob) {
    return Json{{"encryptedBlob", base64Blob}}.dump();
}

std::string rotateBody(const std::string& newToken) {
    return Json{{"newToken", newToken}}.dump();
}

std::string quoted(std::int64_t revision) {
    return "\"" + std::to_string(revision) + "\"";
}

// One request as the app sends it: its headers in its order, If-Match only when given.
httplib::Result send(httplib::SSLClient& client, const std::string& method, const std::string& path,
                     const Credentials& credentials, const std::optional<std::string>& ifMatch,
                     const std::string& body = {}) {
    httplib::Headers headers{{"Authorization", "Bearer " + credentials.token},
                             {"X-Zelvio-Vault-Id", credentials.vaultId},
                             {"Cache-Control", "no-store"}};
    if (ifMatch) headers.emplace("If-Match", *ifMatch);
    if (method == "GET") return client.Get(path, headers);
    if (method == "PUT") return client.Put(path, headers, body, "application/json; charset=utf-8");
    if (method == "DELETE") return client.Delete(path, headers);
    return client.Post(path, headers, body, "application/json; charset=utf-8");
}

std::unique_ptr<httplib::SSLClient> authClient(const DevServer& server) {
    return server.client(zelvio::build::kAuthHost);
}

// The status, or -1 when no answer came.
int statusOf(const httplib::Result& result) {
    return result ? result->status : -1;
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The database with its write-ahead log and index, where a change sits before a checkpoint.
std::string storedBytes(const std::filesystem::path& dataDirectory) {
    std::string bytes;
    for (const char* name : {"backups.sqlite3", "backups.sqlite3-wal", "backups.sqlite3-shm"}) {
        bytes += fileBytes(dataDirectory / name);
    }
    return bytes;
}

// A folder that outlives the servers started on it.
class DataFolder {
public:
    DataFolder() {
        std::string folder = (std::filesystem::temp_directory_path() / "zelvio-backups-XXXXXX").string();
        if (mkdtemp(folder.data()) != nullptr) path_ = folder;
    }
    ~DataFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A dev server of its own per test, and a client of its authentication host.
class BackupServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(server_.port(), 0) << server_.firstLine(); }

    const DevServer server_;
    const std::unique_ptr<httplib::SSLClient> client_ = authClient(server_);
};

TEST_F(BackupServiceTest, EveryRequestFollowsTheRevisionAndTheToken) {
    const Credentials owner = newCredentials();
    const Credentials wrongToken{owner.vaultId, randomBase64Url(32)};
    const Credentials otherVault{randomBase64Url(16), owner.token};
    const Credentials rotated{owner.vaultId, randomBase64Url(32)};
    const Credentials shortId{"AAAA", owner.token};
    const std::string blobA = zelvio::toBase64(zelvio::randomBytes(300));
    const std::string blobB = zelvio::toBase64(zelvio::randomBytes(301));
    const std::string none;

    const struct Step {
        const char* what;
        std::string method;
        const Credentials& who;
        std::optional<std::string> ifMatch;
        std::string body;
        int status;
        std::int64_t revision;  // of the envelope or the rotation's answer, on success
        const std::string& blob;
    } steps[] = {
        {"nothing stored yet", "GET", owner, std::nullopt, "", 404, 0, none},
        {"no copy to replace", "PUT", owner, quoted(1), blobBody(blobA), 404, 0, none},
        {"no copy to delete", "DELETE", owner, quoted(1), "", 404, 0, none},
        {"no copy to rotate", "POST", owner, quoted(1), rotateBody(rotated.token), 404, 0, none},
        {"a new copy needs the app's id size", "PUT", shortId, "*", blobBody(blobA), 400, 0, none},
        {"create", "PUT", owner, "*", blobBody(blobA), 201, 1, blobA},
        {"create over a stored copy", "PUT", owner, "*", blobBody(blobB), 409, 0, none},
        {"create over someone's copy", "PUT", wrongToken, "*", blobBody(blobB), 409, 0, none},
        {"download", "GET", owner, std::nullopt, "", 200, 1, blobA},
        {"download with another token", "GET", wrongToken, std::nullopt, "", 404, 0, none},
        {"download under another id", "GET", otherVault, std::nullopt, "", 404, 0, none},
        {"replace at a later revision", "PUT", owner, quoted(2), blobBody(blobB), 409, 0, none},
        {"replace with another token", "PUT", wrongToken, quoted(1), blobBody(blobB), 404, 0, none},
        {"replace without If-Match", "PUT", owner, std::nullopt, blobBody(blobB), 428, 0, none},
        {"replace with a weak tag", "PUT", owner, "W/\"1\"", blobBody(blobB), 400, 0, none},
        {"replace with an unquoted revision", "PUT", owner, "1", blobBody(blobB), 400, 0, none},
        {"body not JSON", "PUT", owner, quoted(1), "encryptedBlob", 400, 0, none},
        {"body without the blob", "PUT", owner, quoted(1), R"({"blob":"AAAA"})", 400, 0, none},
        {"blob not base64", "PUT", owner, quoted(1), blobBody("not base64!"), 400, 0, none},
        {"blob without its padding", "PUT", owner, quoted(1), blobBody("AAA"), 400, 0, none},
        {"empty blob", "PUT", owner, quoted(1), blobBody(""), 400, 0, none},
        {"replace", "PUT", owner, quoted(1), blobBody(blobB), 200, 2, blobB},
        {"download the replacement", "GET", owner, std::nullopt, "", 200, 2, blobB},
        {"rotate at an old revision", "POST", owner, quoted(1), rotateBody(rotated.token), 409, 0, none},
        {"rotate without If-Match", "POST", owner, std::nullopt, rotateBody(rotated.token), 428, 0, none},
        {"rotate with another token", "POST", wrongToken, quoted(2), rotateBody(rotated.token), 404, 0, none},
        {"rotate to a short token", "POST", owner, quoted(2), rotateBody("abc"), 400, 0, none},
        {"rotate to a number", "POST", owner, quoted(2), R"({"newToken":7})", 400, 0, none},
        {"rotate", "POST", owner, quoted(2), rotateBody(rotated.token), 200, 3, none},
        {"the old token no longer opens it", "GET", owner, std::nullopt, "", 404, 0, none},
        {"the old token no longer replaces it", "PUT", owner, quoted(3), blobBody(blobA), 404, 0, none},
        {"the new token opens it, blob kept", "GET", rotated, std::nullopt, "", 200, 3, blobB},
        {"delete without If-Match", "DELETE", rotated, std::nullopt, "", 428, 0, none},
        {"delete at an old revision", "DELETE", rotated, quoted(2), "", 409, 0, none},
        {"delete with the old token", "DELETE", owner, quoted(3), "", 404, 0, none},
        {"delete", "DELETE", rotated, quoted(3), "", 204, 0, none},
        {"gone", "GET", rotated, std::nullopt, "", 404, 0, none},
        {"delete again", "DELETE", rotated, quoted(3), "", 404, 0, none},
        {"create again after the delete", "PUT", owner, "*", blobBody(blobA), 201, 1, blobA},
    };

    std::string createdAt;
    const std::regex iso8601(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto result =
            send(*client_, step.method, step.method == "POST" ? kRotate : kBackups, step.who, step.ifMatch, step.body);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, step.status) << result->body;
        EXPECT_EQ(result->get_header_value("Cache-Control"), "no-store");
        if (step.status == 204) {
            EXPECT_EQ(result->body, "");
            createdAt.clear();
            continue;
        }
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        const Json body = Json::parse(result->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << result->body;
        if (step.status >= 400) {
            ASSERT_TRUE(body.contains("error") && body.at("error").is_string()) << result->body;
            EXPECT_FALSE(body.at("error").get<std::string>().empty());
            continue;
        }
        if (step.method == "POST") {
            EXPECT_EQ(body, (Json{{"revision", step.revision}}));
            continue;
        }
        std::vector<std::string> keys;
        for (const auto& [key, value] : body.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"encryptedBlob", "revision", "createdAt", "updatedAt"}));
        EXPECT_EQ(body.value("encryptedBlob", ""), step.blob);
        EXPECT_EQ(body.value("revision", std::int64_t{0}), step.revision);
        const std::string created = body.value("createdAt", "");
        EXPECT_TRUE(std::regex_match(created, iso8601)) << created;
        EXPECT_TRUE(std::regex_match(body.value("updatedAt", ""), iso8601)) << body.value("updatedAt", "");
        // The copy keeps the time it was first made through replacements and rotations.
        if (createdAt.empty()) createdAt = created;
        EXPECT_EQ(created, createdAt);
    }
}

TEST_F(BackupServiceTest, RefusesOtherMethodsAndBodiesOverTheLimit) {
    const Credentials owner = newCredentials();

    // A body of exactly 12 MiB is taken; one byte more is refused before it is kept.
    constexpr std::size_t kLimit = std::size_t{12} << 20;
    const std::string frame = blobBody("");
    const std::string largest = blobBody(zelvio::toBase64(zelvio::Bytes((kLimit - frame.size()) / 4 * 3, 0x5a)));
    ASSERT_EQ(largest.size(), kLimit);
    const std::string tooLarge = largest.substr(0, largest.size() - 1) + " }";

    const struct {
        const char* what;
        std::string method;
        std::string path;
        std::string body;
        int status;
    } cases[] = {
        {"a body one byte over the limit", "PUT", kBackups, tooLarge, 413},
        {"a body at the limit", "PUT", kBackups, largest, 201},
        {"POST to the copy", "POST", kBackups, "{}", 405},
        {"GET of the rotation", "GET", kRotate, "", 405},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = send(*client_, c.method, c.path, owner, "*", c.body);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, c.status);
        const Json body = Json::parse(result->body, nullptr, false);
        if (c.status >= 400) {
            EXPECT_TRUE(body.is_object() && body.contains("error") && body.at("error").is_string()) << result->body;
        }
        if (c.status == 405) {
            EXPECT_EQ(result->get_header_value("Allow"), c.path == kBackups ? "GET, PUT, DELETE" : "POST");
        }
    }
}

// One copy as a write leaves it.
struct CopyState {
    Credentials credentials;
    std::int64_t revision = 0;
    std::string blob;  // base64, as the envelope carries it
};

// What a client knows of one copy: the last write answered, and the one sent when the server died.
struct KnownCopy {
    CopyState answered;
    std::optional<CopyState> inFlight;
};

// Uploads and rotations of one copy, one after another, until the server stops answering.
void hammer(KnownCopy& copy, const DevServer& server, std::uint32_t seed) {
    const auto client = authClient(server);
    std::mt19937 random(seed);
    for (;;) {
        const CopyState& now = copy.answered;
        CopyState next = now;
        next.revision = now.revision + 1;
        const bool rotate = random() % 3 == 0;
        if (rotate) {
            next.credentials.token = randomBase64Url(32);
        } else {
            // Large enough that a write takes a while, so a kill often lands inside one.
            next.blob = zelvio::toBase64(zelvio::randomBytes(std::size_t{64} * 1024 + random() % 1024));
        }
        copy.inFlight = next;
        const auto result =
            rotate ? send(*client, "POST", kRotate, now.credentials, quoted(now.revision),
                          rotateBody(next.credentials.token))
                   : send(*client, "PUT", kBackups, now.credentials, quoted(now.revision), blobBody(next.blob));
        if (!result) return;
        ASSERT_EQ(result->status, 200) << result->body;
        copy.answered = next;
        copy.inFlight.reset();
    }
}

std::optional<Json> download(httplib::SSLClient& client, const Credentials& credentials) {
    const auto result = send(client, "GET", kBackups, credentials, std::nullopt);
    if (!result || result->status != 200) return std::nullopt;
    return Json::parse(result->body);
}

// Killed at random moments while threads write, the server restarted on the same data keeps every copy as the
// last write answered or the one in flight, whole, and opened by that write's token alone.
TEST(BackupServiceRestartTest, ASigkillMidWriteLeavesEveryCopyOldOrNewWhole) {
    // A write into a connection the kill closed must fail that request, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    const DataFolder data;
    constexpr int kCopies = 4;
    constexpr int kKills = 12;
    std::vector<KnownCopy> copies(kCopies);
    {
        const DevServer server(0, data.path());
        ASSERT_NE(server.port(), 0) << server.firstLine();
        auto client = authClient(server);
        for (auto& copy : copies) {
            copy.answered = {newCredentials(), 1, zelvio::toBase64(zelvio::randomBytes(1000))};
            const auto created =
                send(*client, "PUT", kBackups, copy.answered.credentials, "*", blobBody(copy.answered.blob));
            ASSERT_EQ(statusOf(created), 201);
        }
    }

    std::mt19937 random(std::random_device{}());
    int resolvedNew = 0, resolvedOld = 0;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round + 1));
        {
            DevServer server(0, data.path());
            ASSERT_NE(server.port(), 0) << server.firstLine();
            std::vector<std::thread> writers;
            writers.reserve(copies.size());
            for (auto& copy : copies) {
                writers.emplace_back(hammer, std::ref(copy), std::cref(server), static_cast<std::uint32_t>(random()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 400));
            server.stop(SIGKILL);
            for (auto& writer : writers) writer.join();
        }
        if (HasFatalFailure()) return;

        const DevServer server(0, data.path());
        ASSERT_NE(server.port(), 0) << server.firstLine();
        auto client = authClient(server);
        for (auto& copy : copies) {
            ASSERT_TRUE(copy.inFlight) << "a writer stopped without a write in flight";
            const CopyState& known = copy.answered;
            const CopyState& sent = *copy.inFlight;
            const bool rotation = sent.credentials.token != known.credentials.token;
            const auto byOld = download(*client, known.credentials);
            const auto byNew = rotation ? download(*client, sent.credentials) : std::nullopt;
            // Exactly one token opens it: a rotation is never half done.
            ASSERT_NE(byOld.has_value(), byNew.has_value()) << "old and new token both " << (byOld ? "open" : "fail");
            const Json& found = byOld ? *byOld : *byNew;
            const std::int64_t revision = found.at("revision").get<std::int64_t>();
            const std::string blob = found.at("encryptedBlob").get<std::string>();
            const bool isNew = revision == sent.revision && blob == sent.blob && (rotation == byNew.has_value());
            const bool isOld = byOld && revision == known.revision && blob == known.blob;
            ASSERT_TRUE(isNew || isOld) << "revision " << revision << ", answered " << known.revision << ", sent "
                                        << sent.revision;
            if (isNew) {
                copy.answered = sent;
                ++resolvedNew;
            } else {
                ++resolvedOld;
            }
            copy.inFlight.reset();
        }
    }
    RecordProperty("writesInFlightThatLanded", resolvedNew);
    RecordProperty("writesInFlightThatDidNot", resolvedOld);
    std::cout << "writes in flight at the kills: " << resolvedNew << " landed, " << resolvedOld << " did not\n";
}

TEST(BackupServiceRestartTest, ARestartKeepsTheCopiesAndTheirTokens) {
    const DataFolder data;
    const Credentials owner = newCredentials();
    const Credentials rotated{owner.vaultId, randomBase64Url(32)};
    const std::string blob = zelvio::toBase64(zelvio::randomBytes(500));
    std::string before;
    {
        const DevServer server(0, data.path());
        ASSERT_NE(server.port(), 0) << server.firstLine();
        auto client = authClient(server);
        ASSERT_EQ(statusOf(send(*client, "PUT", kBackups, owner, "*", blobBody(blob))), 201);
        ASSERT_EQ(statusOf(send(*client, "POST", kRotate, owner, quoted(1), rotateBody(rotated.token))), 200);
        const auto downloaded = send(*client, "GET", kBackups, rotated, std::nullopt);
        ASSERT_EQ(statusOf(downloaded), 200);
        before = downloaded->body;
    }
    const DevServer server(0, data.path());
    ASSERT_NE(server.port(), 0) << server.firstLine();
    auto client = authClient(server);
    const auto after = send(*client, "GET", kBackups, rotated, std::nullopt);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(after->body, before);
    EXPECT_EQ(Json::parse(after->body).at("revision"), 2);
    EXPECT_EQ(statusOf(send(*client, "GET", kBackups, owner, std::nullopt)), 404);
}

// The server keeps a token only as its SHA-256 and never logs a header or a body: neither token of a rotation, the
// vault id, nor the uploaded bytes (raw or in base64) appear in its log, and no token appears in its database, which
// holds the hash of the current one. The uploaded bytes are sealed already on the phone, so that the database holds
// them is as it must be; a marker inside them is what shows that the log does not.
TEST_F(BackupServiceTest, NeitherTheDatabaseNorTheLogHoldsATokenOrTheUpload) {
    const Credentials owner = newCredentials();
    const Credentials rotated{owner.vaultId, randomBase64Url(32)};
    const std::string marker = "zelvio-uploaded-marker-" + randomBase64Url(12);
    zelvio::Bytes sealed = zelvio::randomBytes(200);
    sealed.insert(sealed.begin() + 100, marker.begin(), marker.end());
    const std::string blob = zelvio::toBase64(sealed);

    ASSERT_EQ(statusOf(send(*client_, "PUT", kBackups, owner, "*", blobBody(blob))), 201);
    ASSERT_EQ(statusOf(send(*client_, "PUT", kBackups, owner, quoted(1), blobBody(blob))), 200);
    ASSERT_EQ(statusOf(send(*client_, "GET", kBackups, owner, std::nullopt)), 200);
    ASSERT_EQ(statusOf(send(*client_, "POST", kRotate, owner, quoted(2), rotateBody(rotated.token))), 200);
    ASSERT_EQ(statusOf(send(*client_, "PUT", kBackups, owner, quoted(3), blobBody(blob))), 404);

    const std::string stored = storedBytes(server_.dataDirectory());
    const std::string log = server_.log();
    ASSERT_NE(log.find("PUT auth.vesk.test/api/zelvio/backups 201"), std::string::npos) << log;
    const auto hash = zelvio::sha256(zelvio::asBytes(rotated.token));
    EXPECT_NE(stored.find(std::string(hash.begin(), hash.end())), std::string::npos) << "the token's hash is not kept";
    EXPECT_NE(stored.find(marker), std::string::npos) << "the sealed bytes are not kept as they came";
    for (const std::string& secret : {owner.token, rotated.token}) {
        EXPECT_EQ(stored.find(secret), std::string::npos) << "a token is in the database";
        EXPECT_EQ(log.find(secret), std::string::npos) << "a token is in the log";
    }
    for (const std::string& body : {marker, blob, owner.vaultId}) {
        EXPECT_EQ(log.find(body), std::string::npos) << body << " is in the log";
    }
}

}  // namespace
