#pragma once

#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zelvio::cli {

// The first line of standard input without its line ending; on a terminal, prompted on stderr
// without echo. Secrets never come from the command line, where other users could read them.
std::string readSecretLine(const char* prompt);

// The recovery passphrase of an export or a cloud copy, read as readSecretLine reads, exactly as typed.
SecretString readPassphrase();

// A command that destroys something asks first, on the terminal; a script says --yes instead, as its standard
// input carries the passphrase, not an answer. Checked before the command does anything: a UsageError naming
// `command` without --yes when standard input is not a terminal.
void requireAnswerableUnlessYes(bool yes, std::string_view command);
// True with --yes; otherwise asks `question` on stderr and is true only for "y" or "yes" typed on the terminal.
bool confirmed(bool yes, std::string_view question);

}  // namespace zelvio::cli
