#pragma once

#include <qcorotask.h>

namespace zelvio {

// Proves that the person holding the phone may see the codes again.
class AppUnlocker {
public:
    virtual ~AppUnlocker() = default;
    // True only when they did; a refusal, a cancel and a device that cannot ask are all false.
    virtual QCoro::Task<bool> unlock() = 0;
};

}  // namespace zelvio
