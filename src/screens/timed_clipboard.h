#pragma once

#include <QString>

namespace zelvio {

// Puts `code` on the system clipboard and, after `seconds` (never when 0 or less), empties the clipboard if it
// still holds exactly `code`, so anything copied meanwhile stays. The clearing runs even after the caller is gone.
// False, with no clearing planned, when the clipboard did not take the text.
bool copyWithTimedClear(const QString& code, qint64 seconds);

}  // namespace zelvio
