/*
 * Keeps one table of commands, each entry joining a name, the function that runs it, its synopsis
 * and its detailed help, and builds the help texts from it. A caller looks a name up with
 * findCommand and can pass the entry on to commandHelp, while usageSummary and overviewHelp cover
 * the whole table. The array's size is deduced from its entries, so a new entry reaches the lookup
 * and the help without other changes here. Table order is display order. The synopses hold one
 * form per line, which the indenting relies on.
 */
#include "cli/command_table.h"

#include <algorithm>
#include <array>

#include "cli/backup_commands.h"
#include "cli/export_commands.h"
#include "cli/link_commands.h"
#include "cli/sign_in_commands.h"
#include "cli/update_commands.h"
#include "cli/vault_commands.h"
#include "cli/visual_code_commands.h"

namespace zelvio::cli {
namespace {

// The texts are printed as they stand and copied into docs/cli.md, where a test compares them.
// clang-format off
constexpr std::array kCommands = {
CommandEntry{"codes", runCodes,
R"(codes [--json] [--at UNIX]
)",
R"(Prints every account with its current code and the seconds left in its period, in stored order,
one line per account: CODE, SECONDS followed by "s", ISSUER and LABEL, separated by tabs. An account
whose code cannot be computed shows "error: " and the reason in place of the code.

  --json     one JSON array, in stored order, of
             {"id":..,"issuer":..,"label":..,"code":"123456","remainingSeconds":17,"period":30};
             an account whose code cannot be computed has "code":null and an "error" text
  --at UNIX  the codes at that moment, in whole Unix seconds, instead of now
)"},

CommandEntry{"accounts", runAccounts,
R"(accounts list [--json]
accounts add --issuer I --label L [--secret -] [--algorithm SHA1|SHA256|SHA512] [--digits 6|8]
accounts remove ID
)",
R"(list    Prints one line per account in stored order: ID, ISSUER, LABEL, ALGORITHM, DIGITS and
        PERIOD followed by "s", separated by tabs. The secret is left out.
        --json prints one JSON array of the accounts exactly as the vault stores them, secrets
        included: {"id","issuer","label","secret","algorithm","digits","period"}.
add     Adds an account typed in by hand, with the rules of the add-account form: issuer, label and
        secret are required, issuer and label are trimmed, and the secret is RFC 4648 Base32 (any
        case; white space, "-" and "=" are ignored). The algorithm defaults to SHA1 and the digits
        to 6; the period is 30 seconds. The secret is the first line of standard input (prompted
        without echo on a terminal); "--secret -" says so, any other --secret value is refused.
        Prints the new account's id. A missing field is a usage error; a secret that is not Base32
        fails with exit code 1.
remove  Deletes the account with that id and prints nothing. An unknown id fails with exit code 1.
)"},

CommandEntry{"logins", runLogins,
R"(logins list [--json]
logins add [--title T] [--username U] [--url URL] [--note N]
logins edit ID [--title T] [--username U] [--url URL] [--note N] [--password-stdin]
logins generate
logins remove ID
)",
R"(list      Prints one line per login in stored order: ID, TITLE, USERNAME and URL, separated by tabs.
          The password and the note are left out.
          --json prints one JSON array of the logins exactly as the vault stores them, passwords
          included: {"id","title","username","password","url","note"}.
add       Saves a new login. The password is the first line of standard input, exactly as typed
          (prompted without echo on a terminal). The login editor's rules apply: title, username,
          url and note are trimmed; a title or a username is required ("Add a title or username")
          and the password must not be empty ("Password is required"), both usage errors; an
          empty title takes the username. Prints the new login's id.
edit      Changes the login with that id; every field not given keeps its stored value. With
          --password-stdin the new password is the first line of standard input, read as for add;
          without it the stored password stays. At least one option is required. The editor's
          rules apply to the result as for add, and the id stays. Prints nothing. An unknown id
          fails with exit code 1.
generate  Prints one new random password: 20 characters drawn evenly from
          "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!@#$%*?-". The vault is not
          used and nothing is saved.
remove    Deletes the login with that id and prints nothing. An unknown id fails with exit code 1.
)"},

