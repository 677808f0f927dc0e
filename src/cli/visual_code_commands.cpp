#include "cli/visual_code_commands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string_view>

#include "base/errors.h"
#include "cli/arguments.h"
#include "cli/secret_input.h"
#include "cli/vault_commands.h"
#include "core/json.h"
#include "core/totp_algorithm.h"
#include "core/vault_edits.h"
#include "core/zelvio_payload.h"
#include "enrollment/visual_code_enrollment.h"
#include "platform/files.h"
#include "visual_code/debug_images.h"
#include "visual_code/decode_trace.h"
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

void makeDirectory(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw FileSystemError("Cannot create " + dir.string() + ": " + error.message());
}

// Named after the picture's file name alone, so that a picture path never leads outside the directory.
std::size_t writeDebugImages(const std::filesystem::path& dir, const std::string& picture, const DecodeTrace& trace) {
    const std::string stem = std::filesystem::path(picture).stem().string();
    const std::vector<DebugImage> images = debugImages(trace);
    for (const DebugImage& image : images) writeFile((dir / (stem + "-" + image.name)).string(), image.png);
    return images.size();
}

Json diagnosticsJson(const VisualCodeDecodeDiagnostics& d) {
    Json json = {{"stage", stageName(d.stage)},      {"crop", d.crop},
                 {"rotationIndex", d.rotationIndex}, {"imageWidth", d.imageWidth},
                 {"imageHeight", d.imageHeight},     {"threshold", d.threshold},
                 {"blobCount", d.blobCount},         {"markerSummaries", d.markerSummaries},
                 {"tripleCount", d.tripleCount},     {"bestTripleError", nullptr},
                 {"rsAttempts", d.rsAttempts},       {"elapsedMs", d.elapsedMs}};
    if (d.bestTripleError) json["bestTripleError"] = *d.bestTripleError;
    return json;
}

// The scan line goes to stderr, so stdout stays one JSON document; the CLI keeps no diagnostic log of its own.
VisualCodeEnrollment enrollment(const Context& context) {
    return {context.clock, {[](const std::string& line) { std::cerr << line << '\n'; }, [](const std::string&) {}}};
}

std::string kindName(const VisualEnrollResult& result) {
    if (result.account) return "account";
    if (result.scanLogin) return "signIn";
    if (result.deviceLink) return "deviceLink";
    return "none";
}

Json signInJson(const ScanLoginPayload& signIn) {
    return {{"relyingPartyId", signIn.relyingPartyId()},
            {"channelId", signIn.channelIdHex()},
            {"browserPublicKey", toHex(signIn.browserPublicKey())},
            {"expiresAt", signIn.expiresAt()},
            {"matchCode", signIn.matchCode()}};
}

// Holds the bearer token: only for --json.
Json deviceLinkJson(const DeviceLinkPayload& link) {
    const SecretString token = link.tokenHex();
    return {{"transferId", link.transferIdHex()},
            {"token", std::string(token.begin(), token.end())},
            {"issuedAt", link.issuedAt()},
            {"expiresAt", link.expiresAt()}};
}

template <class Value, class ToJson>
Json orNull(const std::optional<Value>& value, ToJson toJson) {
    return value ? toJson(*value) : Json(nullptr);
}

Json pictureJson(const std::string& file, const VisualCodeDecodeResult& decoded, const VisualEnrollResult& result) {
    return {{"file", file},
            {"kind", kindName(result)},
            {"fail", orNull(result.fail, [](VisualEnrollFail fail) { return Json(visualEnrollFailName(fail)); })},
            {"message", orNull(result.message, [](const std::string& message) { return Json(message); })},
            {"blob", orNull(decoded.payload, [](ByteView blob) { return Json(toHex(blob)); })},
            {"account", orNull(result.account, [](const AuthAccount& account) { return account.toJson(); })},
            {"signIn", orNull(result.scanLogin, signInJson)},
            {"deviceLink", orNull(result.deviceLink, deviceLinkJson)},
            {"diagnostics", diagnosticsJson(decoded.diagnostics)}};
}

