#pragma once
// Every command of zelvio-cli with its help, in one table: the usage summary, `--help` and docs/cli.md
// are all written from these entries, so they cannot drift apart.

#include <string>
#include <string_view>
#include <vector>

#include "cli/context.h"

namespace zelvio::cli {

using CommandRunner = void (*)(const Context& context, const std::vector<std::string>& words);

struct CommandEntry {
    std::string_view name;
    CommandRunner run;
    // One line per form of the command, without "zelvio-cli" and the global options.
    std::string_view synopsis;
    // What it does, what it prints, where secrets come from and its failures.
    std::string_view details;
};

// The entry named `name`, or null.
const CommandEntry* findCommand(std::string_view name);

// The global usage line and every command's synopsis: what a usage error prints on stderr.
std::string usageSummary();
// `zelvio-cli --help`: the usage summary, the global options and the exit codes.
std::string overviewHelp();
// `zelvio-cli COMMAND --help`.
std::string commandHelp(const CommandEntry& command);

}  // namespace zelvio::cli
