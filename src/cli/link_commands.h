#pragma once
// Moving a vault to another profile or phone from the command line, as the app's link-device page does.

#include <string>
#include <vector>

#include "cli/context.h"

namespace zelvio::cli {

// link show [--circle OUT.png] [--json] | link import PICTURE|HEX [--yes]
void runLink(const Context& context, const std::vector<std::string>& words);

}  // namespace zelvio::cli
