/*
 * Shows, approves or rejects a website's sign-in request from the command line. runSignIn picks
 * the action; each one turns a link or picture into a payload and opens a client whose keys are in
 * the Secret Service. Showing and approving then load the request's context from that payload and
 * match its relying party against the vault's accounts, while rejecting needs the payload alone.
 * Approval goes ahead only after the match code and the account are settled, in that order.
 */
#include "cli/sign_in_commands.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

#include "base/errors.h"
#include "base/text.h"
#include "cli/arguments.h"
#include "cli/visual_code_commands.h"
#include "core/json.h"
#include "platform/libsecret_store.h"
#include "scan_login/scan_login_client.h"
#include "scan_login/scan_login_payload.h"
#include "scan_login/trusted_relying_party.h"

namespace zelvio::cli {
namespace {

constexpr const char* kWrongCode = "That code does not match the website. Scan a new circle.";

// The packet of a sign-in link, or of the sign-in circle in a picture.
ScanLoginPayload requestFrom(const Context& context, const std::string& source) {
    // The form of the text decides: a sign-in link is decoded directly, and anything else is
    // handed to the picture decoder.
    if (ScanLoginPayload::isSignInDeepLink(source)) return ScanLoginPayload::decodeDeepLink(source, context.clock());
    const VisualEnrollResult result = decodePicture(context, source);
    if (result.scanLogin) return *result.scanLogin;
    throw FormatError(result.message.value_or("No Zelvio sign-in circle found"));
}

// The sign-in keys live in the Secret Service, as in the app.
std::shared_ptr<ScanLoginClient> signInClient(const Context& context) {
    const ServiceConfig services = context.services();
    // The store and the trusted parties are shared pointers because the client is returned and
    // outlives this function's own variables.
    return openScanLoginClient(services, std::make_shared<LibsecretStore>(),
                               std::make_shared<TrustedRelyingParties>(services.serviceDomain, services.authHost),
                               context.clock);
}

// Loads the vault on each call and keeps, in vault order, the accounts that pass the trust check
// for this party. The result may be empty, which printContext shows and chooseAccount refuses.
std::vector<AuthAccount> eligibleAccounts(const Context& context, const TrustedRelyingParty& party) {
    std::vector<AuthAccount> eligible;
    for (AuthAccount& account : context.vault().loadContents().accounts) {
        if (isTrustedScanLoginAccount(party, account)) eligible.push_back(std::move(account));
    }
    return eligible;
}

void printContext(const ScanLoginContext& signIn, const std::vector<AuthAccount>& eligible, bool json) {
    if (json) {
        Json ids = Json::array();
        // Only the ids go into the JSON, as they are what --account takes; the labels appear in
        // the text form. With no eligible account the array is empty rather than missing.
        for (const AuthAccount& account : eligible) ids.push_back(account.id);
        const Json document = {{"relyingParty",
                                {{"id", signIn.relyingParty.id},
                                 {"name", signIn.relyingParty.name},
                                 {"origin", signIn.relyingParty.origin}}},
                               {"origin", signIn.origin},
                               {"userAgent", signIn.userAgent},
                               {"matchCode", signIn.matchCode},
                               {"matchChoices", signIn.matchChoices},
                               {"eligibleAccounts", ids}};
        std::cout << dumpJson(document) << '\n';
        return;
    }
    // Everything here came from the website or the vault.
    std::cout << "Website: " << escapeForTerminal(signIn.relyingParty.name) << " (" << escapeForTerminal(signIn.origin)
              << ")\n";
    std::cout << "Match code: " << escapeForTerminal(signIn.matchCode) << '\n';
    std::cout << "Choices:";
    for (const std::string& choice : signIn.matchChoices) std::cout << ' ' << escapeForTerminal(choice);
    std::cout << '\n';
    // An empty browser string drops this line, whereas the JSON form has its userAgent key even
    // then.
    if (!signIn.userAgent.empty()) std::cout << "Browser: " << escapeForTerminal(signIn.userAgent) << '\n';
    std::cout << "Eligible accounts:";
    if (eligible.empty()) std::cout << " none";
    for (const AuthAccount& account : eligible) {
        std::cout << ' ' << escapeForTerminal(account.id) << " (" << escapeForTerminal(account.label) << ')';
    }
    std::cout << '\n';
}

// --account, or the single eligible account.
AuthAccount chooseAccount(const std::vector<AuthAccount>& eligible, const std::optional<std::string>& id) {
    // The id is looked up among the eligible accounts only, so one that is in the vault but
    // belongs to another service fails just like an unknown id.
    if (id) {
        const auto it = std::find_if(eligible.begin(), eligible.end(),
                                     [&id](const AuthAccount& account) { return account.id == *id; });
        if (it == eligible.end()) throw StateError("No enrolled account " + *id + " for this service");
        return *it;
    }
    if (eligible.empty()) throw StateError("No enrolled account for this service yet.");
    // Never guesses between accounts: with two eligible and no --account this stops as a usage
    // error, while a single one is taken without asking.
    if (eligible.size() > 1) throw UsageError("several accounts can approve; choose one with --account ID");
    return eligible.front();
}

void runContext(const Context& context, const std::vector<std::string>& words) {
    const Arguments args(words, {}, {"--json"});
    args.expectPositionals(1, "one picture or sign-in link");
    const ScanLoginPayload payload = requestFrom(context, args.positionals().front());
    const auto client = signInClient(context);
    // Only loads the request; no approval or rejection is sent, so the user can look first and
    // answer with a later command.
    const ScanLoginContext signIn = client->loadContext(payload);
    printContext(signIn, eligibleAccounts(context, signIn.relyingParty), args.flag("--json"));
}

void runApprove(const Context& context, const std::vector<std::string>& words) {
    const Arguments args(words, {"--match", "--account"}, {});
    args.expectPositionals(1, "one picture or sign-in link");
    // Required before the picture is decoded or the website contacted, so a forgotten --match has
    // no effect on the sign-in.
    const std::string chosen = args.required("--match");
    const ScanLoginPayload payload = requestFrom(context, args.positionals().front());
    const auto client = signInClient(context);
    const ScanLoginContext signIn = client->loadContext(payload);
    // Tells a typing mistake from a wrong pick. With choices 12, 47 and 83 and the code 47,
    // --match 74 ends here and sends no answer, --match 12 rejects the sign-in below, and --match
    // 47 goes on to the account.
    if (std::find(signIn.matchChoices.begin(), signIn.matchChoices.end(), chosen) == signIn.matchChoices.end()) {
        throw UsageError("--match takes one of the offered codes");
    }
    // As in the app, a wrong pick rejects the sign-in at the website.
    if (chosen != signIn.matchCode) {
        // Sent before the throw, since nothing after it runs. If the rejection itself fails, that
        // error is reported in place of kWrongCode.
        client->reject(payload);
        throw ScanLoginException(kWrongCode);
    }
    // Chosen only once the code is right. A missing or ambiguous account throws here, before any
    // approval or rejection has been sent.
    const AuthAccount account = chooseAccount(eligibleAccounts(context, signIn.relyingParty), args.value("--account"));
    client->approve(payload, signIn, account, chosen);
    std::cout << "Sign-in approved\n";
}

// Neither loads the request's context nor looks at accounts, so a sign-in can be rejected with no
// eligible account in the vault.
void runReject(const Context& context, const std::vector<std::string>& words) {
    const Arguments args(words, {}, {});
    args.expectPositionals(1, "one picture or sign-in link");
    const ScanLoginPayload payload = requestFrom(context, args.positionals().front());
    const auto client = signInClient(context);
    client->reject(payload);
    std::cout << "Sign-in rejected\n";
}

}  // namespace

void runSignIn(const Context& context, const std::vector<std::string>& words) {
    // The subcommand word is dropped from `rest`, so each handler parses only its own options and
    // its one picture or link.
    if (words.empty()) throw UsageError("signin needs context, approve or reject");
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (words.front() == "context") return runContext(context, rest);
    if (words.front() == "approve") return runApprove(context, rest);
    if (words.front() == "reject") return runReject(context, rest);
    throw UsageError("unknown signin command " + words.front());
}

}  // namespace zelvio::cli
