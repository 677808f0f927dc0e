#include "platform/process_hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace zelvio {

void disableCoreDumps() noexcept {
    // Both, each on its own: the limit alone misses a core_pattern pipe handler, which the kernel
    // runs whatever RLIMIT_CORE says, and the flag is reset by execve while the limit is inherited.
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &none);
}

}  // namespace zelvio
