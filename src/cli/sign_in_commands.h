#pragma once
// Answering a website's sign-in request from the command line, as the app's approval page does.

#include <string>
#include <vector>

#include "cli/context.h"

namespace zelvio::cli {

// signin context|approve|reject PICTURE|LINK ...
void runSignIn(const Context& context, const std::vector<std::string>& words);

}  // namespace zelvio::cli