// The essentials of each kind. The blob, the account's secret and the device-link token can all carry
// secrets, so only --json shows them.
void printPicture(const std::string& file, const VisualCodeDecodeResult& decoded, const VisualEnrollResult& result) {
    std::cout << file << '\t' << kindName(result);
    if (result.account) {
        const AuthAccount& account = *result.account;
        std::cout << '\t' << account.id << '\t' << account.issuer << '\t' << account.label << '\t'
                  << wireName(account.algorithm) << '\t' << account.digits << '\t' << account.period << 's';
    } else if (result.scanLogin) {
        std::cout << "\trelying party " << static_cast<int>(result.scanLogin->relyingPartyId()) << "\tmatch "
                  << result.scanLogin->matchCode() << "\tchannel " << result.scanLogin->channelIdHex() << "\texpires "
                  << result.scanLogin->expiresAt();
    } else if (result.deviceLink) {
        std::cout << "\ttransfer " << result.deviceLink->transferIdHex() << "\tissued " << result.deviceLink->issuedAt()
                  << "\texpires " << result.deviceLink->expiresAt();
    } else {
        std::cout << '\t' << (result.fail ? visualEnrollFailName(*result.fail) : "") << '\t'
                  << result.message.value_or("");
    }
    std::cout << '\n';
    for (const std::string& line : decoded.diagnostics.toLines()) std::cout << "  " << line << '\n';
}

bool isImportLink(const std::string& word) {
    constexpr std::string_view scheme = "zelvio://";
    if (word.size() < scheme.size()) return false;
    return std::equal(scheme.begin(), scheme.end(), word.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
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

void runDecode(const Context& context, const std::vector<std::string>& words) {
    const Arguments args(words, {"--debug-image"}, {"--json"});
    if (args.positionals().empty()) throw UsageError("expected one or more pictures");
    const std::optional<std::filesystem::path> debugDir = args.value("--debug-image");
    if (debugDir) makeDirectory(*debugDir);
    const VisualCodeEnrollment reader = enrollment(context);
    Json list = Json::array();
    std::optional<VisualEnrollResult> firstFailure;
    for (const std::string& file : args.positionals()) {
        // The worker step by hand rather than tryDecodeImage: the report shows the blob even when its packet
        // is refused. A traced decode also gets a fresh decoder, as the worker step does.
        const Bytes picture = readWholeFile(file);
        DecodeTrace trace;
        const VisualCodeDecodeResult decoded = debugDir ? VisualCodeDecoder().decodeDetailed(picture, &trace)
                                                        : VisualCodeEnrollment::decodeDetailedInWorker(picture);
        const VisualEnrollResult result = reader.mapDecode(decoded);
        if (debugDir) {
            const std::size_t written = writeDebugImages(*debugDir, file, trace);
            std::cerr << file << ": " << written << " debug pictures in " << debugDir->string() << '\n';
        }
        if (result.fail && !firstFailure) firstFailure = result;
        if (args.flag("--json")) {
            list.push_back(pictureJson(file, decoded, result));
        } else {
            printPicture(file, decoded, result);
        }
    }
    if (args.flag("--json")) std::cout << dumpJson(list) << '\n';
    if (!firstFailure) return;
    const std::string message = firstFailure->message.value_or(kNoCodeMessage);
    if (firstFailure->fail == VisualEnrollFail::noCode) throw StateError(message);
    throw FormatError(message);
}

VisualEnrollResult decodePicture(const Context& context, const std::string& file) {
    return enrollment(context).mapDecode(VisualCodeEnrollment::decodeDetailedInWorker(readWholeFile(file)));
}

void runEnroll(const Context& context, const std::vector<std::string>& words) {
    const Arguments args(words, {}, {"--json"});
    args.expectPositionals(1, "one picture or import link (\"-\" reads the link from standard input)");
    const std::string& source = args.positionals().front();
    AuthAccount account;
    if (source == "-") {
        // An import link carries the seed: standard input keeps it out of the process list and shell history.
        std::string link = readSecretLine("Import link: ");
        try {
            account = ZelvioPayload::decodeDeepLink(link, context.clock());
        } catch (...) {
            wipeString(link);
            throw;
        }
        wipeString(link);
    } else if (isImportLink(source)) {
        account = ZelvioPayload::decodeDeepLink(source, context.clock());
    } else {
        account = enrollment(context).decodeImage(readWholeFile(source));
    }
    context.vault().commit([&account](VaultContents stored) {
        stored.accounts = upsertById(stored.accounts, account);
        return stored;
    });
    if (args.flag("--json")) {
        std::cout << dumpJson(account.toJson()) << '\n';
    } else {
        printAccountLine(account);
    }
}

}  // namespace zelvio::cli
