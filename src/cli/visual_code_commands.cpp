#include "cli/visual_code_commands.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>

#include "base/errors.h"
#include "cli/arguments.h"
#include "core/json.h"
#include "platform/files.h"
#include "visual_code/decoder.h"
#include "visual_code/encoder.h"
#include "visual_code/raster.h"

namespace zelvio::cli {
namespace {

constexpr int kDefaultSize = 640;
constexpr const char* kNoCodeMessage = "No circular code found in frame";

int parseSize(const std::optional<std::string>& text) {
    if (!text) return kDefaultSize;
    int size = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), size);
    if (text->empty() || error != std::errc() || end != text->data() + text->size() || size < 1 ||
        size > VisualCodeRaster::kMaxSize) {
        throw UsageError("--size takes a whole number of pixels from 1 to " +
                         std::to_string(VisualCodeRaster::kMaxSize));
    }
    return size;
}

void writeFile(const std::string& path, ByteView bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw FileSystemError("Cannot write " + path);
}

Json diagnosticsJson(const VisualCodeDecodeDiagnostics& d) {
    Json json = {{"stage", d.stage},
                 {"crop", d.crop},
                 {"rotationIndex", d.rotationIndex},
                 {"imageWidth", d.imageWidth},
                 {"imageHeight", d.imageHeight},
                 {"threshold", d.threshold},
                 {"blobCount", d.blobCount},
                 {"markerSummaries", d.markerSummaries},
                 {"tripleCount", d.tripleCount},
                 {"bestTripleError", nullptr},
                 {"rsAttempts", d.rsAttempts},
                 {"elapsedMs", d.elapsedMs}};
    if (d.bestTripleError) json["bestTripleError"] = *d.bestTripleError;
    return json;
}

// Packet kinds are not read yet: a blob reports kind "none".
Json pictureJson(const std::string& file, const VisualCodeDecodeResult& result) {
    const bool found = result.payload.has_value();
    return {{"file", file},
            {"kind", "none"},
            {"fail", found ? Json(nullptr) : Json("noCode")},
            {"message", found ? Json(nullptr) : Json(kNoCodeMessage)},
            {"blob", found ? Json(toHex(*result.payload)) : Json(nullptr)},
            {"account", nullptr},
            {"signIn", nullptr},
            {"deviceLink", nullptr},
            {"diagnostics", diagnosticsJson(result.diagnostics)}};
}

void printPicture(const std::string& file, const VisualCodeDecodeResult& result) {
    std::cout << file << '\t' << (result.payload ? "none\t" + toHex(*result.payload) : std::string(kNoCodeMessage))
              << '\n';
    for (const std::string& line : result.diagnostics.toLines()) std::cout << "  " << line << '\n';
}

}  // namespace

void runRender(const Context& /*context*/, const std::vector<std::string>& words) {
    std::vector<std::string> normalized = words;
    std::replace(normalized.begin(), normalized.end(), std::string("-o"), std::string("--output"));
    const Arguments args(normalized, {"--size", "--output"}, {});
    args.expectPositionals(1, "one blob as hex");
    const int size = parseSize(args.value("--size"));
    const std::optional<std::string> output = args.value("--output");
    if (!output) throw UsageError("-o OUT.png is missing");
    const Bytes blob = fromHex(args.positionals().front());
    writeFile(*output, VisualCodeRaster::png(VisualCodeEncoder().encodeToBits(blob), size));
}

void runDecode(const Context& /*context*/, const std::vector<std::string>& words) {
    const Arguments args(words, {}, {"--json"});
    if (args.positionals().empty()) throw UsageError("expected one or more pictures");
    const VisualCodeDecoder decoder;
    Json list = Json::array();
    bool allFound = true;
    for (const std::string& file : args.positionals()) {
        const VisualCodeDecodeResult result = decoder.decodeDetailed(readWholeFile(file));
        allFound = allFound && result.payload.has_value();
        if (args.flag("--json")) {
            list.push_back(pictureJson(file, result));
        } else {
            printPicture(file, result);
        }
    }
    if (args.flag("--json")) std::cout << dumpJson(list) << '\n';
    if (!allFound) throw StateError(kNoCodeMessage);
}

}  // namespace zelvio::cli
