#pragma once
// The cloud backup: the recovery kit on this computer's Secret Service, and the sealed copy on the backup service.

#include <string>
#include <vector>

#include "cli/context.h"

namespace zelvio::cli {

void runBackup(const Context& context, const std::vector<std::string>& words);

}  // namespace zelvio::cli