CommandEntry{"export", runExport,
R"(export FILE
)",
R"(Seals the whole vault, every account and every login, into a new export file with a recovery
passphrase: Argon2id and AES-256-GCM, the format of docs/file-formats.md. The passphrase is the
first line of standard input (prompted without echo on a terminal), taken exactly as typed; it
must have at least 12 characters without the white space around it. FILE is never overwritten: an
existing FILE fails with exit code 1 before the passphrase is read. Prints nothing.
)"},

CommandEntry{"import", runImport,
R"(import FILE
)",
R"(Replaces the whole vault, every account and every login, with the contents of an export file,
without asking. The passphrase is the first line of standard input (prompted without echo on a
terminal). FILE must be a regular file of at most 64 MiB, not a symbolic link. It is opened in
full first: a short passphrase, a wrong one, or a damaged or foreign file fails with exit code 1
and leaves the vault as it was. Prints
"Imported N accounts", followed by ", M passwords" when the file holds logins.
)"},

CommandEntry{"render", runRender,
R"(render HEX [--size N] -o OUT.png
)",
R"(Draws the circle of a 77-byte blob, given as 154 hex digits, into the PNG file OUT.png, readable
by you only (an existing OUT.png, or a link in its place, is replaced whole; a link is never
followed). N is the picture's width and height in pixels, from 1 to 16384; it defaults to 640.
"--output OUT.png" is the same as "-o OUT.png". Prints nothing; a HEX that is not 77 bytes of hex
fails with exit code 1.
)"},

CommandEntry{"decode", runDecode,
R"(decode PICTURE... [--json] [--debug-image DIR]
)",
R"(Reads the circle in each picture file (PNG, JPEG and other common formats) and prints what it
holds, one line per picture: FILE, then KIND ("account", "signIn", "deviceLink" or "none") and that
packet's essentials, or the reason when there is none, separated by tabs, followed by the
decoder's diagnostics, indented. A picture that cannot be read (a file that is missing, a symbolic
link, not a regular file or over 64 MiB; a damaged picture or one too large to decode) has the KIND
"none", the reason "invalid" and the error's full description. Fails with exit code 1 when any
picture gave no packet, after printing every picture.

  --json  one JSON array with one object per picture:
          {"file","kind","fail","message","blob","account","signIn","deviceLink","diagnostics"};
          "diagnostics" is null for a file that could not be read. Only --json shows the blob,
          the account's secret and the device-link token.
  --debug-image DIR
          also writes what the decoder looked at into DIR (created with its parents, private to
          you, when missing; refused when other users can write it), as PNG files readable by
          you only, three per searched image: STEM-NN-LABEL-threshold.png (the ink, black on
          white), STEM-NN-LABEL-markers.png (a red ring and index around each marker candidate)
          and STEM-NN-LABEL-dots.png (the dots of the closest reading, green for 1 and magenta
          for 0). STEM is the picture's file name without its extension, NN the searched
          image's number and LABEL its pass, crop and turn. One line per picture on stderr says
          how many were written; the output above stays the same. The pictures show the circle
          and what it holds: keep them as safe as the picture itself.
)"},

CommandEntry{"enroll", runEnroll,
R"(enroll PICTURE|LINK|- [--json]
)",
R"(Adds the account of an enrollment circle (in a picture) or of a zelvio:// import link, replacing
a stored account with the same id. "-" reads the link from the first line of standard input, which
keeps its secret out of the process list and the shell history. Prints the account's line as
"accounts list" does; --json prints the account object as the vault stores it, secret included.
A picture without an enrollment circle, or an invalid or expired packet, fails with exit code 1.
)"},

CommandEntry{"signin", runSignIn,
R"(signin context PICTURE|LINK [--json]
signin approve PICTURE|LINK --match NN [--account ID]
signin reject PICTURE|LINK
)",
R"(Answers a website's sign-in request, given as a picture of its circle or as its zelvio:// link.

