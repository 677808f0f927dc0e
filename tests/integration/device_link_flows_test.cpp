// The two sides of a device link as the page and zelvio-cli drive them, against the dev server's relay: what
// arrives, what a wrong PIN, a declined confirmation or a bad sign-in key leaves, and the envelopes a renewal or a
// close deletes.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/unix_time.h"
#include "crypto/random.h"
#include "device_link/device_link_crypto.h"
#include "device_link/device_link_import.h"
#include "device_link/device_link_show.h"
#include "device_link/device_link_snapshot.h"
#include "devserver_suite.h"
#include "platform/memory_secure_store.h"
#include "support/error_message.h"
#include "support/scripted_device_auth.h"

namespace zelvio {
namespace {

using testing::formatMessage;

// One phone's stores, in memory.
struct Phone {
    VaultContents vault;
    InMemorySecureStore secure;
    // Both stores wrap the same `secure` object, so it has to stay declared above them: members
    // are built in declaration order.
    OsScanLoginKeyStore keys{secure};
    SecureBackupCredentialStore backup{secure};
    TrustedRelyingParties parties{"vesk.test", "auth.vesk.test"};
    // Counts calls to the edit target, which lets a test tell "never written" from "written back
    // with equal contents".
    int commits = 0;

    // The lambdas capture `this` and read the stores when called, so a phone must stay in place
    // and outlive the `DeviceLinkShow` built from it.
    DeviceLinkShowSources sources(DeviceAuth* auth = nullptr) {
        return {auth, [this] { return vault; }, [this] { return backup.read(); }, &keys, &parties};
    }
    DeviceLinkImportTargets targets() {
        // An edit gets the current vault and its result replaces the whole of it, so accounts and
        // logins arrive in one commit.
        return {[this] { return vault; },
                [this](const std::function<VaultContents(VaultContents)>& edit) {
                    vault = edit(vault);
                    ++commits;
                },
                &keys, &backup};
    }
};

// The secret is the same for all accounts made here, so tests tell them apart by id, issuer and
// label.
AuthAccount account(const std::string& id, const std::string& issuer, const std::string& label) {
    return {.id = id, .issuer = issuer, .label = label, .secret = "JBFHX9CSUMMI2IFV"};
}

// `nullopt` plays a user who dismisses the PIN prompt; text is passed on as typed, even when it is
// no valid PIN. The value is captured by copy, so the callback does not depend on the caller's
// string.
DeviceLinkImport::PinEntry pinOf(std::optional<std::string> pin) {
    return [pin] { return pin ? std::optional<SecretString>(SecretString(*pin)) : std::nullopt; };
}

std::chrono::system_clock::time_point now() {
    return std::chrono::system_clock::now();
}

class DeviceLinkFlowsTest : public testing::DevServerSuite {
protected:
    DeviceLinkFlowsTest() {
        const TrustedRelyingParty party = shower_.parties.all().front();
        // The account's issuer and label match the party and label of the sign-in key written
        // below, so the two describe one sign-in. The scanning phone stays empty unless a test
        // fills it.
        shower_.vault = {{account("a1", party.accountIssuer, "ann@vesk.test")},
                         {{.id = "l1", .title = "Mail", .username = "ann", .password = "pw"}}};
        shower_.keys.writeSeed(party.id, "ann@vesk.test", randomSecret(32));
        shower_.backup.write({"vault-id-of-the-shower", SecretString("token-of-the-shower")});
    }

    // Whether the relay still holds the envelope of `payload`.
    bool parked(const DeviceLinkPayload& payload) {
        // Probes by downloading, which leaves the envelope in place: tests go on to import or
        // probe it again. Only `StateError` counts as absent; another exception escapes and fails
        // the test.
        try {
            relay_.download(payload);
            return true;
        } catch (const StateError&) {
            return false;
        }
    }

