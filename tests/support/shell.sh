# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the process tests: a temporary folder, the processes started
# (killed at the end), and a wait with a deadline.
#   KEEP_WORK=DIR keeps a copy of the folder (the logs) for a look after.

set -euo pipefail
work=$(mktemp -d)
pids=()
# Whether a process has not ended (one that ended waits, a zombie, to be reaped).
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}
cleanup() {
  # (A stopped process takes its SIGTERM only once continued.)
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && kill -CONT "$p" 2>/dev/null || true; done
  # One that has not ended 10 s later is named and killed: the test is over,
  # and its clean-up must not hang.
  local p end=$((SECONDS + 10))
  for p in "${pids[@]}"; do
    while running "$p" && [ $SECONDS -lt $end ]; do sleep 0.05; done
    if running "$p"; then
      echo "clean-up: $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null) did not end on SIGTERM" >&2
      kill -KILL "$p" 2>/dev/null || true
    fi
  done
  wait 2>/dev/null || true
  [ -n "${KEEP_WORK:-}" ] && cp -r "$work" "$KEEP_WORK"
  rm -rf "$work"
}
trap cleanup EXIT

# Runs a condition every 50 ms until it holds or the deadline (seconds) passes.
wait_for() {
  local deadline=$1
  shift
  local end=$((SECONDS + deadline))
  until "$@"; do
    if [ $SECONDS -ge $end ]; then
      echo "timed out waiting for: $*" >&2
      return 1
    fi
    sleep 0.05
  done
}