context  Loads the request from the sign-in service and prints the website, its origin, the match
         code, the four codes offered, the browser and the accounts that may answer.
         --json prints {"relyingParty":{"id":2,"name":"..","origin":"https://.."},
         "origin":"https://..","userAgent":"..","matchCode":"07",
         "matchChoices":["07","31","88","12"],"eligibleAccounts":["<id>",..]}.
approve  Approves with the account given by --account, or with the single eligible account; when
         several could answer, --account is required (a usage error otherwise). NN must be one of
         the offered codes (a usage error otherwise). Prints "Sign-in approved". Fails with exit
         code 1 when no account or the --account given is eligible, and when NN is not the
         website's code: the sign-in is then rejected, as in the app.
reject   Rejects the sign-in and prints "Sign-in rejected".
)"},

CommandEntry{"backup", runBackup,
R"(backup status [--json]
backup kit create|save FILE|open FILE
backup upload
backup restore [--yes]
backup rotate [--yes]
backup delete [--yes]
)",
R"(The zero-knowledge cloud backup: one copy of the vault on the backup service, sealed with a
passphrase the server never sees, found again with a recovery kit (a vault id and a token, kept in
the Secret Service like the vault's key). Every action but "kit create" and "kit open" starts as
the app's backup page does: it loads the stored kit and the server's copy, completing a token
rotation that was cut short. Passphrases are the first line of standard input (prompted without
echo on a terminal), taken exactly as typed, at least 12 characters without the white space around
them. restore, rotate and delete ask "[y/N]" on the terminal first; without a terminal they need
--yes (a usage error otherwise), and an answer other than "y" or "yes" fails with exit code 1 and
changes nothing. A copy changed on the server since it was loaded fails with "The cloud backup
changed. Refresh it before trying again."

status      Prints "Recovery kit: vault ID" or "No recovery kit", then "Cloud backup: revision N,
            created TIME" or "No cloud backup". The token is never printed.
            --json prints {"credentials":{"vaultId":".."}|null,
            "envelope":{"revision":7,"createdAt":".."}|null}, the time in ISO 8601 UTC or null.
kit create  Makes a new recovery kit and stores it. Fails with exit code 1 when a kit is stored
            already (backup delete removes it): a new one would lose the way to the copy.
kit save    Writes the stored kit to FILE, the format of docs/file-formats.md, readable by you only.
            FILE is never overwritten and never a link.
kit open    Reads a kit file (a regular file of at most 16 KiB, not a symbolic link) and stores
            its vault id and token as this computer's kit; its "endpoint" is ignored.
upload      Seals the whole vault, every account and every login, with the passphrase and uploads
            it, replacing the copy at the revision loaded (or creating it when there is none).
            Prints "Encrypted backup saved".
restore     Downloads the copy, opens it with the passphrase and, once confirmed, replaces the
            whole vault with it. Prints "Restored N accounts", followed by ", M passwords" when the
            copy holds logins. A wrong passphrase, or no copy for the kit, fails with exit code 1
            and leaves the vault as it was.
rotate      Replaces the kit's token on the server and here, so that every saved kit stops
            working; save the new one with kit save. Needs a copy on the server.
delete      Deletes the copy on the server (when there is one), then the kit on this computer.
            Prints "Cloud backup and local recovery credentials removed". When the server refuses,
            the kit stays.
)"},

CommandEntry{"update", runUpdate,
R"(update check [--installed VERSION] [--build N] [--json]
update download [--json]
)",
R"(App updates from the manifest on the authentication host, as the app's updates page has them.

check     Fetches the manifest (15 s at most) and prints the installed version and build, the
          published release, its package with size and SHA-256 digest, whether it is an update,
          and its changelog. VERSION and N default to this build's own. It is an update when the
          published version is higher, or when N is 1 or more and the published build is higher.
          --json prints {"installedVersion":"..","installedBuildNumber":0,"updateAvailable":true,
          "release":{"version":"..","buildNumber":..,"label":"..","file":"..","sizeBytes":..,
          "sha256":"..","downloadUrl":"..","changelog":[..]}}.