    DeviceLinkApi relay_{services()};
    Phone shower_;
    Phone scanner_;
};

TEST_F(DeviceLinkFlowsTest, AnEmptyPhoneTakesEverythingWithoutBeingAsked) {
    DeviceLinkShow show(relay_, shower_.sources(), now);
    const DeviceLinkCircle circle = show.next();
    // The full lifetime, counted from the circle's own issue time (the clock may tick between the calls).
    EXPECT_EQ(
        circle.secondsLeft(std::chrono::system_clock::time_point(std::chrono::seconds(circle.payload.issuedAt()))),
        600);

    DeviceLinkImport import(relay_, scanner_.targets());
    bool asked = false;
    // The callback would also consent, so the link succeeds either way and only `asked` shows
    // whether the question was put.
    const auto outcome = import.run(circle.payload, pinOf(std::string(circle.pin)), [&] { return asked = true; });
    EXPECT_EQ(outcome.status, DeviceLinkImportStatus::linked);
    EXPECT_FALSE(asked);
    EXPECT_EQ(outcome.counts.message(), "Linked 1 accounts, 1 passwords, 1 sign-in keys.");
    EXPECT_EQ(scanner_.vault, shower_.vault);
    const TrustedRelyingParty party = shower_.parties.all().front();
    EXPECT_EQ(scanner_.keys.readSeed(party.id, "ann@vesk.test"), shower_.keys.readSeed(party.id, "ann@vesk.test"));
    EXPECT_EQ(scanner_.backup.read(), shower_.backup.read());
    EXPECT_FALSE(parked(circle.payload)) << "the import deletes the envelope it used";
}

TEST_F(DeviceLinkFlowsTest, AWrongPinOrADeclineChangesNothingAndTheCircleStillWorks) {
    // An account already on the phone makes the import ask before merging; with an empty vault the
    // decline below would never be reached.
    scanner_.vault.accounts = {account("mine", "Ledgerly", "me")};
    const VaultContents before = scanner_.vault;
    DeviceLinkShow show(relay_, shower_.sources(), now);
    const DeviceLinkCircle circle = show.next();
    const std::string pin(circle.pin);
    // A PIN of 000000 is tried as 000001 and any other as 000000, so the wrong one keeps six
    // digits and can never match by chance.
    const std::string wrong = pin == "000000" ? "000001" : "000000";
    DeviceLinkImport import(relay_, scanner_.targets());
    // Returns true after recording the failure, so an import that asks too early goes on and also
    // trips the checks on the vault and commits.
    const auto never = [] {
        ADD_FAILURE() << "asked to confirm";
        return true;
    };

    // A dismissed or five-digit PIN comes back as a status, while a well-formed wrong one throws.
    EXPECT_EQ(import.run(circle.payload, pinOf(std::nullopt), never).status, DeviceLinkImportStatus::pinCancelled);
    EXPECT_EQ(import.run(circle.payload, pinOf("12345"), never).status, DeviceLinkImportStatus::pinMalformed);
    EXPECT_EQ(formatMessage([&] { import.run(circle.payload, pinOf(wrong), never); }),
              "Wrong PIN or damaged device-link data");
    EXPECT_EQ(import.run(circle.payload, pinOf(pin), [] { return false; }).status, DeviceLinkImportStatus::declined);
    EXPECT_EQ(scanner_.vault, before);
    EXPECT_EQ(scanner_.commits, 0);
    EXPECT_FALSE(scanner_.backup.read());
    EXPECT_TRUE(parked(circle.payload)) << "a declined link stays at the relay";

    const auto linked = import.run(circle.payload, pinOf(pin), [] { return true; });
    EXPECT_EQ(linked.status, DeviceLinkImportStatus::linked);
    // The phone's own account keeps its place and the incoming one is appended.
    EXPECT_EQ(scanner_.vault.accounts, (std::vector<AuthAccount>{before.accounts[0], shower_.vault.accounts[0]}));
}

TEST_F(DeviceLinkFlowsTest, ABadSignInKeyFailsTheImportBeforeAnythingIsWritten) {
    DeviceLinkSnapshot snapshot;
    snapshot.accounts = shower_.vault.accounts;
    // The two keys differ in id, not in label or seed length. The one with id 2 comes first, so an
    // import that stored keys while still checking them would leave it behind when the other is
    // refused.
    snapshot.scanLoginKeys = {{2, "ann@vesk.test", randomSecret(32)}, {0, "ann@vesk.test", randomSecret(32)}};
    const std::int64_t issued = wholeUnixSeconds(now());
    const DeviceLinkPayload payload(randomBytes(16), randomSecret(32), issued, issued + 600);
    // Sealed and uploaded by hand because `DeviceLinkShow` would build the snapshot from the
    // phone's real keys. The PIN has to equal the one typed below, or the import would stop at
    // decryption and never reach the keys.
    relay_.upload(DeviceLinkCrypto::seal(snapshot.encode(), "424242"), payload);

    DeviceLinkImport import(relay_, scanner_.targets());
    EXPECT_THROW(import.run(payload, pinOf("424242"), [] { return true; }), ArgumentError);
    EXPECT_EQ(scanner_.commits, 0);
    EXPECT_FALSE(scanner_.keys.readSeed(2, "ann@vesk.test"));
    EXPECT_TRUE(parked(payload));
}

TEST_F(DeviceLinkFlowsTest, ANewCircleOrAClosedPageDeletesTheOldEnvelope) {
    testing::ScriptedDeviceAuth auth(true, true);
    DeviceLinkShow show(relay_, shower_.sources(&auth), now);
    // Copied out of the circle, so it can still be probed after the next call replaces that
    // circle.
    const DeviceLinkPayload first = show.next().payload;
    const DeviceLinkPayload second = show.next().payload;
    EXPECT_NE(first.transferId(), second.transferId());
    EXPECT_FALSE(parked(first));
    EXPECT_TRUE(parked(second));
    // Two entries for two circles: a renewal authenticates again instead of relying on the first
    // unlock.
    EXPECT_EQ(auth.reasons(), (std::vector<std::string>{"Show a Zelvio link code", "Show a Zelvio link code"}));

    // A refused authentication makes no circle and keeps the one shown.
    auth.passes = false;
    try {
        show.next();
        ADD_FAILURE() << "a circle without authentication";
    } catch (const ScanLoginException& error) {
        EXPECT_EQ(error.message(), "Unlock with your fingerprint or PIN to show a link code.");
    }
    // Fatal, since the next line dereferences the result.
    ASSERT_TRUE(show.current());
    EXPECT_EQ(show.current()->payload, second);
    EXPECT_TRUE(parked(second));

    show.close();
    EXPECT_FALSE(show.current());
    EXPECT_FALSE(parked(second));
    relay_.deleteEnvelope(second);  // already gone: done all the same
}

}  // namespace
}  // namespace zelvio
