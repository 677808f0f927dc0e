/*
 * Appends Reed–Solomon parity to a message and repairs damaged codewords, in the field GF(256),
 * where addition is XOR. Decoding runs in a fixed order: syndromes, removal of the erasures'
 * share, error locator, positions, magnitudes, and a last syndrome check on the repaired copy.
 * Polynomials are stored with the highest power first, except for syndrome lists, which run
 * upwards from a padding zero. Positions count from the front of the codeword, degrees from its
 * end, so the two are converted by length - 1 - position.
 */
#include "visual_code/reed_solomon.h"

#include <algorithm>

namespace zelvio {

// Fills exp_ and log_ before anything calls mul or pow2, as the generator and the tables of
// multiples need them. The loop visits the 255 non-zero elements, so log_[0] gets no entry: zero
// has no logarithm.
ReedSolomon::ReedSolomon() {
    unsigned value = 1;
    for (std::size_t i = 0; i < 255; ++i) {
        exp_[i] = static_cast<std::uint8_t>(value);
        log_[value] = static_cast<std::uint8_t>(i);
        value <<= 1;
        // Brings the value back to eight bits by the field polynomial: 0x80 doubled is 0x100, and
        // XOR with 0x11D leaves 0x1D.
        if (value & 0x100) value ^= 0x11D;
    }
    // Repeats the cycle of 255, so that a sum of two logarithms within the table needs no modulo:
    // exp_[255] is exp_[0] = 1.
    for (std::size_t i = 255; i < exp_.size(); ++i) exp_[i] = exp_[i - 255];
    generator_ = generatorPoly(kParityBytes);
    for (std::size_t i = 0; i < timesPow2_.size(); ++i) {
        for (std::size_t v = 0; v < 256; ++v) timesPow2_[i][v] = mul(static_cast<std::uint8_t>(v), pow2(i));
    }
}

ReedSolomon::Poly ReedSolomon::generatorPoly(std::size_t parityCount) const {
    Poly g{1};
    // The roots are α^0 to α^(parityCount - 1), the same powers at which syndromes evaluates;
    // changing one side alone would make every intact codeword look damaged. For two parity bytes,
    // (x + 1)(x + 2) gives {1, 3, 2}.
    for (std::size_t i = 0; i < parityCount; ++i) g = polyMul(g, {1, pow2(i)});
    return g;
}

ReedSolomon::Poly ReedSolomon::polyMul(const Poly& p, const Poly& q) const {
    Poly result(p.size() + q.size() - 1, 0);
    for (std::size_t i = 0; i < q.size(); ++i) {
        for (std::size_t j = 0; j < p.size(); ++j) result[i + j] ^= mul(p[j], q[i]);
    }
    return result;
}

ReedSolomon::Poly ReedSolomon::polyAdd(const Poly& p, const Poly& q) {
    Poly result(std::max(p.size(), q.size()), 0);
    // Lines both up at the constant term, which is last: {1, 2} plus {3} is {1, 1}, since 2 ^ 3 =
    // 1.
    for (std::size_t i = 0; i < p.size(); ++i) result[i + result.size() - p.size()] = p[i];
    for (std::size_t i = 0; i < q.size(); ++i) result[i + result.size() - q.size()] ^= q[i];
    return result;
}

ReedSolomon::Poly ReedSolomon::polyScale(const Poly& p, std::uint8_t factor) const {
    Poly result(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) result[i] = mul(p[i], factor);
    return result;
}

std::uint8_t ReedSolomon::polyEval(const Poly& p, std::uint8_t x) const {
    std::uint8_t y = p.empty() ? 0 : p[0];
    for (std::size_t i = 1; i < p.size(); ++i) y = mul(y, x) ^ p[i];
    return y;
}

SecretBytes ReedSolomon::encode(ByteView message) const {
    SecretBytes out(message.begin(), message.end());
    out.resize(message.size() + kParityBytes, 0);
    // Long division by the generator in place; the remainder gathers in the last kParityBytes. The
    // generator's leading 1 is skipped (j starts at 1), so out[i] keeps the quotient coefficient
    // instead of becoming 0.
    for (std::size_t i = 0; i < message.size(); ++i) {
        const std::uint8_t c = out[i];
        if (c == 0) continue;
        for (std::size_t j = 1; j < generator_.size(); ++j) out[i + j] ^= mul(generator_[j], c);
    }
    // The division left quotient coefficients where the message was, so the message is written
    // back in front of the parity.
    std::copy(message.begin(), message.end(), out.begin());
    return out;
}

// Horner's rule at α^i for all i together, each step a lookup in the table of multiples of α^i. Since
// α^255 = 1, syndromes 255 apart are equal.
ReedSolomon::Poly ReedSolomon::syndromes(ByteView codeword, std::size_t parityCount) const {
    const std::size_t distinct = std::min<std::size_t>(parityCount, timesPow2_.size());
    std::array<std::uint8_t, 255> values{};
    for (const std::uint8_t byte : codeword) {
        for (std::size_t i = 0; i < distinct; ++i) values[i] = timesPow2_[i][values[i]] ^ byte;
    }
    // Entry 0 stays 0 and syndrome i sits at i + 1; the methods that take syndromes count on this
    // shift.
    Poly result(parityCount + 1, 0);
    for (std::size_t i = 0; i < parityCount; ++i) result[i + 1] = values[i % values.size()];
    return result;
}

ReedSolomon::Poly ReedSolomon::forneySyndromes(const Poly& syndromes, std::span<const std::size_t> erasures,
                                               std::size_t length) const {
    Poly result = syndromes;
    for (const std::size_t position : erasures) {
        const std::uint8_t x = pow2(length - 1 - position);
        // Goes upwards because result[j + 1] must still hold its value from before this pass. Each
        // erasure uses up one syndrome at the end of the list, which is why errorLocator reads
        // only the first parityCount - erasureCount.
        for (std::size_t j = 1; j + 1 < result.size(); ++j) result[j] = mul(result[j], x) ^ result[j + 1];
    }
    return result;
}

// Berlekamp–Massey over the syndromes left after the erasures; nothing when the locator implies more errors
// than the remaining parity can correct.
std::optional<ReedSolomon::Poly> ReedSolomon::errorLocator(const Poly& syndromes, std::size_t parityCount,
                                                           std::size_t erasureCount) const {
    Poly locator{1};
    Poly previous{1};
    for (std::size_t i = 0; i < parityCount - erasureCount; ++i) {
        const std::size_t k = i + 1;
        std::uint8_t discrepancy = syndromes[k];
        // The constant term is last, so locator.size() - 1 - j picks the coefficient of x^j.
        for (std::size_t j = 1; j < locator.size(); ++j) {
            discrepancy ^= mul(locator[locator.size() - 1 - j], syndromes[k - j]);
        }
        previous.push_back(0);
        if (discrepancy == 0) continue;
        // The shifted previous polynomial is longer, so the locator has to grow. The two swap
        // roles, and since the old locator is kept divided by the discrepancy, the polyAdd below
        // adds it back unchanged.
        if (previous.size() > locator.size()) {
            Poly scaled = polyScale(previous, discrepancy);
            previous = polyScale(locator, inverse(discrepancy));
            locator = std::move(scaled);
        }
        locator = polyAdd(locator, polyScale(previous, discrepancy));
    }
    // Leading zeros would overstate the degree, which the limit below and the root count in
    // findErrors both rely on.
    const auto firstNonZero = std::find_if(locator.begin(), locator.end(), [](std::uint8_t c) { return c != 0; });
    locator.erase(locator.begin(), firstNonZero);
    // An unknown error costs two parity bytes, an erasure one. With 8 parity bytes and 2 erasures,
    // degree 3 passes (6 + 2 = 8) and degree 4 does not (8 + 2 = 10).
    if (locator.empty() || 2 * (locator.size() - 1) + erasureCount > parityCount) return std::nullopt;
    return locator;
}

// Chien search by direct evaluation; nothing unless the locator has exactly as many roots as its degree.
std::optional<std::vector<std::size_t>> ReedSolomon::findErrors(const Poly& locator, std::size_t length) const {
    // The locator's roots are the inverses of the error locations; reversing the coefficients
    // makes the locations themselves the roots, so a hit at α^i means the byte of degree i.
    const Poly reversed(locator.rbegin(), locator.rend());
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < length; ++i) {
        if (polyEval(reversed, pow2(i)) == 0) positions.push_back(length - 1 - i);
    }
    // A constant locator, as when the erasures explain all the damage, has degree 0 and passes
    // with no positions.
    if (positions.size() != locator.size() - 1) return std::nullopt;
    return positions;
}

