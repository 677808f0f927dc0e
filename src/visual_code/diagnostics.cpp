/*
 * Turns the record of one picture's search into changed copies and readable text. copyWith
 * overlays the fields a caller has set on the record as it stands, and toLines renders the result,
 * taking the stage's word from stageName. No function here changes the record it is called on or
 * shares state with another, so they can be called in any order.
 */
#include "visual_code/diagnostics.h"

#include <array>
#include <charconv>
#include <limits>

namespace zelvio {
namespace {

// to_chars, not printf: the text must not follow the C locale, which a Qt application sets from the environment
// (a comma decimal point in Hungarian or German).
std::string withThreeDecimals(double value) {
    // Sign, every integer digit of the largest double, point and three decimals.
    std::array<char, std::numeric_limits<double>::max_exponent10 + 6> text{};
    // The buffer is 308 + 6 = 314 characters: sign, 309 integer digits, point and three decimals,
    // so no finite double overflows it and the error code needs no check. to_chars writes no
    // terminating zero, so the length comes from result.ptr.
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 3);
    return std::string(text.data(), result.ptr);
}

}  // namespace

std::string_view stageName(VisualCodeStage stage) {
    switch (stage) {
        case VisualCodeStage::noImage:
            return "no_image";
        case VisualCodeStage::blobs:
            return "blobs";
        case VisualCodeStage::rsFail:
            return "rs_fail";
        case VisualCodeStage::ok:
            break;
    }
    // Placed after the switch so that a value outside the enumeration also gets a word.
    return "ok";
}

VisualCodeDecodeDiagnostics VisualCodeDecodeDiagnostics::copyWith(const DiagnosticsChanges& changes) const {
    VisualCodeDecodeDiagnostics copy = *this;
    if (changes.stage) copy.stage = *changes.stage;
    if (changes.crop) copy.crop = *changes.crop;
    if (changes.rotationIndex) copy.rotationIndex = *changes.rotationIndex;
    if (changes.imageWidth) copy.imageWidth = *changes.imageWidth;
    if (changes.imageHeight) copy.imageHeight = *changes.imageHeight;
    if (changes.threshold) copy.threshold = *changes.threshold;
    if (changes.tripleCount) copy.tripleCount = *changes.tripleCount;
    // The target is optional too, so it takes the whole optional. An unset change means "keep", so
    // an error once recorded cannot be cleared this way.
    if (changes.bestTripleError) copy.bestTripleError = changes.bestTripleError;
    if (changes.rsAttempts) copy.rsAttempts = *changes.rsAttempts;
    if (changes.elapsedMs) copy.elapsedMs = *changes.elapsedMs;
    return copy;
}

std::vector<std::string> VisualCodeDecodeDiagnostics::toLines() const {
    const std::string dot = " \u00b7 ";
    // Example first line: "Shot #0 · 12ms · full rot1 · 480×640".
    std::vector<std::string> lines{
        "Shot #0" + dot + std::to_string(elapsedMs) + "ms" + dot + crop + " rot" + std::to_string(rotationIndex) + dot +
            std::to_string(imageWidth) + "\u00d7" + std::to_string(imageHeight),
        "Stage: " + std::string(stageName(stage)) + dot + "Otsu=" + std::to_string(threshold) + dot +
            "blobs=" + std::to_string(blobCount) + dot + "triples=" + std::to_string(tripleCount) + dot +
            "RS tries=" + std::to_string(rsAttempts),
    };
    // A search that measured no triple gets no line, rather than a misleading 0.000.
    if (bestTripleError) {
        lines.push_back("Best triangle err: " + withThreeDecimals(*bestTripleError));
    }
    if (!markerSummaries.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < markerSummaries.size(); ++i) joined += (i == 0 ? "" : " | ") + markerSummaries[i];
        lines.push_back("Markers: " + joined);
    }
    return lines;
}

}  // namespace zelvio
