# shellcheck shell=bash disable=SC2154  # cli and data are set by the sourcing script
# Helpers of the zelvio-cli test scripts, sourced by them. The script sets `cli` (the zelvio-cli to run), `data`
# (its --data-dir) and `failures=0` first.

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect EXIT_CODE EXPECTED_OUTPUT_PATTERN -- ARGS...   (stdin is passed through; the pattern is matched against
# stdout and stderr together)
expect() {
  local code=$1 pattern=$2; shift 3
  local output status
  output=$("$cli" --data-dir "$data" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$code" ] || ! grep -qE -- "$pattern" <<<"$output"; then
    fail "$* -> exit $status (wanted $code), output:"; echo "$output"
  fi
}

# finish NAME: the summary line and the script's exit status.
finish() {
  [ "$failures" -eq 0 ] || { echo "$failures failing case(s)"; exit 1; }
  echo "all $1 cases passed"
}
