#pragma once

#include <string>

namespace zelvio::cli {

// The first line of standard input without its line ending; on a terminal, prompted on stderr
// without echo. Secrets never come from the command line, where other users could read them.
std::string readSecretLine(const char* prompt);

}  // namespace zelvio::cli
