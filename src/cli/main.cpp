// zelvio-cli: the command-line front end over the vault and the services the app uses.

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "cli/arguments.h"
#include "cli/context.h"
#include "cli/export_commands.h"
#include "cli/sign_in_commands.h"
#include "cli/vault_commands.h"
#include "cli/visual_code_commands.h"
#include "platform/process_hardening.h"

namespace {

constexpr const char* kUsage = R"(usage: zelvio-cli [--data-dir DIR] [--ca-file FILE] [--connect-to RULE]... COMMAND

commands:
  codes [--json] [--at UNIX]
  accounts list [--json]
  accounts add --issuer I --label L [--secret -] [--algorithm SHA1|SHA256|SHA512] [--digits 6|8]
                                   (the Base32 secret on standard input)
  accounts remove ID
  logins list [--json]
  logins add [--title T] [--username U] [--url URL] [--note N]   (password on standard input)
  logins remove ID
  export FILE                      (seal the whole vault with a recovery passphrase read from standard input;
                                   never overwrites FILE)
  import FILE                      (replace the whole vault with a sealed export; passphrase on standard input)
  render HEX [--size N] -o OUT.png
  decode PICTURE... [--json]       (only --json shows the blob, the account secret and the device-link token)
  enroll PICTURE|LINK|- [--json]   (add the account of an enrollment circle or zelvio:// import link;
                                   "-" reads the link from standard input, out of the process list)
  signin context PICTURE|LINK [--json]
                                   (the website, match code and eligible accounts of a sign-in request)
  signin approve PICTURE|LINK --match NN [--account ID]
  signin reject PICTURE|LINK
)";

using Command = void (*)(const zelvio::cli::Context&, const std::vector<std::string>&);

const std::map<std::string, Command>& commands() {
    // clang-format off
    static const std::map<std::string, Command> table = {
        {"codes", zelvio::cli::runCodes},
        {"accounts", zelvio::cli::runAccounts},
        {"logins", zelvio::cli::runLogins},
        {"export", zelvio::cli::runExport},
        {"import", zelvio::cli::runImport},
        {"render", zelvio::cli::runRender},
        {"decode", zelvio::cli::runDecode},
        {"enroll", zelvio::cli::runEnroll},
        {"signin", zelvio::cli::runSignIn},
    };
    // clang-format on
    return table;
}

// Reads the global options in front of the command; returns the index of the command word.
std::size_t readGlobalOptions(const std::vector<std::string>& words, zelvio::cli::Context& context) {
    std::size_t i = 0;
    for (; i < words.size() && words[i].rfind("--", 0) == 0; ++i) {
        const std::string& option = words[i];
        if (option == "--help") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (i + 1 >= words.size()) throw zelvio::cli::UsageError(option + " needs a value");
        const std::string& value = words[++i];
        if (option == "--data-dir")
            context.dataDirectory = value;
        else if (option == "--ca-file")
            context.caFile = value;
        else if (option == "--connect-to")
            context.connectTo.push_back(value);
        else
            throw zelvio::cli::UsageError("unknown option " + option);
    }
    return i;
}

// Error lines are one line each, whatever a library put in its message.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    zelvio::disableCoreDumps();
    const std::vector<std::string> words(argv + 1, argv + argc);
    try {
        zelvio::cli::Context context;
        const std::size_t commandIndex = readGlobalOptions(words, context);
        if (commandIndex >= words.size()) throw zelvio::cli::UsageError("no command given");
        const auto command = commands().find(words[commandIndex]);
        if (command == commands().end()) throw zelvio::cli::UsageError("unknown command " + words[commandIndex]);
        command->second(context, {words.begin() + static_cast<std::ptrdiff_t>(commandIndex) + 1, words.end()});
        return 0;
    } catch (const zelvio::cli::UsageError& error) {
        std::cerr << "zelvio-cli: " << error.what() << '\n' << kUsage;
        return 2;
    } catch (const zelvio::ZelvioError& error) {
        std::cerr << oneLine(error.description()) << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << oneLine(error.what()) << '\n';
        return 1;
    }
}
