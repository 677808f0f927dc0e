#pragma once

#include <QString>

#include "base/bytes.h"

namespace zelvio {

// A typed or pasted secret as UTF-8 in wiping memory, and `text` emptied; the copies made on the way are wiped too
// (the caller's QString only when it is not shared, as it is when it came straight from QML).
SecretString takeSecretText(QString& text);

}  // namespace zelvio
