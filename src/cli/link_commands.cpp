/*
 * Links a second device through a relay: one side shows expiring circles with a PIN, the other
 * reads a circle and brings the items into its own vault. runLink picks the side by its first
 * word. Showing goes on until SIGINT or SIGTERM, both held back so that the envelope can be
 * deleted before the process ends by that signal. Importing decodes hex or a picture, asks for the
 * PIN and turns the outcome into a message or an error. Both sides declare their vault, key store
 * and relay objects first, because the show and import objects call back into them.
 */
#include "cli/link_commands.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

#include "base/errors.h"
#include "base/text.h"
#include "cli/arguments.h"
#include "cli/secret_input.h"
#include "cli/visual_code_commands.h"
#include "core/json.h"
#include "device_link/device_link_import.h"
#include "device_link/device_link_show.h"
#include "platform/files.h"
#include "platform/libsecret_store.h"
#include "scan_login/scan_login_key_store.h"
#include "security/secure_backup_credential_store.h"
#include "visual_code/encoder.h"
#include "visual_code/raster.h"

namespace zelvio::cli {
namespace {

constexpr int kCirclePixels = 640;
constexpr std::size_t kPayloadHexDigits = DeviceLinkPayload::kSize * 2;

// The signals that end `link show`, held pending while it runs so that it deletes its envelope first.
class HeldStopSignals {
public:
    HeldStopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        // Blocked signals stay pending instead of ending the process, so one that arrives during a
        // relay call is picked up by the next waitFor.
        sigprocmask(SIG_BLOCK, &set_, &previous_);
    }
    ~HeldStopSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HeldStopSignals(const HeldStopSignals&) = delete;
    HeldStopSignals& operator=(const HeldStopSignals&) = delete;

