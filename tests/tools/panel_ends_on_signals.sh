#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A desktop session that ends sends the panel SIGHUP or SIGTERM: it ends as
# its close button ends it, writing the connection kind, with status 0. A
# killed panel used to leave the settings file without it.
#   panel_ends_on_signals.sh BIN_DIR
. "$(dirname "$0")/../support/shell.sh"
bin=$1
export QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES="kt90.link.info=true"

for sig in TERM HUP INT; do
  dir="$work/$sig"
  mkdir -p "$dir"
  cp "$bin/norvakKT90dde" "$dir/"
  # Nothing listens on port 1: the start-up connection fails at once.
  printf '[Options]\nHOST IP=127.0.0.1\nHOST PORT=1\n[Rotctld]\nEnabled=0\n' >"$dir/norvakKT90dde.ini"
  XDG_CONFIG_HOME="$dir" "$dir/norvakKT90dde" >"$dir/log" 2>&1 &
  panel=$!
  pids+=("$panel")
  wait_for 15 grep -q 'serial port\|no connection\|Command send error' "$dir/log" || {
    cat "$dir/log"
    exit 1
  }
  kill -"$sig" "$panel"
  status=0
  wait "$panel" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "SIG$sig: exit status $status" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  if ! grep -q '^Connect via=COM (RS232)$' "$dir/norvakKT90dde.ini"; then
    echo "SIG$sig: the connection kind was not written:" >&2
    cat "$dir/norvakKT90dde.ini" >&2
    exit 1
  fi
  grep -q '^HOST PORT=1$' "$dir/norvakKT90dde.ini"
done
echo "the panel ends on SIGTERM, SIGHUP and SIGINT as on its close button"
