// Any bytes as an export file: only the documented errors may come out, never a crash or a leak. Nearly every
// input stops at the tag check; each one still pays for a full Argon2id derivation.

#include <cstddef>
#include <cstdint>

#include "base/errors.h"
#include "security/encrypted_export.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvio;
    static const SecretString passphrase = "fuzzing passphrase";
    try {
        EncryptedExport::openContents(ByteView(data, size), passphrase);
    } catch (const FormatError&) {
    } catch (const AuthenticationError&) {
    } catch (const TypeError&) {
    }
    return 0;
}
