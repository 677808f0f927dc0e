// Reed–Solomon and the bit packing over any input: decoding never throws, a repaired codeword is a real
// codeword near the input, and up to 12 damaged bytes of a real codeword always come back.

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
    switch (data[0] % 3) {
        case 0: {  // the input as a codeword with some parity count
            const std::size_t parity = data[0] / 3;
            const std::optional<Bytes> message = rs.decode(input, parity);
            if (!message) return 0;
            require(message->size() == input.size() - parity);
            if (parity == ReedSolomon::kParityBytes) {
                const Bytes repaired = rs.encode(*message);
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
            const std::optional<Bytes> blob = encoder.decodeFromBits(bits);
            if (blob) require(blob->size() == 77 && encoder.decodeFromBits(encoder.encodeToBits(*blob)) == blob);
            return 0;
        }
        default: {  // a 77-byte message and up to 12 damaged bytes chosen by the rest of the input
            if (input.size() < 77) return 0;
            const Bytes message(input.begin(), input.begin() + 77);
            Bytes codeword = rs.encode(message);
            for (std::size_t i = 77; i + 1 < input.size() && i < 77 + 24; i += 2) {
                codeword[input[i] % codeword.size()] ^= input[i + 1];
            }
            require(rs.decode(codeword, ReedSolomon::kParityBytes) == message);
            return 0;
        }
    }
}
