#pragma once
// The message of the FormatError an action raises, or the description of any error, for tables of refused inputs.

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

// The full description of the `Error` an action raises, kind included, or `noError` when it returns.
template <class Error = ZelvioError>
std::string descriptionOf(const std::function<void()>& action, const std::string& noError = "no error") {
    try {
        action();
    } catch (const Error& error) {
        return error.description();
    }
    return noError;
}

}  // namespace zelvio::testing
