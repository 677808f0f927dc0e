/*
 * Turns hex into a circle picture, pictures into reports, and a picture or link into a stored
 * account. Decoding a picture and interpreting its payload are separate steps: the decoder gives a
 * payload and diagnostics, and the enrollment reader maps them to an account, a sign-in, a device
 * link or a failure. The reader takes its time from the context's clock. Decoding several pictures
 * goes through the whole list, remembers the first failure and throws it after the last report.
 * Plain output leaves out the fields that can carry secrets.
 */
#include "cli/visual_code_commands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include "base/errors.h"
#include "base/text.h"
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

// The number must fill the whole text, so "640px" and an empty text are refused, as are 0 and
// negative sizes. A number too large for int comes back as an error from from_chars. Without the
// option the default size applies.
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

// Named after the picture's file name alone, so that a picture path never leads outside the directory. Each is
// replaced whole, owner-only and never through a planted link: it shows the circle, which may carry a seed.
std::size_t writeDebugImages(const std::filesystem::path& dir, const std::string& picture, const DecodeTrace& trace) {
    // stem() drops the directory and the last extension: for "scans/desk.png" the debug files
    // start with "desk-".
    const std::string stem = std::filesystem::path(picture).stem().string();
    const std::vector<DebugImage> images = debugImages(trace);
    for (const DebugImage& image : images) replaceFileDurably(dir / (stem + "-" + image.name), image.png);
    return images.size();
}

// Every key is present in each report. bestTripleError is optional in the diagnostics and stays
// null unless a value is there.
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

// printPicture tests the three kinds in the same order, so the word printed here agrees with the
// columns that follow it. "none" covers every result that holds none of them, failures included.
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
    // The JSON value needs a std::string, so the token's characters are copied out of the
    // SecretString.
    const SecretString token = link.tokenHex();
    return {{"transferId", link.transferIdHex()},
            {"token", std::string(token.begin(), token.end())},
            {"issuedAt", link.issuedAt()},
            {"expiresAt", link.expiresAt()}};
}

template <class Value, class ToJson>
Json orNull(const std::optional<Value>& value, ToJson toJson) {
    // toJson runs only if there is a value; otherwise the key is kept and holds null.
    return value ? toJson(*value) : Json(nullptr);
}

// `decoded` is null for a picture that could not be read.
Json pictureJson(const std::string& file, const VisualEnrollResult& result, const VisualCodeDecodeResult* decoded) {
    // The blob is taken from the decoder's answer, not from the mapped result, so it is shown even
    // if the packet in it was refused. It is null both for an unreadable picture and for one
    // without a payload.
    return {{"file", file},
            {"kind", kindName(result)},
            {"fail", orNull(result.fail, [](VisualEnrollFail fail) { return Json(visualEnrollFailName(fail)); })},
            {"message", orNull(result.message, [](const std::string& message) { return Json(message); })},
            {"blob", decoded && decoded->payload ? Json(toHex(*decoded->payload)) : Json(nullptr)},
            {"account", orNull(result.account, [](const AuthAccount& account) { return account.toJson(); })},
            {"signIn", orNull(result.scanLogin, signInJson)},
            {"deviceLink", orNull(result.deviceLink, deviceLinkJson)},
            {"diagnostics", decoded ? diagnosticsJson(decoded->diagnostics) : Json(nullptr)}};
}

