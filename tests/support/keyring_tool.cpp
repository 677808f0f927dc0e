// zelvio-test-keyring lock|unlock: locks or unlocks the test session's login keyring, for shell tests.
// Prints nothing on success; exits 1 with a message on failure.
#include <cstdio>
#include <exception>
#include <string_view>

#include "support/keyring_lock.h"

int main(int argc, char** argv) {
    const std::string_view command = argc == 2 ? argv[1] : "";
    try {
        if (command == "lock") {
            zelvio::test::lockLoginKeyring();
        } else if (command == "unlock") {
            zelvio::test::unlockLoginKeyring();
        } else {
            std::fputs("usage: zelvio-test-keyring lock|unlock\n", stderr);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelvio-test-keyring: %s\n", error.what());
        return 1;
    }
    return 0;
}
