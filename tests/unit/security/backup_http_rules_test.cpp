// What the backup client sends and how it reads answers, against canned responses.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/http_client.h"
#include "security/backup_envelope.h"
#include "security/zelvio_backup_http_api.h"
#include "support/error_message.h"

namespace zelvio {
namespace {

using testing::formatMessage;

TEST(BackupHttpRulesTest, HeadersComeInOrderWithTheIfMatchForms) {
    const SecretString token = "tok";
    const std::vector<HttpHeader> common = {
        {"Authorization", "Bearer tok"}, {"X-Zelvio-Vault-Id", "vid"}, {"Cache-Control", "no-store"}};
    EXPECT_EQ(backupHeaders("vid", token, false, std::nullopt), common);

    std::vector<HttpHeader> create = common;
    create.push_back({"If-Match", "*"});
    EXPECT_EQ(backupHeaders("vid", token, true, std::nullopt), create);
    // Creating wins over a revision.
    EXPECT_EQ(backupHeaders("vid", token, true, 7), create);

    std::vector<HttpHeader> revision = common;
    revision.push_back({"If-Match", "\"7\""});
    EXPECT_EQ(backupHeaders("vid", token, false, 7), revision);
    revision.back().value = "\"0\"";
    EXPECT_EQ(backupHeaders("vid", token, false, 0), revision);
}

// The exception's type and its description, or "success".
std::string outcome(int status, const std::string& body) {
    try {
        requireBackupSuccess({.status = status, .headers = {}, .body = body});
    } catch (const BackupConflictException& error) {
        return "conflict: " + error.description();
    } catch (const StateError& error) {
        return error.description();
    }
    return "success";
}

TEST(BackupHttpRulesTest, StatusRules) {
    const struct {
        int status;
        const char* body;
        const char* expected;
    } cases[] = {
        {200, "", "success"},
        {201, "not json", "success"},
        {299, "", "success"},
        {409, R"({"error":"revision mismatch"})",
         "conflict: The cloud backup changed. Refresh it before trying again."},
        {500, R"({"error":"Storage is full"})", "Bad state: Storage is full"},
        {500, "<html>oops</html>", "Bad state: Backup request failed (500)"},
        {404, "", "Bad state: Backup request failed (404)"},
        {404, R"({"error":"Unknown vault"})", "Bad state: Unknown vault"},
        {413, R"({"error":7})", "Bad state: Backup request failed (413)"},
        {400, R"(["error","x"])", "Bad state: Backup request failed (400)"},
        {300, "", "Bad state: Backup request failed (300)"},
        {199, "", "Bad state: Backup request failed (199)"},
    };
    for (const auto& entry : cases) EXPECT_EQ(outcome(entry.status, entry.body), entry.expected) << entry.status;
}

TEST(BackupHttpRulesTest, EnvelopeIsRead) {
    using namespace std::chrono;
    const BackupEnvelope envelope = BackupEnvelope::fromJsonBody(
        R"({"encryptedBlob":"WkxYMgAB","revision":12,"createdAt":"2026-03-01T10:20:30.5Z","updatedAt":null})");
    EXPECT_EQ(envelope.encryptedBlob, (Bytes{'Z', 'L', 'X', '2', 0x00, 0x01}));
    EXPECT_EQ(envelope.revision, 12);
    ASSERT_TRUE(envelope.createdAt.has_value());
    EXPECT_EQ(*envelope.createdAt, sys_days(2026y / March / 1) + 10h + 20min + 30s + 500ms);

    // Times absent, or present but unreadable, give none; an empty blob is a blob.
    for (const char* body : {R"({"encryptedBlob":"","revision":1})",
                             R"({"encryptedBlob":"","revision":1,"createdAt":"yesterday","updatedAt":"2026-13-01"})",
                             R"({"encryptedBlob":"","revision":1,"createdAt":null})"}) {
        const BackupEnvelope read = BackupEnvelope::fromJsonBody(body);
        EXPECT_FALSE(read.createdAt.has_value()) << body;
        EXPECT_TRUE(read.encryptedBlob.empty()) << body;
    }
}

TEST(BackupHttpRulesTest, MalformedEnvelopesAreRefused) {
    const std::string omitted = "Backup server omitted encrypted data";
    for (const char* body : {R"({"revision":1})", R"({"encryptedBlob":null,"revision":1})",
                             R"({"encryptedBlob":["WkxY"],"revision":1})"}) {
        EXPECT_EQ(formatMessage([&] { BackupEnvelope::fromJsonBody(body); }), omitted) << body;
    }
    // Not JSON, or a blob that is not standard padded Base64: the decoders' own FormatError.
    for (const char* body :
         {"", "<html>", R"({"encryptedBlob":"WkxYMg","revision":1})", R"({"encryptedBlob":"WkxY_w==","revision":1})"}) {
        const std::string message = formatMessage([&] { BackupEnvelope::fromJsonBody(body); });
        EXPECT_NE(message, "no error") << body;
        EXPECT_NE(message, omitted) << body;
    }
    for (const char* body : {R"([])", R"("WkxY")", R"({"encryptedBlob":"WkxY","revision":"1"})",
                             R"({"encryptedBlob":"WkxY","revision":1.5})", R"({"encryptedBlob":"WkxY"})",
                             R"({"encryptedBlob":"WkxY","revision":1,"createdAt":12})",
                             R"({"encryptedBlob":"WkxY","revision":1,"updatedAt":true})"}) {
        EXPECT_THROW(BackupEnvelope::fromJsonBody(body), TypeError) << body;
    }
}

TEST(BackupHttpRulesTest, RotationAnswerGivesTheRevision) {
    EXPECT_EQ(readRotatedRevision(R"({"revision":8,"updatedAt":"2026-03-01T10:20:30Z"})"), 8);
    EXPECT_THROW(readRotatedRevision("[8]"), TypeError);
    EXPECT_THROW(readRotatedRevision(R"({"revision":"8"})"), TypeError);
    EXPECT_THROW(readRotatedRevision(R"({})"), TypeError);
    EXPECT_THROW(readRotatedRevision("8 revisions"), FormatError);
}

TEST(BackupHttpRulesTest, EndpointComesFromTheAuthenticationHost) {
    ServiceConfig config;
    config.authHost = "auth.vesk.test";
    EXPECT_EQ(ZelvioBackupHttpApi::defaultEndpoint(config), "https://auth.vesk.test/api/zelvio/backups");
}

}  // namespace
}  // namespace zelvio
