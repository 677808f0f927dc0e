/*
 * Runs the codes, accounts and logins commands: words become options, options become a read of the
 * vault or a commit to it, and results go to standard output. Reads take a loaded copy. Changes
 * pass a function to commit, which receives the stored contents and returns the new ones, so a
 * refusal is thrown from inside that function. Secrets are typed in before commit is called, and
 * plain listings print fewer fields than --json.
 */
#include "cli/vault_commands.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iostream>

#include "base/errors.h"
#include "base/text.h"
#include "cli/arguments.h"
#include "cli/secret_input.h"
#include "core/json.h"
#include "core/login_form.h"
#include "core/manual_entry.h"
#include "core/totp.h"
#include "core/vault_edits.h"

namespace zelvio::cli {
namespace {

using SystemClock = std::chrono::system_clock;

// Far enough for any code, near enough that nanosecond time points cannot overflow.
constexpr std::int64_t kLatestUnixSeconds = 9'000'000'000;

// from_chars stops at the first character it cannot use, so the stop position must equal the end
// of the text: "12x" fails, and so do "+12", " 12" and an empty text. Negative seconds are
// accepted down to the negated limit.
SystemClock::time_point parseUnixTime(const std::string& text) {
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < -kLatestUnixSeconds ||
        seconds > kLatestUnixSeconds) {
        throw UsageError("--at takes whole Unix seconds");
    }
    // On a clock that counts nanoseconds the limit becomes 9·10^18 ticks, still under the 64-bit
    // maximum of about 9.22·10^18.
    return SystemClock::time_point(std::chrono::seconds(seconds));
}

void printJson(const Json& value) {
    std::cout << dumpJson(value) << '\n';
}

// Drops the action word. The list must not be empty, or begin() + 1 would pass the end;
// runAccounts and runLogins check that before they call this.
std::vector<std::string> tail(const std::vector<std::string>& words) {
    return {words.begin() + 1, words.end()};
}

}  // namespace

void printAccountLine(const AuthAccount& account) {
    std::cout << escapeForTerminal(account.id) << '\t' << escapeForTerminal(account.issuer) << '\t'
              << escapeForTerminal(account.label) << '\t' << wireName(account.algorithm) << '\t' << account.digits
              << '\t' << account.period << "s\n";
}

// Collects the entries first and then prints them as JSON or as tab-separated lines, so both forms
// show the same data. One time point serves the whole loop: a code and its remaining seconds
// belong to the same moment, even if a period ends while the loop runs.
void runCodes(const Context& context, const std::vector<std::string>& words) {
    const Arguments args(words, {"--at"}, {"--json"});
    args.expectPositionals(0, "no arguments after codes");
    const SystemClock::time_point at = args.value("--at") ? parseUnixTime(*args.value("--at")) : SystemClock::now();
    Json list = Json::array();
    for (const AuthAccount& account : context.vault().load()) {
        // The code starts as null and stays null if generating it fails, so the key is there for
        // failed accounts too.
        Json entry = {{"id", account.id}, {"issuer", account.issuer}, {"label", account.label}, {"code", nullptr}};
        std::string error;
        // One account that cannot give a code must not hide the others: its error is kept as text
        // and the loop goes on. Exceptions of other types still end the command.
        try {
            entry["code"] = Totp::generate(account, at);
        } catch (const ZelvioError& failure) {
            error = failure.description();
        }
        entry["remainingSeconds"] = Totp::remainingSecondsInPeriod(account.period, at);
        entry["period"] = account.period;
        if (!error.empty()) entry["error"] = error;
        list.push_back(std::move(entry));
    }
    if (args.flag("--json")) return printJson(list);
    for (const Json& entry : list) {
        // A null code marks a failed entry, whose "error" text then takes the code's column.
        const std::string code =
            entry["code"].is_null() ? "error: " + entry["error"].get<std::string>() : entry["code"].get<std::string>();
        std::cout << escapeForTerminal(code) << '\t' << entry["remainingSeconds"].get<std::int64_t>() << "s\t"
                  << escapeForTerminal(entry["issuer"].get<std::string>()) << '\t'
                  << escapeForTerminal(entry["label"].get<std::string>()) << '\n';
    }
}

