#pragma once
// Blob <-> the 808 dot states of a circle, through the Reed–Solomon code.

#include <optional>
#include <vector>

#include "base/bytes.h"
#include "visual_code/reed_solomon.h"

namespace zelvio {

class VisualCodeEncoder {
public:
    // Bit k of the result is the most significant first bit of codeword byte k / 8. Raises ArgumentError
    // unless the blob has exactly 77 bytes.
    std::vector<bool> encodeToBits(ByteView blob) const;
    // The blob of the first 808 bits, or nothing when there are fewer or the codeword cannot be repaired.
    std::optional<SecretBytes> decodeFromBits(const std::vector<bool>& bits) const;
    // The same for bits already packed into the 101 codeword bytes.
    std::optional<SecretBytes> decodeCodeword(ByteView codeword) const;

private:
    ReedSolomon reedSolomon_;
};

}  // namespace zelvio