    // The signal that came within `seconds`, or 0.
    int waitFor(std::int64_t seconds) const {
        // A circle already past its expiry can give a negative count, which is no valid timeout;
        // as 0 it only polls for a pending signal.
        const timespec timeout{static_cast<time_t>(std::max<std::int64_t>(seconds, 0)), 0};
        // A timeout returns -1, and so does an interruption by some other signal; both become 0.
        const int signal = sigtimedwait(&set_, nullptr, &timeout);
        return signal > 0 ? signal : 0;
    }

private:
    sigset_t set_{};
    sigset_t previous_{};
};

void printCircle(const DeviceLinkCircle& circle, const std::optional<std::string>& circleFile, bool json) {
    const Bytes packet = circle.payload.encode();
    // The picture is replaced before the text goes out, so whoever reacts to the printed circle
    // finds its file already in place.
    if (circleFile)
        replaceFileDurably(*circleFile, VisualCodeRaster::png(VisualCodeEncoder().encodeToBits(packet), kCirclePixels));
    if (json) {
        Json line{{"pin", std::string(circle.pin)},
                  {"payload", toHex(packet)},
                  {"expiresAt", circle.payload.expiresAt()},
                  {"circle", circleFile ? Json(*circleFile) : Json(nullptr)}};
        // std::endl flushes, which matters because the process goes on waiting: a reader on a pipe
        // would otherwise not see the circle in time.
        std::cout << dumpSecretJson(std::move(line)) << std::endl;
        return;
    }
    std::cout << "PIN: " << circle.pin << "\nCircle: " << toHex(packet)
              << "\nExpires at: " << circle.payload.expiresAt() << std::endl;
}

// Shows circles until a stop signal, renewing each at its expiry (a failed renewal is tried again every second),
// then deletes the envelope shown.
void runLinkShow(const Context& context, const std::vector<std::string>& words) {
    const Arguments args(words, {"--circle"}, {"--json"});
    args.expectPositionals(0, "no argument");
    const bool json = args.flag("--json");
    const ServiceConfig services = context.services();
    const EncryptedVault vault = context.vault();
    LibsecretStore secure;
    OsScanLoginKeyStore keys(secure);
    SecureBackupCredentialStore backup(secure);
    const TrustedRelyingParties parties(services.serviceDomain, services.authHost);
    DeviceLinkApi relay(services);
    DeviceLinkShow show(
        relay,
        {nullptr, [&vault] { return vault.loadContents(); }, [&backup] { return backup.read(); }, &keys, &parties},
        context.clock);

    // Held before the first envelope is made, so a stop during next() waits for the loop below.
    // Declared after `show` and therefore destroyed before it, which the end of this function
    // relies on.
    const HeldStopSignals signals;
    show.next();
    try {
        printCircle(*show.current(), args.value("--circle"), json);
    } catch (const ZelvioError&) {
        // Nobody can use a circle that was never shown.
        show.close();
        throw;
    }
    int stop = 0;
    while (stop == 0) {
        // With 45 seconds left this waits 45 seconds and then falls through to next(); a stop
        // signal wakes it at once.
        stop = signals.waitFor(show.current()->secondsLeft(context.clock()));
        if (stop != 0) break;
        try {
            printCircle(show.next(), args.value("--circle"), json);
        } catch (const ZelvioError& error) {
            std::cerr << escapeForTerminal(error.description()) << std::endl;
            // The pause between attempts also listens for the signals, so Ctrl-C still ends the
            // loop while renewals keep failing.
            stop = signals.waitFor(1);
        }
    }
    show.close();
    // Ended as the signal would have ended it, now that nothing is left at the relay.
    signal(stop, SIG_DFL);
    // The signal is still blocked here, so it stays pending until `signals` puts the old mask back
    // on return. Unless that mask blocks it too, the process then dies by the signal and its
    // parent sees that instead of exit code 0. Destructors due after that point do not run, hence
    // the explicit close() above.
    kill(getpid(), stop);
}

DeviceLinkPayload payloadFrom(const Context& context, const std::string& source) {
    // Exact length and nothing but hex digits mean a payload; anything else is taken as a picture.
    // A picture whose bare name fits this pattern can be given as ./NAME, since the dot and slash
    // are not hex digits.
    if (source.size() == kPayloadHexDigits && source.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        return DeviceLinkPayload::decode(fromHex(source), context.clock());
    }
    const VisualEnrollResult result = decodePicture(context, source);
    if (result.deviceLink) return *result.deviceLink;
    throw FormatError(result.message.value_or("No Link a device circle in that image."));
}

void runLinkImport(const Context& context, const std::vector<std::string>& words) {
    const Arguments args(words, {}, {"--yes"});
    args.expectPositionals(1, "one picture or payload hex");
    const DeviceLinkPayload payload = payloadFrom(context, args.positionals().front());
    const EncryptedVault vault = context.vault();
    LibsecretStore secure;
    OsScanLoginKeyStore keys(secure);
    SecureBackupCredentialStore backup(secure);
    DeviceLinkApi relay(context.services());
    DeviceLinkImport import(relay, {[&vault] { return vault.loadContents(); },
                                    [&vault](const VaultEdit& edit) { vault.commit(edit); }, &keys, &backup});

    const auto askPin = [] {
        // The SecretString is built from the line, which is then wiped at once. Even an empty line
        // comes back as a PIN, never as an empty optional.
        std::string line = readSecretLine("PIN shown on the other phone: ");
        SecretString pin(line);
        wipeString(line);
        return std::optional<SecretString>(std::move(pin));
    };
    const bool yes = args.flag("--yes");
    // The last callback answers from --yes without asking anyone; without the option its answer is
    // no, which comes back as declined.
    const DeviceLinkImportOutcome outcome = import.run(payload, askPin, [yes] { return yes; });
    switch (outcome.status) {
        case DeviceLinkImportStatus::linked:
            std::cout << outcome.counts.message() << '\n';
            return;
        case DeviceLinkImportStatus::pinCancelled:
        case DeviceLinkImportStatus::pinMalformed:
            throw StateError(kMalformedPinMessage);
        case DeviceLinkImportStatus::declined:
            throw StateError("This vault holds items; linking replaces the matching ones only with --yes");
    }
}

}  // namespace

void runLink(const Context& context, const std::vector<std::string>& words) {
    // front() and begin() + 1 need at least one word. A UsageError makes main print the usage
    // summary and return 2, while other errors return 1.
    if (words.empty()) throw UsageError("link needs show or import");
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (words.front() == "show") return runLinkShow(context, rest);
    if (words.front() == "import") return runLinkImport(context, rest);
    throw UsageError("unknown link command " + words.front());
}

}  // namespace zelvio::cli
