#pragma once
// The passphrase-sealed export file: export FILE and import FILE, the passphrase on standard input.

#include <string>
#include <vector>

#include "cli/context.h"

namespace zelvio::cli {

void runExport(const Context& context, const std::vector<std::string>& words);
void runImport(const Context& context, const std::vector<std::string>& words);

}  // namespace zelvio::cli
