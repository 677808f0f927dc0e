// The scanning phone's reading of a device link on any input: the envelope opened (under a key derived once, as
// PBKDF2 per input would starve the fuzzer) and the snapshot decoded. Only the product's own errors may leave them,
// and a snapshot that reads encodes back to one that reads the same.
//   first byte even: the rest is an envelope; odd: the rest is snapshot text, sealed here so that it opens.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/errors.h"
#include "crypto/aes_gcm.h"
#include "crypto/pbkdf2.h"
#include "device_link/device_link_crypto.h"
#include "device_link/device_link_snapshot.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The salt of the seeds in corpus/fuzz_device_link_snapshot.
const zelvio::Bytes kSalt(16, 0x5a);

const zelvio::SecretBytes& key() {
    static const zelvio::SecretBytes derived = zelvio::DeviceLinkCrypto::deriveKey("123456", kSalt);
    return derived;
}

zelvio::Bytes sealedHere(zelvio::ByteView plain) {
    const zelvio::GcmNonce nonce{};
    const auto sealed = zelvio::aesGcmEncrypt(zelvio::AesKeyView(key().data(), zelvio::kAesKeySize), nonce, plain);
    zelvio::Bytes envelope{1};
    envelope.insert(envelope.end(), kSalt.begin(), kSalt.end());
    envelope.insert(envelope.end(), nonce.begin(), nonce.end());
    envelope.insert(envelope.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
    envelope.insert(envelope.end(), sealed.tag.begin(), sealed.tag.end());
    return envelope;
}

bool sameSnapshot(const zelvio::DeviceLinkSnapshot& a, const zelvio::DeviceLinkSnapshot& b) {
    if (a.accounts != b.accounts || a.logins != b.logins || a.backup != b.backup) return false;
    if (a.scanLoginKeys.size() != b.scanLoginKeys.size()) return false;
    for (std::size_t i = 0; i < a.scanLoginKeys.size(); ++i) {
        const auto& x = a.scanLoginKeys[i];
        const auto& y = b.scanLoginKeys[i];
        if (x.relyingPartyId != y.relyingPartyId || x.accountLabel != y.accountLabel || x.seed != y.seed) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvio;
    if (size == 0) return 0;
    const ByteView rest(data + 1, size - 1);
    const Bytes envelope = (data[0] & 1) != 0 && !rest.empty() ? sealedHere(rest) : Bytes(rest.begin(), rest.end());
    try {
        const DeviceLinkSnapshot snapshot = DeviceLinkSnapshot::decode(DeviceLinkCrypto::openWithKey(envelope, key()));
        require(sameSnapshot(DeviceLinkSnapshot::decode(snapshot.encode()), snapshot));
    } catch (const ZelvioError&) {
        return 0;
    }
    return 0;
}
