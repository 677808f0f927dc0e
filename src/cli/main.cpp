// zelvio-cli: the command-line front end over the vault and the services the app uses.

#include <iostream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/text.h"
#include "cli/arguments.h"
#include "cli/command_table.h"
#include "cli/context.h"
#include "platform/process_hardening.h"

namespace {

// `zelvio-cli COMMAND --help` or `zelvio-cli COMMAND SUBCOMMAND --help`; further on, "--help" may be an option's
// value.
bool asksForHelp(const std::vector<std::string>& rest) {
    if (!rest.empty() && rest[0] == "--help") return true;
    return rest.size() > 1 && rest[1] == "--help" && rest[0].rfind("--", 0) != 0;
}

// Reads the global options in front of the command; returns the index of the command word.
std::size_t readGlobalOptions(const std::vector<std::string>& words, zelvio::cli::Context& context) {
    std::size_t i = 0;
    for (; i < words.size() && words[i].rfind("--", 0) == 0; ++i) {
        const std::string& option = words[i];
        if (option == "--help") {
            std::cout << zelvio::cli::overviewHelp();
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

}  // namespace

int main(int argc, char** argv) {
    zelvio::disableCoreDumps();
    const std::vector<std::string> words(argv + 1, argv + argc);
    try {
        zelvio::cli::Context context;
        const std::size_t commandIndex = readGlobalOptions(words, context);
        if (commandIndex >= words.size()) throw zelvio::cli::UsageError("no command given");
        const zelvio::cli::CommandEntry* command = zelvio::cli::findCommand(words[commandIndex]);
        if (command == nullptr) throw zelvio::cli::UsageError("unknown command " + words[commandIndex]);
        const std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(commandIndex) + 1, words.end());
        if (asksForHelp(rest)) {
            std::cout << zelvio::cli::commandHelp(*command);
            return 0;
        }
        command->run(context, rest);
        return 0;
    } catch (const zelvio::cli::UsageError& error) {
        // Error texts quote arguments, file contents and server answers: escaped, they stay one line each.
        std::cerr << "zelvio-cli: " << zelvio::escapeForTerminal(error.what()) << '\n' << zelvio::cli::usageSummary();
        return 2;
    } catch (const zelvio::ZelvioError& error) {
        std::cerr << zelvio::escapeForTerminal(error.description()) << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << zelvio::escapeForTerminal(error.what()) << '\n';
        return 1;
    }
}
