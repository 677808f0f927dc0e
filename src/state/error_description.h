#pragma once

#include <QString>

#include <exception>

namespace zelvio {

// What a screen shows as "the error's description": the app's errors with their kind's prefix, any other
// exception by its what(); empty for no error.
QString describeError(const std::exception_ptr& error);
// What a snack bar shows for a failed step: the wording of humanizeZelvioError; empty for no error.
QString humanizeError(const std::exception_ptr& error);
// Whether trying the same step again can succeed: the secure store was locked or could not be reached, which the
// user can mend outside the app. A lost key or a damaged file stays as it is.
bool isCuredByRetry(const std::exception_ptr& error);

}  // namespace zelvio