download  Downloads the published release's package into "updates" beside the vault (see
          --data-dir), as "<file>.part" first, verifies its SHA-256 digest and only then gives it
          its name; a package already there and verified is not downloaded again. Prints its path
          (--json: {"path":".."}). While it runs, standard error shows the bytes so far, the total,
          the percentage and the speed on one line redrawn in place, when it is a terminal, and
          nothing otherwise. A failed, cut or mismatching download leaves no package under the
          final name and fails with exit code 1.
)"},

CommandEntry{"link", runLink,
R"(link show [--circle OUT.png] [--json]
link import PICTURE|HEX [--yes]
)",
R"(Moves the whole vault, with its sign-in keys and cloud backup credentials, to another profile or
phone through a device-link circle and a 6-digit PIN, as the app's "Link a device" page does.

show    Seals this vault, its sign-in keys and its backup credentials under a new random PIN, parks
        the sealed copy at the device-link relay for 600 seconds and prints the PIN, the circle's
        77-byte packet as 154 hex digits and its expiry in Unix seconds, one per line. At the
        expiry it makes a new circle and PIN and deletes the old copy at the relay; a failed
        renewal is said on stderr and tried again every second. It runs until SIGINT or SIGTERM,
        then deletes the copy it shows at the relay and ends by that signal.
        --circle OUT.png  also draws each circle, 640 pixels across, into OUT.png (replaced whole,
                          readable by you only)
        --json            one JSON line per circle, flushed at once:
                          {"pin":"012345","payload":"<154 hex>","expiresAt":..,"circle":"<path>"|null}
import  Reads the circle from a picture, or its packet as 154 hex digits, and the PIN from the first
        line of standard input (prompted without echo on a terminal); fetches the sealed copy,
        opens it and merges it into this vault: an account or login with the same id or the same
        issuer and label (title, username and url), compared trimmed and lower-cased, is
        replaced in place, other local items stay and new ones go to the end. Then installs the
        sign-in keys and the backup credentials (replacing this profile's) and deletes the copy
        at the relay. Prints "Linked N accounts, M passwords, K sign-in keys.", counting what the
        other side sent. When this vault holds any account or login, matching items are replaced
        only with --yes; without it nothing changes, the copy stays at the relay and the command
        fails with exit code 1. A wrong PIN ("Wrong PIN or damaged device-link data"), an
        expired circle or a PIN that is not six digits fails with exit code 1 and changes
        nothing; the same circle can be tried again while it is valid.
)"},
};
// clang-format on

constexpr std::string_view kUsageLine =
    "usage: zelvio-cli [--data-dir DIR] [--ca-file FILE] [--connect-to RULE]... COMMAND\n";

// clang-format off
constexpr std::string_view kOverviewDetails =
R"(global options, before the command:
  --data-dir DIR      the directory of vault.zlv (default: the app's own,
                      $XDG_DATA_HOME/app.vesk.zelvio or ~/.local/share/app.vesk.zelvio);
                      never made private, refused when other users can write it
  --ca-file FILE      trust this CA certificate for HTTPS instead of the build's setting
  --connect-to RULE   curl's --connect-to rule for HTTPS (repeatable), instead of the build's
  --help              this text; "zelvio-cli COMMAND --help" describes one command

The vault's key is kept in the system's Secret Service, as in the app. Secrets, passphrases and
passwords are never taken as arguments: they are read from the first line of standard input,
without its line ending, and prompted without echo when standard input is a terminal.
Plain output shows control characters in its text escaped ("\x1b", "\n", "\t", "\\",
"\u202e"); --json prints the text as it is.

exit codes:
  0  success
  1  the operation failed; the error's full description is one line on stderr
  2  usage error: the reason and the usage summary on stderr
)";
// clang-format on