// The essentials of each kind. The blob, the account's secret and the device-link token can all carry
// secrets, so only --json shows them.
void printPicture(const std::string& file, const VisualEnrollResult& result, const VisualCodeDecodeResult* decoded) {
    // The file and the kind open each line, and the kind decides the columns after them. Text that
    // comes from the picture or the command line is escaped, because it could hold control
    // characters that a terminal obeys.
    std::cout << escapeForTerminal(file) << '\t' << kindName(result);
    if (result.account) {
        const AuthAccount& account = *result.account;
        std::cout << '\t' << escapeForTerminal(account.id) << '\t' << escapeForTerminal(account.issuer) << '\t'
                  << escapeForTerminal(account.label) << '\t' << wireName(account.algorithm) << '\t' << account.digits
                  << '\t' << account.period << 's';
    } else if (result.scanLogin) {
        // The cast makes the id print as a number even if its type is a character-sized integer,
        // which a stream would print as a character.
        std::cout << "\trelying party " << static_cast<int>(result.scanLogin->relyingPartyId()) << "\tmatch "
                  << escapeForTerminal(result.scanLogin->matchCode()) << "\tchannel "
                  << result.scanLogin->channelIdHex() << "\texpires " << result.scanLogin->expiresAt();
    } else if (result.deviceLink) {
        std::cout << "\ttransfer " << result.deviceLink->transferIdHex() << "\tissued " << result.deviceLink->issuedAt()
                  << "\texpires " << result.deviceLink->expiresAt();
    } else {
        // Both columns are written even if one is empty, so the message keeps its place in the
        // line.
        std::cout << '\t' << (result.fail ? visualEnrollFailName(*result.fail) : "") << '\t'
                  << escapeForTerminal(result.message.value_or(""));
    }
    std::cout << '\n';
    // A picture that could not be read has no diagnostics to list.
    if (!decoded) return;
    for (const std::string& line : decoded->diagnostics.toLines()) std::cout << "  " << line << '\n';
}

// What the command ends with for a picture that gave no packet.
std::exception_ptr failureOf(const VisualEnrollResult& result) {
    // Finding no code is a StateError and any other failure a FormatError, so the caller can tell
    // them apart by type. The exception is made but not thrown, since runDecode still has pictures
    // to read.
    const std::string message = result.message.value_or(kNoCodeMessage);
    if (result.fail == VisualEnrollFail::noCode) return std::make_exception_ptr(StateError(message));
    return std::make_exception_ptr(FormatError(message));
}