ReedSolomon::Poly ReedSolomon::errataLocator(const std::vector<std::size_t>& degrees) const {
    Poly locator{1};
    // Each factor is α^degree · x + 1, which vanishes at the inverse of the location, the point
    // where correctErrata evaluates.
    for (const std::size_t degree : degrees) locator = polyMul(locator, {pow2(degree), 1});
    return locator;
}

ReedSolomon::Poly ReedSolomon::errorEvaluator(const Poly& syndromes, const Poly& errataLocator) const {
    // Reversed to put the highest power first. Keeping the last errataLocator.size() coefficients
    // is the product modulo that power of x.
    const Poly product = polyMul(Poly(syndromes.rbegin(), syndromes.rend()), errataLocator);
    return Poly(product.end() - static_cast<std::ptrdiff_t>(errataLocator.size()), product.end());
}

// Forney: adds the error magnitudes into the codeword; false when a denominator vanishes.
bool ReedSolomon::correctErrata(SecretBytes& codeword, const Poly& syndromes,
                                const std::vector<std::size_t>& positions) const {
    std::vector<std::size_t> degrees;
    std::vector<std::uint8_t> locations;
    for (const std::size_t position : positions) {
        degrees.push_back(codeword.size() - 1 - position);
        locations.push_back(pow2(degrees.back()));
    }
    const Poly evaluator = errorEvaluator(syndromes, errataLocator(degrees));
    // The right bytes are the wrong ones plus these.
    SecretBytes magnitudes(positions.size());
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::uint8_t xInverse = inverse(locations[k]);
        std::uint8_t denominator = 1;
        for (std::size_t l = 0; l < positions.size(); ++l) {
            if (l != k) denominator = mul(denominator, 1 ^ mul(xInverse, locations[l]));
        }
        // Happens when two positions share a location, as positions 255 apart do because α^255 =
        // 1.
        if (denominator == 0) return false;
        // The padding zero in the syndromes gives the evaluator an extra factor x; multiplying by
        // the location cancels it at xInverse.
        magnitudes[k] = div(mul(locations[k], polyEval(evaluator, xInverse)), denominator);
    }
    // Applied only once all magnitudes are known, so a false return leaves the codeword unchanged.
    for (std::size_t k = 0; k < positions.size(); ++k) codeword[positions[k]] ^= magnitudes[k];
    return true;
}

