#pragma once
// The message of the FormatError or ArgumentError an action raises, for tables of refused inputs.

#include <functional>
#include <string>

#include "base/errors.h"

namespace zelvio::testing {

// The FormatError's message, or `noError` when `action` returns; any other exception passes through.
inline std::string formatMessage(const std::function<void()>& action, const std::string& noError = "no error") {
    try {
        action();
    } catch (const FormatError& error) {
        return error.message();
    }
    return noError;
}

// The same for the ArgumentError of a wrong size or form passed by the program itself.
inline std::string argumentMessage(const std::function<void()>& action, const std::string& noError = "no error") {
    try {
        action();
    } catch (const ArgumentError& error) {
        return error.message();
    }
    return noError;
}

}  // namespace zelvio::testing