bool isImportLink(const std::string& word) {
    constexpr std::string_view scheme = "zelvio://";
    // std::equal below reads as many characters from the word as the scheme has, so a shorter word
    // must leave first.
    if (word.size() < scheme.size()) return false;
    // Only the word's characters are lowered, because the scheme is already lower case. The cast
    // is needed since std::tolower is undefined for negative char values.
    return std::equal(scheme.begin(), scheme.end(), word.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

void runRender(const Context& /*context*/, const std::vector<std::string>& words) {
    std::vector<std::string> normalized = words;
    // Arguments is told only the long name, so the short form is rewritten first. Each word that
    // is exactly "-o" is replaced, wherever it stands.
    std::replace(normalized.begin(), normalized.end(), std::string("-o"), std::string("--output"));
    const Arguments args(normalized, {"--size", "--output"}, {});
    args.expectPositionals(1, "one blob as hex");
    const int size = parseSize(args.value("--size"));
    const std::optional<std::string> output = args.value("--output");
    if (!output) throw UsageError("-o OUT.png is missing");
    // The hex is converted only after the options are checked, and the file is written last, so a
    // refused command leaves an earlier picture in place.
    const Bytes blob = fromHex(args.positionals().front());
    // Replaced whole and owner-only, never through a planted link: the circle may carry a seed.
    replaceFileDurably(*output, VisualCodeRaster::png(VisualCodeEncoder().encodeToBits(blob), size));
}

// Each picture is read, decoded, mapped and reported in turn. A failure does not stop the loop,
// but it decides how the command ends.
void runDecode(const Context& context, const std::vector<std::string>& words) {
    const Arguments args(words, {"--debug-image"}, {"--json"});
    if (args.positionals().empty()) throw UsageError("expected one or more pictures");
    const bool json = args.flag("--json");
    const std::optional<std::filesystem::path> debugDir = args.value("--debug-image");
    if (debugDir) prepareNamedDirectory(*debugDir);
    const VisualCodeEnrollment reader = enrollment(context);
    Json list = Json::array();
    std::exception_ptr firstFailure;
    // JSON entries are gathered so that one array can be printed at the end, while plain reports
    // are printed as each picture is done.
    const auto report = [&](const std::string& file, const VisualEnrollResult& result,
                            const VisualCodeDecodeResult* decoded) {
        if (json) {
            list.push_back(pictureJson(file, result, decoded));
        } else {
            printPicture(file, result, decoded);
        }
    };
    for (const std::string& file : args.positionals()) {
        // The worker step by hand rather than tryDecodeImage: the report shows the blob even when its packet
        // is refused. A traced decode also gets a fresh decoder, as the worker step does.
        DecodeTrace trace;
        std::optional<VisualCodeDecodeResult> decoded;
        try {
            const Bytes picture = VisualCodeEnrollment::readPictureFile(file);
            // The trace is filled only on the debug path; the worker call does not receive it.
            decoded = debugDir ? VisualCodeDecoder().decodeDetailed(picture, &trace)
                               : VisualCodeEnrollment::decodeDetailedInWorker(picture);
        } catch (const ZelvioError& error) {
            // A file that cannot be read, or a damaged picture, is one failed entry; the others are still read.
            if (!firstFailure) firstFailure = std::current_exception();
            report(file, {.fail = VisualEnrollFail::invalid, .message = error.description()}, nullptr);
            continue;
        }
        // A picture that decoded without an exception can still map to a failure, for example if
        // it holds no code, so result.fail is checked below.
        const VisualEnrollResult result = reader.mapDecode(*decoded);
        if (debugDir) {
            const std::size_t written = writeDebugImages(*debugDir, file, trace);
            std::cerr << escapeForTerminal(file) << ": " << written << " debug pictures in "
                      << escapeForTerminal(debugDir->string()) << '\n';
        }
        // Only the first failure is kept: if the second and fourth pictures fail, the command ends
        // with the second one's error.
        if (result.fail && !firstFailure) firstFailure = failureOf(result);
        report(file, result, &*decoded);
    }
    // Printed before the rethrow, so the caller gets the complete list even if the command fails.
    if (json) std::cout << dumpJson(list) << '\n';
    if (firstFailure) std::rethrow_exception(firstFailure);
}

// Unlike in runDecode, an unreadable file leaves as an exception here. A circle that was read but
// refused is described in the returned result.
VisualEnrollResult decodePicture(const Context& context, const std::string& file) {
    return enrollment(context).mapDecode(
        VisualCodeEnrollment::decodeDetailedInWorker(VisualCodeEnrollment::readPictureFile(file)));
}

// The three kinds of source all end in one account, and only then is the vault changed. If the
// source cannot be read or decoded, the exception leaves before commit is called.
void runEnroll(const Context& context, const std::vector<std::string>& words) {
    const Arguments args(words, {}, {"--json"});
    args.expectPositionals(1, "one picture or import link (\"-\" reads the link from standard input)");
    const std::string& source = args.positionals().front();
    AuthAccount account;
    if (source == "-") {
        // An import link carries the seed: standard input keeps it out of the process list and shell history.
        std::string link = readSecretLine("Import link: ");
        // The link is wiped whether it decodes or not, since even a refused link can contain the
        // seed.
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
        // decodeImage returns the account itself, so there is no result with a failure to check
        // here.
        account = enrollment(context).decodeImage(VisualCodeEnrollment::readPictureFile(source));
    }
    // Inserting by id means that an account already stored under this id is replaced rather than
    // listed twice.
    context.vault().commit([&account](VaultContents stored) {
        stored.accounts = upsertById(stored.accounts, account);
        return stored;
    });
    // Output follows the commit, so a printed account has been stored. The plain line leaves the
    // secret out.
    if (args.flag("--json")) {
        std::cout << dumpJson(account.toJson()) << '\n';
    } else {
        printAccountLine(account);
    }
}

}  // namespace zelvio::cli