std::optional<SecretBytes> ReedSolomon::decode(ByteView codeword, std::size_t parityCount,
                                               std::span<const std::size_t> erasures) const {
    if (parityCount == 0 || parityCount > codeword.size() || erasures.size() > parityCount) return std::nullopt;
    std::vector<std::size_t> erased(erasures.begin(), erasures.end());
    // The duplicate check, the range check on back() and the binary search further down all need
    // this order.
    std::sort(erased.begin(), erased.end());
    if (std::adjacent_find(erased.begin(), erased.end()) != erased.end()) return std::nullopt;
    if (!erased.empty() && erased.back() >= codeword.size()) return std::nullopt;
    const auto messageEnd = codeword.begin() + static_cast<std::ptrdiff_t>(codeword.size() - parityCount);
    const Poly syndromeValues = syndromes(codeword, parityCount);
    const auto isZero = [](std::uint8_t s) { return s == 0; };
    // Already a valid codeword, so the message part is returned as it is, even if erasures were
    // named.
    if (std::all_of(syndromeValues.begin(), syndromeValues.end(), isZero))
        return SecretBytes(codeword.begin(), messageEnd);

    // The reduced syndromes serve only to locate unknown errors. correctErrata gets the full ones,
    // because it solves for errors and erasures together.
    const std::optional<Poly> locator =
        errorLocator(forneySyndromes(syndromeValues, erased, codeword.size()), parityCount, erased.size());
    if (!locator) return std::nullopt;
    std::optional<std::vector<std::size_t>> positions = findErrors(*locator, codeword.size());
    if (!positions) return std::nullopt;
    // A position both erased and found wrong would enter the errata locator twice.
    for (const std::size_t position : *positions) {
        if (std::binary_search(erased.begin(), erased.end(), position)) return std::nullopt;
    }
    positions->insert(positions->end(), erased.begin(), erased.end());
    SecretBytes repaired(codeword.begin(), codeword.end());
    if (!correctErrata(repaired, syndromeValues, *positions)) return std::nullopt;
    // More damage than the parity covers can still produce a plausible locator, so the repair
    // counts only if it is a codeword again. That does not prove that it is the one first encoded.
    const Poly check = syndromes(repaired, parityCount);
    if (!std::all_of(check.begin(), check.end(), isZero)) return std::nullopt;
    repaired.resize(repaired.size() - parityCount);
    return repaired;
}

}  // namespace zelvio
