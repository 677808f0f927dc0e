#pragma once

namespace zelvio {

// Keeps the vault key and decrypted secrets out of core files and away from other processes of the
// same user: the process is made non-dumpable (no core file, no ptrace attach, /proc/PID/mem closed)
// and its core size limit, soft and hard, is set to zero so that programs it starts inherit it too.
// Best effort: a refusal by the kernel is ignored, it never stops the program.
void disableCoreDumps() noexcept;

}  // namespace zelvio
