#pragma once
// App updates from the command line: the published release and its verified download, as the updates page has
// them.

#include <string>
#include <vector>

#include "cli/context.h"

namespace zelvio::cli {

// update check|download ...
void runUpdate(const Context& context, const std::vector<std::string>& words);

}  // namespace zelvio::cli
