#include "security/encrypted_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "core/json.h"
#include "crypto/aes_gcm.h"
#include "vault_fixture.h"

namespace zelvio {
namespace {

using testing::messageOf;
using testing::sampleContents;

const SecretString kPassphrase = "correct horse battery staple";
constexpr const char* kBadExport = "FormatException: Invalid Zelvio export";
constexpr const char* kBadContents = "FormatException: Invalid Zelvio export contents";
constexpr const char* kShortPassphrase = "Invalid argument(s): Recovery passphrase must contain at least 12 characters";

// Made by tests/support/make_export_fixture.py (Python's Argon2 and AES-GCM), with fixed salt and nonce:
//   printf '  correct horse battery  \n' | make_export_fixture.py --salt 000102030405060708090a0b0c0d0e0f
//     --nonce a0a1a2a3a4a5a6a7a8a9aaab v2.json out.zlx
// where v2.json is pythonContents() written as compact JSON.
constexpr const char* kPythonZlx2 =
    "5a4c5832000102030405060708090a0b0c0d0e0fa0a1a2a3a4a5a6a7a8a9aaab61ea0c4738692453f89b10bc06a5a7998d747f3b455975ac"
    "58e1070f2c46eb6f8c8b546cef7d0206534c582bcf273c14ce66ea554caf7d5a9f20e946f1d2348949469decaf9e7988ac84750b91e7b4c3"
    "773ca345cc1f4c9a053ecf8078b23fab5bc8520a2129418258faf6eee1a997def93cd537ad198eb489e1213a475e09184ed66c0f5ca4d3aa"
    "33739537673adb87eeef6377c0781dec8a1525a7d56298586d3a63b81c37e36b8c85ed41880eb16258068184563f0832a5c145f8b894930e"
    "fbdaf97dbddb47081698ad643667bc76815496f9ae1902cbfa725710d03dee91827f34a1d21846b5b31cebd0d9d3deea5b256f9de78366f3"
    "d84d55329ad84b0d1ee231d2cdf043218dc76bd7a0ceb0d45c445a1c18d6aab886287dc7ec5b68";
const SecretString kPythonPassphrase = "  correct horse battery  ";

// The legacy form, same script with --legacy and passphrase "legacy passphrase 1", of a version-1 document:
//   {"v":1,"accounts":[{"id":"old1","issuer":"Legacy","label":"bob","secret":"GEZDGNBVGY3TQOJQ",
//    "algorithm":"SHA1","digits":6,"period":30}]}
constexpr const char* kPythonZlx1 =
    "5a4c5831f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff0c0b0a090807060504030201b2ce5db22affff90808d2b3ceb1a152944b224d4a3ed12e1"
    "cac0812f0a1915e6438ef75f033792df2785a4530247c90e61b0a71aab45e853ee8ab946b6740a6877f9e0a7bdf4165f9ac3ad7291caf86b"
    "d13a905f5e816108deec6e285b4de222e427ba21af9dc9d3c24b05875cf90269d57a6a73fa8fa750273a72c757d6cead9af86d82b0f0f22d"
    "f5e145a5446ae7b50b5206dcb792f914";

VaultContents pythonContents() {
    return {.accounts = {{"py1", "Python", "alice@example.com", "JBSWY3DPEHPK3PXP", TotpAlgorithm::sha256, 8, 30}},
            .logins = {{"pl1", "Forum", "alice", "hunter2", "https://forum.example", ""}}};
}

// A "ZLX2" file around any plaintext, for documents the codec itself would never write.
Bytes sealText(std::string_view plaintext, const SecretString& passphrase) {
    const Bytes salt(kExportSaltSize, 0x11);
    const GcmNonce nonce{};
    const SecretBytes key = EncryptedExport::derive(passphrase, salt);
    const GcmSealed sealed = aesGcmEncrypt(AesKeyView(key.data(), kAesKeySize), nonce, asBytes(plaintext));
    Bytes file = {'Z', 'L', 'X', '2'};
    file.insert(file.end(), salt.begin(), salt.end());
    file.insert(file.end(), nonce.begin(), nonce.end());
    file.insert(file.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
    file.insert(file.end(), sealed.tag.begin(), sealed.tag.end());
    return file;
}

// The plaintext of a "ZLX2" file, decrypted here from the documented offsets rather than by the codec.
std::string decryptByLayout(const Bytes& file, const SecretString& passphrase) {
    const ByteView bytes(file);
    const SecretBytes key = EncryptedExport::derive(passphrase, bytes.subspan(4, 16));
    const SecretBytes plaintext = aesGcmDecrypt(AesKeyView(key.data(), kAesKeySize), bytes.subspan<20, 12>(),
                                                bytes.subspan(32, bytes.size() - 48), bytes.last<16>());
    return {plaintext.begin(), plaintext.end()};
}

TEST(EncryptedExport, RoundTripWritesTheDocumentedLayout) {
    const VaultContents contents = sampleContents();
    const Bytes file = EncryptedExport::sealContents(contents, kPassphrase);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "ZLX2");
    const std::string json = dumpJson(contents.toJson());
    EXPECT_EQ(file.size(), 48 + json.size());
    EXPECT_EQ(decryptByLayout(file, kPassphrase), json);
    EXPECT_EQ(EncryptedExport::openContents(file, kPassphrase), contents);

    const Bytes viaLists = EncryptedExport::seal(contents.accounts, kPassphrase, contents.logins);
    EXPECT_EQ(EncryptedExport::openContents(viaLists, kPassphrase), contents);
}

TEST(EncryptedExport, EmptyVaultIsAValidFile) {
    const Bytes file = EncryptedExport::sealContents({}, kPassphrase);
    EXPECT_EQ(decryptByLayout(file, kPassphrase), R"({"v":2,"accounts":[],"logins":[]})");
    EXPECT_EQ(EncryptedExport::openContents(file, kPassphrase), VaultContents{});
}

TEST(EncryptedExport, TwoSealsOfTheSameVaultDiffer) {
    const VaultContents contents = sampleContents(1, 1);
    const Bytes first = EncryptedExport::sealContents(contents, kPassphrase);
    const Bytes second = EncryptedExport::sealContents(contents, kPassphrase);
    ASSERT_EQ(first.size(), second.size());
    const auto part = [](const Bytes& file, std::size_t from, std::size_t to) {
        return Bytes(file.begin() + static_cast<std::ptrdiff_t>(from), file.begin() + static_cast<std::ptrdiff_t>(to));
    };
    EXPECT_NE(part(first, 4, 20), part(second, 4, 20));                         // salt
    EXPECT_NE(part(first, 20, 32), part(second, 20, 32));                       // nonce
    EXPECT_NE(part(first, 32, first.size()), part(second, 32, second.size()));  // ciphertext and tag
    EXPECT_EQ(EncryptedExport::openContents(first, kPassphrase), EncryptedExport::openContents(second, kPassphrase));
}

TEST(EncryptedExport, WrongPassphraseFailsTheTagCheck) {
    const Bytes file = EncryptedExport::sealContents(sampleContents(1, 0), kPassphrase);
    EXPECT_THROW(EncryptedExport::openContents(file, "correct horse battery stapler"), AuthenticationError);
    EXPECT_THROW(EncryptedExport::openContents(file, "Correct horse battery staple"), AuthenticationError);
}

TEST(EncryptedExport, EverySingleByteChangeIsRefused) {
    const Bytes original = EncryptedExport::sealContents({}, kPassphrase);
    for (std::size_t i = 0; i < original.size(); ++i) {
        Bytes changed = original;
        changed[i] ^= 0x01;  // the magic's last byte becomes "ZLX3", not the legacy "ZLX1"
        if (i < 4) {
            EXPECT_EQ(messageOf([&] { EncryptedExport::openContents(changed, kPassphrase); }), kBadExport) << i;
        } else {
            EXPECT_THROW(EncryptedExport::openContents(changed, kPassphrase), AuthenticationError) << i;
        }
    }
}

TEST(EncryptedExport, ShortFilesAndUnknownMagicsAreNotExports) {
    const Bytes valid = EncryptedExport::sealContents({}, kPassphrase);
    const auto withMagic = [&](std::string_view magic) {
        Bytes file = valid;
        std::copy(magic.begin(), magic.end(), file.begin());
        return file;
    };
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"magic only", Bytes{'Z', 'L', 'X', '2'}},
        {"48 bytes", Bytes(valid.begin(), valid.begin() + 48)},
        {"vault magic", withMagic("ZLV1")},
        {"lower case", withMagic("zlx2")},
        {"first byte", withMagic("YLX2")},
        {"future version", withMagic("ZLX3")},
        {"zero version", withMagic(std::string_view("ZLX\0", 4))},
    };
    for (const auto& [name, file] : cases) {
        EXPECT_EQ(messageOf([&file = file] { EncryptedExport::openContents(file, kPassphrase); }), kBadExport) << name;
    }
    // One byte more than the header and tag reaches the cipher.
    EXPECT_THROW(EncryptedExport::openContents(Bytes(valid.begin(), valid.begin() + 49), kPassphrase),
                 AuthenticationError);
}

