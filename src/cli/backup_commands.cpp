/*
 * Runs the backup actions: each one checks its words, builds a Backup, loads the stored kit and
 * server copy as one state where it needs them, and hands parts of that state back to CloudBackup
 * for the change. Problems leave as exceptions, UsageError for wrong words and StateError for a
 * missing kit or copy, so a success line is printed only after the work has returned. Actions that
 * replace or delete something check for --yes first and ask their question last, just before the
 * change.
 */
#include "cli/backup_commands.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/errors.h"
#include "base/iso8601.h"
#include "base/text.h"
#include "cli/arguments.h"
#include "cli/secret_input.h"
#include "core/json.h"
#include "platform/files.h"
#include "platform/libsecret_store.h"
#include "security/cloud_backup.h"
#include "security/encrypted_export.h"

namespace zelvio::cli {
namespace {

constexpr std::string_view kNoKit =
    "No recovery kit on this computer: create one with backup kit create, or open a saved one with backup kit open";
constexpr std::string_view kNoCopy = "No backup found for this recovery kit";

// The app's cloud backup over this user's Secret Service.
class Backup {
public:
    // Passes store_ to backup_, which works because members are built in the order of their
    // declaration, not of this list.
    explicit Backup(const Context& context) : backup_(store_, context.services()) {}

