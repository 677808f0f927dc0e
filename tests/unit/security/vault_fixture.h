/*
 * Gives vault tests a throwaway vault with an in-memory key store, predictable contents to put in
 * it, and errors as comparable text.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/errors.h"

#include "platform/memory_secure_store.h"
#include "security/encrypted_vault.h"
#include "support/temp_dir.h"

namespace zelvio::testing {

// Entries are numbered from 0, so sampleContents(1, 2) holds acc0, login0 and login1, and
// different counts never compare equal.
inline VaultContents sampleContents(int accounts = 2, int logins = 2) {
    VaultContents contents;
    for (int i = 0; i < accounts; ++i) {
        contents.accounts.push_back({"acc" + std::to_string(i), "Issuer " + std::to_string(i),
                                     "user" + std::to_string(i), "JBSWY3DPEHPK3PXP", TotpAlgorithm::sha1, 6, 30});
    }
    for (int i = 0; i < logins; ++i) {
        contents.logins.push_back({"login" + std::to_string(i), "Site " + std::to_string(i), "me",
                                   "pw" + std::to_string(i), "https://example.com", ""});
    }
    return contents;
}

// The description of the error `action` raised, or "no error".
inline std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ZelvioError& error) {
        // Other exception types pass through and fail the test.
        return error.description();
    }
    return "no error";
}

class VaultTest : public ::testing::Test {
protected:
    // Declaration order matters: `vault` is built from `dir` and `store`, and is destroyed before
    // them.
    TempDir dir;
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    EncryptedVault vault = EncryptedVault::inDirectory(dir.path() / "app.vesk.zelvio", store);
};

}  // namespace zelvio::testing