TEST(EncryptedExport, PassphraseRuleCountsTrimmedUtf16Units) {
    const std::string eleven = "abcdefghijk";
    const std::string twelve = "abcdefghijkl";
    const std::string emoji = "\xF0\x9F\x94\x91";  // U+1F511, two UTF-16 units
    const std::string eAcute = "\xC3\xA9";         // U+00E9, one unit in two UTF-8 bytes
    const std::string ideographicSpace = "\xE3\x80\x80";
    std::string elevenAccents;
    for (int i = 0; i < 11; ++i) elevenAccents += eAcute;
    struct Case {
        std::string passphrase;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"", false},
        {eleven, false},
        {"   " + eleven + "   ", false},
        {"\t\n" + eleven + "\r\n", false},
        {ideographicSpace + eleven + "\xC2\xA0", false},  // Unicode spaces are trimmed too
        {elevenAccents, false},                           // 22 bytes, 11 characters
        {emoji + emoji + emoji + emoji + emoji + "a", false},
        {twelve, true},
        {"  " + twelve + "  ", true},
        {"abcde  fghij", true},  // inner spaces count
        {elevenAccents + eAcute, true},
        {emoji + emoji + emoji + emoji + emoji + emoji, true},
    };
    for (const Case& c : cases) {
        const SecretString passphrase(c.passphrase.begin(), c.passphrase.end());
        EXPECT_EQ(messageOf([&] { EncryptedExport::validatePassphrase(passphrase); }),
                  c.accepted ? "no error" : kShortPassphrase)
            << c.passphrase;
    }
}

