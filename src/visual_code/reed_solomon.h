#pragma once
// Systematic Reed–Solomon over GF(2^8) with polynomial 0x11D, generator 2 and first consecutive root α^0: the
// code that protects every circle's blob. Polynomials are highest-degree coefficient first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.h"

namespace zelvio {

class ReedSolomon {
public:
    static constexpr std::size_t kParityBytes = 24;

    ReedSolomon();

    // The message followed by kParityBytes parity bytes. Codewords and messages are kept in wiping memory: the
    // blob of a circle can carry a key or a token.
    SecretBytes encode(ByteView message) const;
    // The repaired message part of the codeword, or nothing when it cannot be repaired. Erasures are positions
    // known to be doubtful: e wrong bytes besides f erasures are corrected while 2e + f <= parityCount. Never
    // throws for a bad codeword or bad positions.
    std::optional<SecretBytes> decode(ByteView codeword, std::size_t parityCount,
                                      std::span<const std::size_t> erasures = {}) const;

    std::uint8_t mul(std::uint8_t a, std::uint8_t b) const {
        return a == 0 || b == 0 ? 0 : exp_[static_cast<std::size_t>(log_[a]) + log_[b]];
    }
    std::uint8_t inverse(std::uint8_t a) const { return exp_[255 - log_[a]]; }
    std::uint8_t div(std::uint8_t a, std::uint8_t b) const {
        return a == 0 ? 0 : exp_[(static_cast<std::size_t>(log_[a]) + 255 - log_[b]) % 255];
    }
    std::uint8_t pow2(std::size_t i) const { return exp_[i % 255]; }

private:
    using Poly = std::vector<std::uint8_t>;

    Poly generatorPoly(std::size_t parityCount) const;
    Poly polyMul(const Poly& p, const Poly& q) const;
    static Poly polyAdd(const Poly& p, const Poly& q);
    Poly polyScale(const Poly& p, std::uint8_t factor) const;
    std::uint8_t polyEval(const Poly& p, std::uint8_t x) const;
    // Value 0 is a placeholder; value i + 1 is the codeword evaluated at α^i.
    Poly syndromes(ByteView codeword, std::size_t parityCount) const;
    // The syndromes with the erasures taken out, in the same layout.
    Poly forneySyndromes(const Poly& syndromes, std::span<const std::size_t> erasures, std::size_t length) const;
    std::optional<Poly> errorLocator(const Poly& syndromes, std::size_t parityCount, std::size_t erasureCount) const;
    std::optional<std::vector<std::size_t>> findErrors(const Poly& locator, std::size_t length) const;
    Poly errataLocator(const std::vector<std::size_t>& degrees) const;
    Poly errorEvaluator(const Poly& syndromes, const Poly& errataLocator) const;
    bool correctErrata(SecretBytes& codeword, const Poly& syndromes, const std::vector<std::size_t>& positions) const;

    std::array<std::uint8_t, 512> exp_{};
    std::array<std::uint8_t, 256> log_{};
    Poly generator_;
    // timesPow2_[i][v] = v · α^i: one lookup per step of the syndromes.
    std::array<std::array<std::uint8_t, 256>, 255> timesPow2_{};
};

}  // namespace zelvio
