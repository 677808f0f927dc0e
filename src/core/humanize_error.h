#pragma once

#include <exception>
#include <string>

namespace zelvio {

// The wording screens show for a failure: a format error's message alone (when it has one), otherwise the error's
// description without a leading "Bad state:". A plain std::exception is described by its what().
std::string humanizeZelvioError(const std::exception& error);

}  // namespace zelvio
