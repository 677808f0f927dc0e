/*
 * Reads secrets and yes-or-no answers from standard input. On a terminal a secret is prompted for
 * with echo off; from a pipe it is read without a prompt, so scripts can supply it. The caller
 * must wipe the plain string that readSecretLine returns, as readPassphrase does. Prompts go to
 * standard error, which leaves standard output to results.
 */
#include "cli/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "base/bytes.h"
#include "base/text.h"
#include "cli/arguments.h"

namespace zelvio::cli {
namespace {

// Turns terminal echo off for its lifetime.
class EchoOff {
public:
    EchoOff() : active_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Only ECHO was cleared, so backspace still edits the line. TCSAFLUSH drops terminal input
        // not yet read.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() {
        if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }

private:
    // Must stay declared before active_, whose initializer fills it; in the other order {} would
    // zero the saved settings afterwards.
    termios saved_{};
    bool active_;
};

// getline would grow the string by copying, leaving copies of the secret in freed memory; this grows it by hand
// and wipes each smaller copy.
std::string readLine() {
    std::string line;
    line.reserve(256);
    for (int c = std::cin.get(); c != std::char_traits<char>::eof() && c != '\n'; c = std::cin.get()) {
        // At a capacity of 256, the 257th character moves the text to a buffer of at least 512.
        if (line.size() == line.capacity()) {
            std::string larger;
            larger.reserve(line.capacity() * 2);
            larger.append(line);
            wipeString(line);
            line.swap(larger);
        }
        line.push_back(static_cast<char>(c));
    }
    return line;
}

}  // namespace

std::string readSecretLine(const char* prompt) {
    std::string line;
    if (isatty(STDIN_FILENO) != 0) {
        std::cerr << prompt << std::flush;
        EchoOff echoOff;
        line = readLine();
        std::cerr << '\n';
    } else {
        line = readLine();
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

SecretString readPassphrase() {
    std::string line = readSecretLine("Recovery passphrase: ");
    SecretString passphrase(line.begin(), line.end());
    wipeString(line);
    return passphrase;
}

void requireAnswerableUnlessYes(bool yes, std::string_view command) {
    if (!yes && isatty(STDIN_FILENO) == 0)
        throw UsageError(std::string(command) + " asks first on a terminal; without one it needs --yes");
}

// Reads whatever standard input holds next, so requireAnswerableUnlessYes must come first, or a
// piped passphrase would be consumed as the answer. End of input counts as no.
bool confirmed(bool yes, std::string_view question) {
    if (yes) return true;
    std::cerr << question << " [y/N] " << std::flush;
    const std::string answer = asciiLower(trimWhitespace(readLine()));
    return answer == "y" || answer == "yes";
}

}  // namespace zelvio::cli
