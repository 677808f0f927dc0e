# shellcheck shell=bash
# Sourced by the install tests: a scratch folder removed at exit, failures counted by `fail`, and `install_into
# CMAKE BUILD_DIR PREFIX` (cmake --install of the build tree there, its log shown when it fails).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
install_into() {
  "$1" --install "$2" --prefix "$3" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log" >&2; exit 1; }
}