namespace {

// No option means SHA1. The match is exact, so "sha256" in lower case is refused.
TotpAlgorithm parseAlgorithmOption(const std::optional<std::string>& text) {
    if (!text) return TotpAlgorithm::sha1;
    if (*text == "SHA1") return TotpAlgorithm::sha1;
    if (*text == "SHA256") return TotpAlgorithm::sha256;
    if (*text == "SHA512") return TotpAlgorithm::sha512;
    throw UsageError("--algorithm takes SHA1, SHA256 or SHA512");
}

// Compares text rather than numbers: "06" is refused although it would parse as 6.
std::int64_t parseDigitsOption(const std::optional<std::string>& text) {
    if (!text || *text == "6") return 6;
    if (*text == "8") return 8;
    throw UsageError("--digits takes 6 or 8");
}

// Collects and checks the whole form before commit is called, so bad input ends the command
// without touching the stored accounts. The typed secret is wiped once the account is built, and
// also when the form is refused or building throws.
void addAccount(const EncryptedVault& vault, const Arguments& args) {
    args.expectPositionals(0, "options only after accounts add");
    ManualAccountForm form;
    form.issuer = args.required("--issuer");
    form.label = args.required("--label");
    // A seed on the command line would show in the process list and the shell history.
    if (const auto secret = args.value("--secret"); secret && *secret != "-") {
        throw UsageError(
            "--secret takes only \"-\": the secret is read from standard input, never from the command "
            "line, where other users and the shell history can see it");
    }
    form.secret = readSecretLine("Base32 secret: ");
    form.algorithm = parseAlgorithmOption(args.value("--algorithm"));
    form.digits = parseDigitsOption(args.value("--digits"));
    // There may be several problems; the user sees the first one only.
    const auto problems = manualAccountProblems(form);
    if (!problems.empty()) {
        wipeString(form.secret);
        throw UsageError(problems.front());
    }
    AuthAccount account;
    try {
        account = buildManualAccount(form, nullptr);
    } catch (...) {
        wipeString(form.secret);
        throw;
    }
    wipeString(form.secret);
    const SystemClock::time_point now = SystemClock::now();
    const VaultContents stored = vault.commit([&](VaultContents current) {
        // Appends to the list handed over by commit, not to one loaded earlier, so accounts stored
        // in the meantime are kept.
        current.accounts = appendManualAccount(current.accounts, account, now);
        return current;
    });
    // The new account is the last in the contents that commit returned. The printed id is the one
    // accounts remove takes.
    std::cout << stored.accounts.back().id << '\n';
}

// Removes every item with that id from the stored list; an unknown id is an error and nothing is written.
template <class Item>
void removeItem(const EncryptedVault& vault, std::vector<Item> VaultContents::*list, const std::string& id,
                const std::string& what) {
    vault.commit([&](VaultContents stored) {
        // The sizes before and after tell whether anything matched. Equal sizes mean an unknown
        // id, and the throw leaves before new contents are returned to commit.
        const std::size_t before = (stored.*list).size();
        stored.*list = removeById(stored.*list, id);
        if ((stored.*list).size() == before) throw StateError("No " + what + " with id " + id);
        return stored;
    });
}

// Wipes the form's password, whatever the outcome.
LoginItem buildLoginOrExplain(LoginForm& form, const LoginItem* existing) {
    const auto problem = loginFormProblem(form);
    // The login is built only if the form has no problem. The wipe stands before the throw so that
    // a refused form loses its password too. `existing` is null for a new login.
    const std::optional<LoginItem> login = problem ? std::nullopt : std::optional(buildLogin(form, existing));
    wipeString(form.password);
    if (problem) throw UsageError(*problem);
    return *login;
}

// The stored login with the options' changes, under the editor's rules; the lookup runs on the document the commit
// read, so a login another writer changed or removed meanwhile is seen as it is now.
void editLogin(const EncryptedVault& vault, const Arguments& args) {
    args.expectPositionals(1, "one login id");
    const std::string& id = args.positionals().front();
    const bool newPassword = args.flag("--password-stdin");
    const std::vector<std::string> fields = {"--title", "--username", "--url", "--note"};
    // Only presence is asked, so an option whose value is empty still counts as a change.
    if (!newPassword && std::none_of(fields.begin(), fields.end(),
                                     [&](const std::string& name) { return args.value(name).has_value(); }))
        throw UsageError("logins edit needs --title, --username, --url, --note or --password-stdin");
    // Read before the lock is taken: a prompt must not keep other writers waiting.
    std::string password = newPassword ? readSecretLine("New password: ") : std::string();
    // buildLoginOrExplain wipes the form's copy of the password; this outer copy must last until
    // commit is done and is wiped here on both ways out.
    try {
        vault.commit([&](VaultContents stored) {
            const auto existing = std::find_if(stored.logins.begin(), stored.logins.end(),
                                               [&id](const LoginItem& login) { return login.id == id; });
            if (existing == stored.logins.end()) throw StateError("No login with id " + id);
            // A field without an option keeps its stored text. With only --title given, the user
            // name, address, note and password all come from the stored login.
            LoginForm form{args.value("--title").value_or(existing->title),
                           args.value("--username").value_or(existing->username),
                           newPassword ? password : existing->password, args.value("--url").value_or(existing->url),
                           args.value("--note").value_or(existing->note)};
            // `existing` points into stored.logins, so the login has to be built before the next
            // line replaces that list.
            const LoginItem login = buildLoginOrExplain(form, &*existing);
            stored.logins = upsertById(stored.logins, login);
            return stored;
        });
    } catch (...) {
        wipeString(password);
        throw;
    }
    wipeString(password);
}

void printGeneratedPassword(const Arguments& args) {
    args.expectPositionals(0, "no arguments after logins generate");
    std::string password = generatePassword();
    // The password stands alone on its line and is printed unescaped, since escaping could change
    // the characters the user has to copy.
    std::cout << password << '\n';
    wipeString(password);
}

}  // namespace

