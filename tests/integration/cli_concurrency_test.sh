#!/usr/bin/env bash
# A zelvio-cli writer per core and a reader on one vault at once: no write is lost, no reader ever sees a broken or
# older vault, and nothing is left behind or readable by others. The writers' clock ticks once a second (the
# preloaded coarse clock), so many of them read the same time and must still store distinct ids.
set -uo pipefail
cli=$1
coarse_clock=$2
command -v jq >/dev/null || { echo "FAIL: jq is needed to check the JSON output"; exit 1; }

scratch=$(mktemp -d)
reader_pid=
cleanup() {
  [ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
# The CLI creates the data directory itself; with this umask anything it does not make private on purpose is not.
umask 022
data=$scratch/data
logs=$scratch/logs
mkdir "$logs"
secret=JBSWY3DPEHPK3PXP
writers=$(nproc)
[ "$writers" -ge 4 ] || writers=4
adds_per_writer=10
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

add() {  # ISSUER LABEL
  # A sanitizer build's runtime would otherwise insist on coming first in the preload list.
  LD_PRELOAD=$coarse_clock ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    "$cli" --data-dir "$data" accounts add --issuer "$1" --label "$2" --secret - <<<"$secret"
}

add Seed first >/dev/null 2>"$logs/seed.err" || { fail "seed add"; cat "$logs/seed.err"; exit 1; }

# The reader lists the vault back to back until told to stop. The listing holds secrets, so only its account count
# (or "broken") is kept, one line per run: RUN STATUS COUNT.
(
  n=0
  while [ ! -e "$logs/stop" ]; do
    n=$((n + 1))
    listing=$("$cli" --data-dir "$data" accounts list --json 2>"$logs/read.err")
    status=$?
    count=$(jq -e 'if type == "array" then length else error("not an array") end' <<<"$listing" 2>/dev/null) ||
      count="broken($(wc -c <<<"$listing") bytes)"
    [ "$status" -eq 0 ] || cat "$logs/read.err" >>"$logs/read.errors"
    echo "$n $status $count" >>"$logs/reads"
  done
) &
reader_pid=$!
until [ -s "$logs/reads" ]; do sleep 0.05; done

writer_pids=()
for w in $(seq 1 "$writers"); do
  (
    for i in $(seq 1 "$adds_per_writer"); do
      add "Writer $w" "account $i" >"$logs/write.$w.$i.out" 2>"$logs/write.$w.$i.err"
      echo $? >"$logs/write.$w.$i.status"
    done
  ) &
  writer_pids+=($!)
done
wait "${writer_pids[@]}"
touch "$logs/stop"
wait "$reader_pid"
reader_pid=

# An add may be refused as busy when the lock stays taken past its patience (a loaded machine, many writers): that
# writer was told, so nothing is lost, but the account must then be absent. Anything else must have succeeded.
busy_message="Bad state: The vault is busy: another Zelvio process is changing it. Try again."
stored_adds=()  # "W I" of each add that reported success
refused=0
for w in $(seq 1 "$writers"); do
  for i in $(seq 1 "$adds_per_writer"); do
    status=$(cat "$logs/write.$w.$i.status")
    if [ "$status" -eq 0 ] && grep -qE '^[0-9a-f]+$' "$logs/write.$w.$i.out"; then
      stored_adds+=("$w $i")
    elif [ "$status" -eq 1 ] && [ "$(cat "$logs/write.$w.$i.err")" = "$busy_message" ]; then
      refused=$((refused + 1))
    else
      fail "writer $w add $i exited $status: $(cat "$logs/write.$w.$i.out" "$logs/write.$w.$i.err")"
    fi
  done
done
[ "$refused" -lt $((writers * adds_per_writer / 2)) ] || fail "$refused of $((writers * adds_per_writer)) adds were refused as busy"
echo "$refused adds refused as busy"

# Every read saw a whole vault, and never fewer accounts than an earlier read: a lost update would show as a drop.
reads=0
midway=0
previous=0
while read -r n status count; do
  reads=$((reads + 1))
  if [ "$status" -ne 0 ]; then fail "read $n exited $status"; continue; fi
  case $count in
    *[!0-9]*) fail "read $n printed no JSON array: $count" ;;
    *) [ "$count" -ge "$previous" ] || fail "read $n saw $count accounts after an earlier read saw $previous"
       previous=$count
       [ "$count" -gt 1 ] && [ "$count" -le $((writers * adds_per_writer)) ] && midway=$((midway + 1)) ;;
  esac
done <"$logs/reads"
[ ! -s "$logs/read.errors" ] || { echo "reader errors:"; cat "$logs/read.errors"; }
# Reads that found some adds but not all of them prove the reader ran while the writers did.
[ "$midway" -gt 0 ] || fail "no read overlapped the writes ($reads reads)"
echo "$reads reads, $midway of them while writers ran"

final=$("$cli" --data-dir "$data" accounts list --json)
expected=$( (echo "Seed/first"
             for add in "${stored_adds[@]}"; do set -- $add; echo "Writer $1/account $2"; done) | sort)
got=$(jq -r '.[] | "\(.issuer)/\(.label)"' <<<"$final" | sort)
[ "$got" = "$expected" ] || fail "final accounts differ from the ones added: $(diff <(echo "$expected") <(echo "$got"))"
[ "$(jq 'length' <<<"$final")" -eq $((${#stored_adds[@]} + 1)) ] ||
  fail "final list has $(jq 'length' <<<"$final") accounts"
[ "$(jq '[.[].id] | unique | length' <<<"$final")" -eq $((${#stored_adds[@]} + 1)) ] ||
  fail "account ids are not unique: $(jq -c '[.[].id]' <<<"$final")"
# Each add printed the id its account is stored under.
for add in "${stored_adds[@]}"; do
  set -- $add
  id=$(cat "$logs/write.$1.$2.out")
  stored=$(jq -r --arg id "$id" '.[] | select(.id == $id) | "\(.issuer)/\(.label)"' <<<"$final")
  [ "$stored" = "Writer $1/account $2" ] || fail "writer $1 add $2 printed id $id, which holds \"$stored\""
done
[ "$(jq --arg s "$secret" '[.[] | select(.secret != $s)] | length' <<<"$final")" -eq 0 ] ||
  fail "an account lost its secret"
# Each writer's own adds keep their order: every commit appends to the list as stored at that moment.
for w in $(seq 1 "$writers"); do
  order=$(jq -r --arg w "Writer $w" '.[] | select(.issuer == $w) | .label' <<<"$final" | tr '\n' ,)
  want=$(for add in "${stored_adds[@]}"; do set -- $add; [ "$1" = "$w" ] && printf 'account %s,' "$2"; done)
  [ "$order" = "$want" ] || fail "writer $w's accounts are stored as $order"
done

leftovers=$(find "$data" -maxdepth 1 -name 'vault.zlv.tmp*')
[ -z "$leftovers" ] || fail "temporary files remain: $leftovers"
[ "$(stat -c %a "$data")" = 700 ] || fail "data directory mode is $(stat -c %a "$data")"
[ "$(stat -c %a "$data/vault.zlv")" = 600 ] || fail "vault.zlv mode is $(stat -c %a "$data/vault.zlv")"

[ "$failures" -eq 0 ] || { echo "$failures failing check(s)"; exit 1; }
echo "all cli concurrency checks passed"
