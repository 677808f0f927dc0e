// Any bytes as an export file: only the documented errors may come out, never a crash or a leak. Mutated files
// stop at the tag check, so an input that starts with 'D' is instead a document the harness seals under its own
// passphrase, and the reading after the tag check (the document's checks, the wiping of its strings) is fuzzed
// too. The format fixes the cost of the key derivation, so every input past the magic pays for a whole Argon2id
// (about 30 ms) or legacy PBKDF2 (about 0.5 s under the sanitizers); only the sealing key here is derived once.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "base/errors.h"
#include "crypto/aes_gcm.h"
#include "security/encrypted_export.h"

namespace zelvio {
namespace {

const SecretString& passphrase() {
    static const SecretString text = "fuzzing passphrase";
    return text;
}

// "ZLX2" | salt | nonce | the document sealed under the passphrase with that salt and nonce.
Bytes sealedDocument(ByteView document) {
    static constexpr std::uint8_t kMagic[4] = {'Z', 'L', 'X', '2'};
    static const Bytes salt(kExportSaltSize, 0x5A);
    static const GcmNonce nonce{};
    static const SecretBytes key = EncryptedExport::derive(passphrase(), salt);
    const GcmSealed sealed = aesGcmEncrypt(AesKeyView(key.data(), kAesKeySize), nonce, document);
    Bytes file(std::begin(kMagic), std::end(kMagic));
    file.insert(file.end(), salt.begin(), salt.end());
    file.insert(file.end(), nonce.begin(), nonce.end());
    file.insert(file.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
    file.insert(file.end(), sealed.tag.begin(), sealed.tag.end());
    return file;
}

}  // namespace
}  // namespace zelvio

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvio;
    const ByteView input(data, size);
    const Bytes file =
        size > 0 && data[0] == 'D' ? sealedDocument(input.subspan(1)) : Bytes(input.begin(), input.end());
    try {
        EncryptedExport::openContents(file, passphrase());
    } catch (const FormatError&) {
    } catch (const AuthenticationError&) {
    } catch (const TypeError&) {
    }
    return 0;
}
