// Reed–Solomon and the bit packing over any input: decoding never throws, a repaired codeword is a real
// codeword near the input, up to 12 damaged bytes of a real codeword always come back, and so do e damaged
// bytes besides f erased ones while 2e + f <= 24.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "visual_code/encoder.h"
#include "visual_code/reed_solomon.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

std::size_t differences(zelvio::ByteView a, zelvio::ByteView b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i] ? 1 : 0;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvio;
    static const ReedSolomon rs;
    static const VisualCodeEncoder encoder;
    if (size == 0) return 0;
    const ByteView input(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0: {  // the input as a codeword with some parity count
            const std::size_t parity = data[0] / 3;
            const std::optional<SecretBytes> message = rs.decode(input, parity);
            if (!message) return 0;
            require(message->size() == input.size() - parity);
            if (parity == ReedSolomon::kParityBytes) {
                const SecretBytes repaired = rs.encode(*message);
                require(differences(repaired, input) <= parity / 2);
                require(rs.decode(repaired, parity) == message);
            }
            return 0;
        }
        case 1: {  // the input as dot states
            std::vector<bool> bits;
            for (const std::uint8_t byte : input) {
                for (int bit = 7; bit >= 0; --bit) bits.push_back(((byte >> bit) & 1) != 0);
            }
            const std::optional<SecretBytes> blob = encoder.decodeFromBits(bits);
            if (blob) require(blob->size() == 77 && encoder.decodeFromBits(encoder.encodeToBits(*blob)) == blob);
            return 0;
        }
        case 2: {  // a 77-byte message, erasures and damaged bytes chosen by the rest of the input
            if (input.size() < 78) return 0;
            const SecretBytes message(input.begin(), input.begin() + 77);
            SecretBytes codeword = rs.encode(message);
            std::vector<std::size_t> erasures;
            std::vector<bool> erased(codeword.size(), false);
            const std::size_t wanted = input[77] % (ReedSolomon::kParityBytes + 1);
            std::size_t at = 78;
            for (; at < input.size() && erasures.size() < wanted; ++at) {
                const std::size_t position = input[at] % codeword.size();
                if (erased[position]) continue;
                erased[position] = true;
                erasures.push_back(position);
                codeword[position] ^= static_cast<std::uint8_t>(input[at] * 31);
            }
            // Errors elsewhere, as many as the parity left over allows.
            std::size_t errors = 0;
            for (; at + 1 < input.size() && 2 * (errors + 1) + erasures.size() <= ReedSolomon::kParityBytes; at += 2) {
                const std::size_t position = input[at] % codeword.size();
                if (erased[position] || input[at + 1] == 0) continue;
                erased[position] = true;
                codeword[position] ^= input[at + 1];
                ++errors;
            }
            require(rs.decode(codeword, ReedSolomon::kParityBytes, erasures) == message);
            return 0;
        }
        default: {  // a 77-byte message and up to 12 damaged bytes chosen by the rest of the input
            if (input.size() < 77) return 0;
            const SecretBytes message(input.begin(), input.begin() + 77);
            SecretBytes codeword = rs.encode(message);
            for (std::size_t i = 77; i + 1 < input.size() && i < 77 + 24; i += 2) {
                codeword[input[i] % codeword.size()] ^= input[i + 1];
            }
            require(rs.decode(codeword, ReedSolomon::kParityBytes) == message);
            return 0;
        }
    }
}
