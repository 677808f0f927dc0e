#pragma once
// Locks and unlocks gnome-keyring's login collection in the test session (scripts/test-session.sh),
// without a prompter: tests use it to check how the store behaves while the keyring is locked.
// Failures raise std::runtime_error.

namespace zelvio::test {

void lockLoginKeyring();
// Unlocks with the password the test session fed the daemon (a single newline).
void unlockLoginKeyring();
bool loginKeyringLocked();

}  // namespace zelvio::test
