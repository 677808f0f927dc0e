/*
 * Maps algorithms to their wire names and back. Parsing compares the upper-cased text with
 * wireName for each listed algorithm, so both directions share one spelling.
 */
#include "core/totp_algorithm.h"

#include <array>
#include <string>

#include "base/errors.h"
#include "base/text.h"

namespace zelvio {
namespace {
// An algorithm must be listed here to be parsed; a case in wireName alone is not enough.
constexpr std::array kAlgorithms = {TotpAlgorithm::sha1, TotpAlgorithm::sha256, TotpAlgorithm::sha512};
}  // namespace

TotpAlgorithm parseTotpAlgorithm(std::string_view text) {
    const std::string upper = asciiUpper(text);
    for (const TotpAlgorithm algorithm : kAlgorithms) {
        if (upper == wireName(algorithm)) return algorithm;
    }
    throw FormatError("Unsupported TOTP algorithm: " + std::string(text));
}

std::string_view wireName(TotpAlgorithm algorithm) {
    switch (algorithm) {
        case TotpAlgorithm::sha1:
            return "SHA1";
        case TotpAlgorithm::sha256:
            return "SHA256";
        case TotpAlgorithm::sha512:
            return "SHA512";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    throw ArgumentError("Unknown TOTP algorithm");
}

}  // namespace zelvio