void appendIndented(std::string& text, std::string_view lines, std::string_view indent) {
    // Consumes `lines` from the front, one line per turn, and adds to the end of `text` without
    // clearing it, so calls can follow one another on the same string. Empty input adds nothing. A
    // blank line in the middle is kept and becomes a line holding just the indent.
    while (!lines.empty()) {
        // npos here means a last line without a line ending, which the next two statements both
        // have to handle.
        const std::size_t end = lines.find('\n');
        // With npos, substr takes all that is left, and the line ending is added either way. So
        // "a\nb" and "a\nb\n" give the same output, and what is appended after this call starts on
        // a fresh line.
        text.append(indent).append(lines.substr(0, end)).append("\n");
        // The npos case needs its own branch: npos + 1 wraps round to 0, so substr would return
        // the same text again and the loop would never end. Otherwise end + 1 is at most the size,
        // which substr accepts. For "codes\n", end is 5 and substr(6) is empty, so the final line
        // ending does not produce an extra blank line.
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    }
}

}  // namespace

// Goes through the table from the top and compares whole names, case included: "backup" is found,
// "Backup" and "back" are not. An unknown name gives nullptr, which the caller must test before
// using the entry. A found pointer refers into the constant table, which lives as long as the
// program, so it may be kept and must not be deleted. Names need to be unique, because with two
// equal ones the later entry could never be reached.
const CommandEntry* findCommand(std::string_view name) {
    const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                    [name](const CommandEntry& each) { return each.name == name; });
    // The end test has to come first, since end() must not be dereferenced. &* turns the iterator
    // into a plain pointer, because a std::array iterator need not be one.
    return found == kCommands.end() ? nullptr : &*found;
}

// Builds the short help: the usage line, a blank line, the heading "commands:" and then every form
// of every command, indented by two spaces. The text is put together anew on each call and ends
// with a line ending. It is also the first part of overviewHelp, so a change here shows in both.
std::string usageSummary() {
    std::string text(kUsageLine);
    // kUsageLine already ends its own line, so the leading "\n" here makes the blank line before
    // the heading.
    text += "\ncommands:\n";
    // Every form gets a line of its own, in table order: "codes" adds one line, "accounts" three
    // and "logins" five. Since the forms carry the command's name themselves, the indent is spaces
    // only.
    for (const CommandEntry& command : kCommands) appendIndented(text, command.synopsis, "  ");
    return text;
}

// Puts the details of the global options, secrets and exit codes after the summary, so the list of
// commands is written in one place only.
std::string overviewHelp() {
    // The summary ends with a line ending, so the extra "\n" leaves one blank line between the two
    // parts. The view is copied into a std::string so that + joins two strings.
    return usageSummary() + "\n" + std::string(kOverviewDetails);
}

// Builds the help of one command from its entry alone: the forms under "usage:", a blank line,
// then the details as they stand in the table. The entry's synopsis must not be empty, because the
// last step cuts a fixed number of characters from the indented forms, and substr throws when the
// text is shorter than that.
std::string commandHelp(const CommandEntry& command) {
    // The first form follows "usage:", the others line up under it.
    std::string forms;
    // The indent is seven spaces and the program's name, seven being the width of "usage: " with
    // its space. Each form therefore starts in the column where the first one will stand once
    // "usage:" is in place.
    appendIndented(forms, command.synopsis, "       zelvio-cli ");
    // Drops as many characters as "usage:" has, six of the first line's seven spaces, and puts
    // that word in their place; the seventh space remains as the gap. For "link" the first line
    // becomes "usage: zelvio-cli link show ..." and the second stays "       zelvio-cli link
    // import ...", with both program names in one column. An indent with fewer than six leading
    // spaces would lose letters of the name here. The forms end with a line ending, so the added
    // "\n" is the blank line before the details.
    return "usage:" + forms.substr(std::string_view("usage:").size()) + "\n" + std::string(command.details);
}

}  // namespace zelvio::cli