    // Lets the actions write backup->load() on the wrapper, while store() stays reachable for the
    // one check that reads the credentials directly.
    CloudBackup* operator->() { return &backup_; }
    LibsecretStore& store() { return store_; }

private:
    // Must stay declared above backup_: it is built first and destroyed last, so the store exists
    // for as long as the backup that was given it.
    LibsecretStore store_;
    CloudBackup backup_;
};

// The reference points into `state`, so the caller must keep that state alive while using the kit.
// The actions hold it in a local for this reason.
const BackupCredentials& requireKit(const CloudBackupState& state) {
    if (!state.credentials) throw StateError(std::string(kNoKit));
    return *state.credentials;
}

// Like requireKit, this returns a reference into `state`. It is called after requireKit, so a
// computer without a kit reports that and not a missing copy.
const BackupEnvelope& requireCopy(const CloudBackupState& state) {
    if (!state.envelope) throw StateError(std::string(kNoCopy));
    return *state.envelope;
}

// Throws, so a refused question leaves the action before its changing call. As a plain
// runtime_error it is kept apart from UsageError, which stands for a wrong command line.
[[noreturn]] void cancelled() {
    throw std::runtime_error("Cancelled: nothing was changed");
}

// `count` must not exceed the number of words, or the range would start past the end. runBackup
// rejects an empty list and runKit fewer than two words, which covers the counts 1 and 2 used
// here. For example, {"kit", "save", "FILE"} with 2 gives {"FILE"}.
std::vector<std::string> after(const std::vector<std::string>& words, std::size_t count) {
    return {words.begin() + static_cast<std::ptrdiff_t>(count), words.end()};
}

// The arguments after the action words, which must hold `positionals` of them.
Arguments actionArguments(const std::vector<std::string>& words, std::size_t actionWords,
                          const std::vector<std::string>& flags, std::size_t positionals, const std::string& what) {
    // No value options are passed, so a word starting with "--" is either one of `flags`, a lone
    // "--" or a usage error.
    Arguments args(after(words, actionWords), {}, flags);
    args.expectPositionals(positionals, what);
    return args;
}

// The --yes of an action that asks first, whose absence is checked before anything is done.
bool confirmationOption(const std::vector<std::string>& words, const std::string& command) {
    const bool yes = actionArguments(words, 1, {"--yes"}, 0, "no arguments after " + command).flag("--yes");
    // Runs after the words are parsed, so a mistyped option is reported before a missing --yes.
    requireAnswerableUnlessYes(yes, command);
    return yes;
}

void printStatus(const CloudBackupState& state, bool json) {
    // Both keys start as null and are filled in only when present, so the JSON has the same shape
    // with or without a kit or copy. Only the vault id is taken from the credentials, which keeps
    // the token out of both outputs.
    Json document = {{"credentials", nullptr}, {"envelope", nullptr}};
    if (state.credentials) document["credentials"] = {{"vaultId", state.credentials->vaultId}};
    if (state.envelope) {
        const auto& createdAt = state.envelope->createdAt;
        document["envelope"] = {{"revision", state.envelope->revision},
                                {"createdAt", createdAt ? Json(formatIso8601(*createdAt)) : Json(nullptr)}};
    }
    if (json) {
        std::cout << dumpJson(document) << '\n';
        return;
    }
    // The vault id is escaped here because this branch writes it straight to the terminal as plain
    // text.
    std::cout << (state.credentials ? "Recovery kit: vault " + escapeForTerminal(state.credentials->vaultId)
                                    : std::string("No recovery kit"))
              << '\n';
    if (!state.envelope) {
        std::cout << "No cloud backup\n";
        return;
    }
    std::cout << "Cloud backup: revision " << state.envelope->revision;
    if (state.envelope->createdAt) std::cout << ", created " << formatIso8601(*state.envelope->createdAt);
    std::cout << '\n';
}

// words[0] is "kit" and words[1] the action, so the arguments proper start after two words.
void runKit(const Context& context, const std::vector<std::string>& words) {
    if (words.size() < 2) throw UsageError("backup kit needs create, save or open");
    const std::string& action = words[1];
    Backup backup(context);
    if (action == "create") {
        // Called only for its checks: the result is dropped, and any further word throws before a
        // kit is made.
        actionArguments(words, 2, {}, 0, "no arguments after backup kit create");
        // A second kit would replace the only credentials that reach the copy on the server.
        if (SecureBackupCredentialStore(backup.store()).read())
            throw StateError("A recovery kit is already stored on this computer; backup delete removes it");
        const BackupCredentials created = backup->createKit();
        std::cout << "Recovery kit created for vault " << escapeForTerminal(created.vaultId)
                  << "; save it with backup kit save FILE\n";
    } else if (action == "save") {
        const Arguments args = actionArguments(words, 2, {}, 1, "one kit file");
        const std::filesystem::path file = args.positionals().front();
        // The state from load() is a temporary, and requireKit returns a reference into it. That
        // holds because the temporary lives until the end of this statement; keeping the reference
        // for a later line would leave it dangling. A missing kit throws here, before the file is
        // written.
        const SecretString kit = backup->recoveryKit(requireKit(backup->load()));
        writeNewFile(file, asBytes(kit));
        std::cout << "Recovery kit exported\n";
    } else if (action == "open") {
        const Arguments args = actionArguments(words, 2, {}, 1, "one kit file");
        const Bytes text = readNamedFile(args.positionals().front(), kMaxRecoveryKitFileBytes);
        // The view borrows the bytes of `text`, so `text` must stay in scope for the whole call.
        backup->openKit(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        std::cout << "Recovery kit opened\n";
    } else {
        throw UsageError("unknown backup kit command " + action);
    }
}

void upload(const Context& context, const std::vector<std::string>& words) {
    actionArguments(words, 1, {}, 0, "no arguments after backup upload");
    Backup backup(context);
    // Loaded before the passphrase is asked, as the page has it: a copy changed meanwhile is a conflict.
    const CloudBackupState state = backup->load();
    // `kit` refers into `state`, which stays in scope until the upload is done. The check also
    // comes before the prompt, so no passphrase is asked for when there is no kit.
    const BackupCredentials& kit = requireKit(state);
    const SecretString passphrase = readPassphrase();
    // A passphrase that breaks the rules throws here, before the vault is read or anything is
    // sent.
    EncryptedExport::validatePassphrase(passphrase);
    // state.envelope is passed even when it is empty, since a first upload has no earlier copy.
    // The vault is read only now, so the copy holds its contents as they are after the prompt.
    backup->upload(kit, state.envelope, context.vault().loadContents(), passphrase);
    std::cout << "Encrypted backup saved\n";
}

void restore(const Context& context, const std::vector<std::string>& words) {
    const bool yes = confirmationOption(words, "backup restore");
    Backup backup(context);
    const CloudBackupState state = backup->load();
    // Only the check matters here: without it, a missing kit would be reported as a missing copy.
    requireKit(state);
    const BackupEnvelope& copy = requireCopy(state);
    // Opened in full before the vault is touched, so a wrong passphrase changes nothing.
    const VaultContents contents = CloudBackup::open(copy, readPassphrase());
    // The counts come from the opened copy, so the question can only follow the passphrase. A
    // refusal throws before saveContents, the only call here that writes to the vault.
    if (!confirmed(yes, "Replace local vault? This will permanently replace every local account and password with " +
                            std::to_string(contents.accounts.size()) + " account(s) and " +
                            std::to_string(contents.logins.size()) + " password(s) from the backup."))
        cancelled();
    context.vault().saveContents(contents);
    std::cout << restoredSummary(contents) << '\n';
}

void rotate(const Context& context, const std::vector<std::string>& words) {
    const bool yes = confirmationOption(words, "backup rotate");
    Backup backup(context);
    const CloudBackupState state = backup->load();
    const BackupCredentials& kit = requireKit(state);
    const BackupEnvelope& copy = requireCopy(state);
    // Asked after the kit and copy are known to exist, so nobody confirms a rotation that could
    // not start.
    if (!confirmed(yes, "Rotate backup token? All previously exported recovery kits will stop working immediately."))
        cancelled();
    backup->rotate(kit, copy);
    std::cout << "Backup token rotated; old recovery kits no longer work: save the new one with backup kit save FILE\n";
}

void remove(const Context& context, const std::vector<std::string>& words) {
    const bool yes = confirmationOption(words, "backup delete");
    Backup backup(context);
    const CloudBackupState state = backup->load();
    const BackupCredentials& kit = requireKit(state);
    // Only the kit is required, not a copy, so that a kit with nothing on the server can still be
    // removed. The question follows what was loaded: it warns of losing the server copy only when
    // there is one.
    const std::string_view question =
        state.envelope ? "Delete cloud backup? This permanently deletes the only server copy. This cannot be undone."
                       : "Remove recovery kit? This removes the locally stored recovery credentials.";
    if (!confirmed(yes, question)) cancelled();
    // The envelope may be empty here, which is the case of the second question.
    backup->remove(kit, state.envelope);
    std::cout << "Cloud backup and local recovery credentials removed\n";
}

}  // namespace

// `words` starts at the action, without "backup" itself. The name must match exactly, and the
// whole list is passed on because each action skips its own leading words.
void runBackup(const Context& context, const std::vector<std::string>& words) {
    if (words.empty()) throw UsageError("backup needs status, kit, upload, restore, rotate or delete");
    const std::string& action = words.front();
    if (action == "status") {
        // Parsed before the Backup is built, so a wrong option fails without touching the Secret
        // Service or the server.
        const Arguments args = actionArguments(words, 1, {"--json"}, 0, "no arguments after backup status");
        printStatus(Backup(context)->load(), args.flag("--json"));
    } else if (action == "kit") {
        runKit(context, words);
    } else if (action == "upload") {
        upload(context, words);
    } else if (action == "restore") {
        restore(context, words);
    } else if (action == "rotate") {
        rotate(context, words);
    } else if (action == "delete") {
        remove(context, words);
    } else {
        throw UsageError("unknown backup command " + action);
    }
}

}  // namespace zelvio::cli
