#pragma once
// How far one picture's search got; logged for every decoded picture.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvio {

// How far the search got, in order.
enum class VisualCodeStage { noImage, blobs, rsFail, ok };

// "no_image", "blobs", "rs_fail" or "ok": the words of the logs and the CLI's JSON.
std::string_view stageName(VisualCodeStage stage);

// The fields copyWith may change; unset ones keep their value.
struct DiagnosticsChanges {
    std::optional<VisualCodeStage> stage{};
    std::optional<std::string> crop{};
    std::optional<int> rotationIndex{};
    std::optional<int> imageWidth{};
    std::optional<int> imageHeight{};
    std::optional<int> threshold{};
    std::optional<int> tripleCount{};
    std::optional<double> bestTripleError{};
    std::optional<int> rsAttempts{};
    std::optional<std::int64_t> elapsedMs{};
};

struct VisualCodeDecodeDiagnostics {
    VisualCodeStage stage = VisualCodeStage::noImage;
    std::string crop;  // "center" or "full"
    int rotationIndex = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    int threshold = 0;
    // At most 8 blobs and 6 triples, as the first pass finds them; a circle that only the later pass reads
    // reports that pass's search, up to 40 blobs and 20 triples.
    int blobCount = 0;
    std::vector<std::string> markerSummaries;
    int tripleCount = 0;
    std::optional<double> bestTripleError;
    int rsAttempts = 0;
    std::int64_t elapsedMs = 0;

    // blobCount and markerSummaries always carry over.
    VisualCodeDecodeDiagnostics copyWith(const DiagnosticsChanges& changes) const;
    std::vector<std::string> toLines() const;

    bool operator==(const VisualCodeDecodeDiagnostics&) const = default;
};

}  // namespace zelvio