TEST(EncryptedExport, SpacesAroundThePassphraseArePartOfTheKey) {
    const Bytes file = EncryptedExport::sealContents(sampleContents(1, 0), "  abcdefghijkl  ");
    EXPECT_THROW(EncryptedExport::openContents(file, "abcdefghijkl"), AuthenticationError);
    EXPECT_THROW(EncryptedExport::openContents(file, " abcdefghijkl "), AuthenticationError);
    EXPECT_EQ(EncryptedExport::openContents(file, "  abcdefghijkl  "), sampleContents(1, 0));
    EXPECT_EQ(messageOf([] { EncryptedExport::sealContents({}, "  abcdefghijk  "); }), kShortPassphrase);
}

TEST(EncryptedExport, PassphraseRuleComesBeforeTheFile) {
    for (const Bytes& file : {Bytes{}, Bytes(100, 0), EncryptedExport::sealContents({}, kPassphrase)}) {
        EXPECT_EQ(messageOf([&] { EncryptedExport::openContents(file, "short"); }), kShortPassphrase);
    }
}

TEST(EncryptedExport, DocumentsThatAreNotVaultsAreRefused) {
    struct Case {
        std::string plaintext;
        std::string description;
    };
    const std::vector<Case> cases = {
        {R"({"v":3,"accounts":[],"logins":[]})", kBadContents},  // not the vault's own version message
        {R"({"v":0,"accounts":[]})", kBadContents},
        {R"({"v":"2","accounts":[]})", kBadContents},
        {R"({"accounts":[]})", kBadContents},
        {R"({"v":2,"accounts":{}})", kBadContents},
        {R"({"v":2})", kBadContents},
        {"[]", kBadContents},
        {R"("vault")", kBadContents},
        {"null", kBadContents},
        {"42", kBadContents},
    };
    for (const Case& c : cases) {
        const Bytes file = sealText(c.plaintext, kPassphrase);
        EXPECT_EQ(messageOf([&] { EncryptedExport::openContents(file, kPassphrase); }), c.description) << c.plaintext;
    }
    // Text that is not JSON, or not UTF-8, fails with the reader's own format error.
    for (const std::string text : {"not json", "{\"v\":2,\"accounts\":[]", "\xFF\xFE{}"}) {
        EXPECT_THROW(EncryptedExport::openContents(sealText(text, kPassphrase), kPassphrase), FormatError) << text;
    }
    // A malformed account inside is the account reader's error.
    EXPECT_THROW(EncryptedExport::openContents(sealText(R"({"v":2,"accounts":[{"id":1}]})", kPassphrase), kPassphrase),
                 TypeError);
    // Version 1 documents, and non-array logins, read as the vault reads them.
    EXPECT_EQ(EncryptedExport::openContents(sealText(R"({"v":1,"accounts":[],"logins":5})", kPassphrase), kPassphrase),
              VaultContents{});
}

TEST(EncryptedExport, OpensFilesOfAnIndependentImplementation) {
    EXPECT_EQ(EncryptedExport::openContents(fromHex(kPythonZlx2), kPythonPassphrase), pythonContents());
    EXPECT_THROW(EncryptedExport::openContents(fromHex(kPythonZlx2), "correct horse battery"), AuthenticationError);

    const VaultContents legacy{.accounts = {{"old1", "Legacy", "bob", "GEZDGNBVGY3TQOJQ", TotpAlgorithm::sha1, 6, 30}}};
    EXPECT_EQ(EncryptedExport::openContents(fromHex(kPythonZlx1), "legacy passphrase 1"), legacy);
    EXPECT_THROW(EncryptedExport::openContents(fromHex(kPythonZlx1), "legacy passphrase 2"), AuthenticationError);
}

}  // namespace
}  // namespace zelvio