void runAccounts(const Context& context, const std::vector<std::string>& words) {
    if (words.empty()) throw UsageError("accounts needs list, add or remove");
    const std::string& action = words.front();
    const EncryptedVault vault = context.vault();
    if (action == "list") {
        const Arguments args(tail(words), {}, {"--json"});
        args.expectPositionals(0, "no arguments after accounts list");
        const std::vector<AuthAccount> accounts = vault.load();
        if (args.flag("--json")) {
            Json list = Json::array();
            for (const AuthAccount& account : accounts) list.push_back(account.toJson());
            return printJson(list);
        }
        // The plain listing leaves the secrets out; --json is the complete export.
        for (const AuthAccount& account : accounts) printAccountLine(account);
    } else if (action == "add") {
        // --secret is declared as taking a value so that addAccount can accept "-" and explain its
        // refusal of anything else.
        addAccount(vault, Arguments(tail(words), {"--issuer", "--label", "--secret", "--algorithm", "--digits"}, {}));
    } else if (action == "remove") {
        const Arguments args(tail(words), {}, {});
        args.expectPositionals(1, "one account id");
        removeItem(vault, &VaultContents::accounts, args.positionals().front(), "account");
    } else {
        throw UsageError("unknown accounts command " + action);
    }
}

void runLogins(const Context& context, const std::vector<std::string>& words) {
    if (words.empty()) throw UsageError("logins needs list, add, edit, generate or remove");
    const std::string& action = words.front();
    // Before the vault is opened: generating touches neither the data directory nor the Secret Service.
    if (action == "generate") return printGeneratedPassword(Arguments(tail(words), {}, {}));
    const EncryptedVault vault = context.vault();
    if (action == "list") {
        const Arguments args(tail(words), {}, {"--json"});
        args.expectPositionals(0, "no arguments after logins list");
        const VaultContents contents = vault.loadContents();
        if (args.flag("--json")) {
            Json list = Json::array();
            for (const LoginItem& login : contents.logins) list.push_back(login.toJson());
            return printJson(list);
        }
        for (const LoginItem& login : contents.logins) {
            std::cout << escapeForTerminal(login.id) << '\t' << escapeForTerminal(login.title) << '\t'
                      << escapeForTerminal(login.username) << '\t' << escapeForTerminal(login.url) << '\n';
        }
    } else if (action == "add") {
        const Arguments args(tail(words), {"--title", "--username", "--url", "--note"}, {});
        args.expectPositionals(0, "options only after logins add; the password comes on standard input");
        // Missing options become empty text here; buildLoginOrExplain decides whether the form is
        // acceptable.
        LoginForm form{args.value("--title").value_or(""), args.value("--username").value_or(""), "",
                       args.value("--url").value_or(""), args.value("--note").value_or("")};
        form.password = readSecretLine("Password: ");
        // Prompting and checking are over before commit starts, so the function below only has to
        // insert the finished login into the contents it receives.
        const LoginItem login = buildLoginOrExplain(form, nullptr);
        vault.commit([&login](VaultContents stored) {
            stored.logins = upsertById(stored.logins, login);
            return stored;
        });
        std::cout << login.id << '\n';
    } else if (action == "edit") {
        editLogin(vault, Arguments(tail(words), {"--title", "--username", "--url", "--note"}, {"--password-stdin"}));
    } else if (action == "remove") {
        const Arguments args(tail(words), {}, {});
        args.expectPositionals(1, "one login id");
        removeItem(vault, &VaultContents::logins, args.positionals().front(), "login");
    } else {
        throw UsageError("unknown logins command " + action);
    }
}

}  // namespace zelvio::cli
