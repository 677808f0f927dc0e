#pragma once
// The message or the description of the error an action raises, for tables of refused inputs.

#include <functional>
#include <string>

#include "base/errors.h"

namespace zelvio::testing {

// The `Error`'s message, or `noError` when `action` returns; any other exception passes through.
template <class Error>
std::string messageOf(const std::function<void()>& action, const std::string& noError = "no error") {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return noError;
}

inline std::string formatMessage(const std::function<void()>& action, const std::string& noError = "no error") {
    return messageOf<FormatError>(action, noError);
}

// The ArgumentError of a wrong size or form passed by the program itself.
inline std::string argumentMessage(const std::function<void()>& action, const std::string& noError = "no error") {
    return messageOf<ArgumentError>(action, noError);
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
