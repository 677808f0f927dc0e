#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/base64.h"
#include "base/errors.h"
#include "security/backup_credentials.h"
#include "support/error_message.h"

namespace zelvio {
namespace {

using testing::formatMessage;

std::string plain(const SecretString& text) {
    return {text.begin(), text.end()};
}

TEST(BackupCredentialsTest, RandomValuesAreUnpaddedBase64UrlOfTheirLength) {
    // Every length modulo 3, where standard encoders add one or two "=".
    for (const std::size_t count : {1U, 2U, 3U, 16U, 32U}) {
        const std::string text = plain(randomBase64Url(count));
        EXPECT_EQ(text.size(), (count * 4 + 2) / 3) << count;
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << text;
        EXPECT_EQ(fromBase64Url(text).size(), count);
    }
    std::set<std::string> tokens;
    for (int i = 0; i < 20; ++i) {
        const BackupCredentials credentials = generateBackupCredentials();
        EXPECT_EQ(credentials.vaultId.size(), 22U);
        EXPECT_EQ(credentials.token.size(), 43U);
        tokens.insert(plain(credentials.token));
        tokens.insert(plain(generateBackupToken()));
    }
    EXPECT_EQ(tokens.size(), 40U);
}

TEST(BackupCredentialsTest, TheKitIsThisExactTextAndReadsBack) {
    const BackupCredentials credentials{.vaultId = "AAECAwQFBgcICQoLDA0ODw",
                                        .token = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8"};
    const SecretString kit = credentials.toRecoveryKit("https://auth.vesk.test/api/zelvio/backups");
    EXPECT_EQ(plain(kit),
              "{\n"
              "  \"format\": \"ZelvioRecoveryKit1\",\n"
              "  \"endpoint\": \"https://auth.vesk.test/api/zelvio/backups\",\n"
              "  \"vaultId\": \"AAECAwQFBgcICQoLDA0ODw\",\n"
              "  \"token\": \"ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8\"\n"
              "}");
    EXPECT_EQ(BackupCredentials::fromRecoveryKit(std::string_view(kit.data(), kit.size())), credentials);

    const BackupCredentials generated = generateBackupCredentials();
    const SecretString generatedKit = generated.toRecoveryKit("https://h/x");
    EXPECT_EQ(BackupCredentials::fromRecoveryKit(std::string_view(generatedKit.data(), generatedKit.size())),
              generated);
}

TEST(BackupCredentialsTest, KitsAreReadLeniently) {
    // Another endpoint, other members, compact form: only format, vaultId and token count.
    const BackupCredentials read = BackupCredentials::fromRecoveryKit(
        R"({"token":"t","extra":1,"vaultId":"v","endpoint":"https://elsewhere.example/x","format":"ZelvioRecoveryKit1"})");
    EXPECT_EQ(read, (BackupCredentials{.vaultId = "v", .token = "t"}));
}

TEST(BackupCredentialsTest, MalformedKitsAreRefused) {
    const std::string invalid = "Invalid Zelvio recovery kit";
    const struct {
        const char* kit;
        bool notJson;
    } cases[] = {
        {R"({"format":"ZelvioRecoveryKit1","vaultId":"v","token":7})", false},
        {R"({"format":"ZelvioRecoveryKit1","vaultId":"v"})", false},
        {R"({"format":"ZelvioRecoveryKit1","vaultId":null,"token":"t"})", false},
        {R"({"format":"ZelvioRecoveryKit2","vaultId":"v","token":"t"})", false},
        {R"({"format":"zelviorecoverykit1","vaultId":"v","token":"t"})", false},
        {R"({"vaultId":"v","token":"t"})", false},
        {R"({"format":1,"vaultId":"v","token":"t"})", false},
        {R"(["ZelvioRecoveryKit1","v","t"])", false},
        {R"("ZelvioRecoveryKit1")", false},
        {"{}", false},
        {"", true},
        {"   ", true},
        {"{\"format\":\"ZelvioRecoveryKit1\",", true},
        {"format: ZelvioRecoveryKit1", true},
    };
    for (const auto& entry : cases) {
        const std::string message = formatMessage([&] { BackupCredentials::fromRecoveryKit(entry.kit); });
        if (entry.notJson) {
            EXPECT_NE(message, invalid) << entry.kit;
            EXPECT_NE(message, "no error") << entry.kit;
        } else {
            EXPECT_EQ(message, invalid) << entry.kit;
        }
    }
}

}  // namespace
}  // namespace zelvio
