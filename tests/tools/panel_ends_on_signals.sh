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

# Starts the panel copied into dir and returns once its start-up connection
# has failed; sets panel.
start_panel_in() { # dir
  XDG_CONFIG_HOME="$1" "$1/norvakKT90dde" >"$1/log" 2>&1 &
  panel=$!
  pids+=("$panel")
  wait_for 15 grep -q 'serial port\|no connection\|Command send error' "$1/log" || {
    cat "$1/log"
    exit 1
  }
}

for sig in TERM HUP INT; do
  dir="$work/$sig"
  mkdir -p "$dir"
  cp "$bin/norvakKT90dde" "$dir/"
  # Nothing listens on port 1: the start-up connection fails at once.
  printf '[Options]\nHOST IP=127.0.0.1\nHOST PORT=1\n[Rotctld]\nEnabled=0\n' >"$dir/norvakKT90dde.ini"
  start_panel_in "$dir"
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

# A settings file that another user replaced by a link (the panel run as root
# from a portable folder): the write at the end is refused, the other user's
# file is left as it was, and the reason goes to standard error.
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped the planted link: needs root, to plant it as another user"
  exit 0
fi
dir="$work/planted"
mkdir -p "$dir"
chmod 1777 "$dir"
chmod 0711 "$work"
cp "$bin/norvakKT90dde" "$dir/"
theirs="$work/theirs.ini"
printf '[Options]\nHOST IP=127.0.0.1\nHOST PORT=1\n[Rotctld]\nEnabled=0\n' >"$theirs"
chown 65534:65534 "$theirs"
chmod 0666 "$theirs"
before=$(sha256sum <"$theirs")
setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$theirs" "$dir/norvakKT90dde.ini"
start_panel_in "$dir"
kill -TERM "$panel"
wait "$panel" || true
if [ "$(sha256sum <"$theirs")" != "$before" ] || [ "$(stat -c %u "$theirs")" != 65534 ]; then
  echo "the other user's file was written through the planted link:" >&2
  ls -l "$theirs" >&2
  cat "$theirs" >&2
  exit 1
fi
if ! grep -q "Unable to write to .*norvakKT90dde.ini: Not following a symbolic link that belongs to another user" "$dir/log"; then
  echo "the refused write was not said on standard error:" >&2
  cat "$dir/log" >&2
  exit 1
fi
echo "a settings file replaced by another user's link is left alone, and said so"
