// zelvio-test-backup-credentials write VAULT_ID | read: the backup credentials in the session's Secret Service, for
// tests that need a profile with them or check what arrived. write takes the token from standard input; read prints
// "VAULT_ID TOKEN", or nothing when there are none.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/libsecret_store.h"
#include "security/secure_backup_credential_store.h"

int main(int argc, char** argv) {
    const std::string_view command = argc >= 2 ? argv[1] : "";
    try {
        zelvio::LibsecretStore secure;
        zelvio::SecureBackupCredentialStore store(secure);
        if (command == "write" && argc == 3) {
            std::string token;
            std::getline(std::cin, token);
            store.write({argv[2], zelvio::SecretString(token)});
        } else if (command == "read" && argc == 2) {
            if (const auto credentials = store.read())
                std::cout << credentials->vaultId << ' ' << credentials->token << '\n';
        } else {
            std::fputs("usage: zelvio-test-backup-credentials write VAULT_ID | read\n", stderr);
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelvio-test-backup-credentials: %s\n", error.what());
        return 1;
    }
    return 0;
}
