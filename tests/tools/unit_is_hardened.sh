#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The station's systemd unit holds kt90rotd to what it needs: systemd's own
# rating of its exposure stays at 2.5 or below, a reload is a SIGHUP, and a
# settings error (status 2) is not restarted for ever.
#   unit_is_hardened.sh UNIT_FILE
unit=$1
command -v systemd-analyze >/dev/null || { echo "systemd-analyze (systemd) is not installed" >&2; exit 1; }
rating=$(systemd-analyze security --offline=yes "$unit" 2>&1 | sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')
[ -n "$rating" ] || { systemd-analyze security --offline=yes "$unit" >&2; exit 1; }
awk -v r="$rating" 'BEGIN { exit !(r <= 2.5) }' || {
  echo "exposure $rating, above 2.5:" >&2
  systemd-analyze security --offline=yes "$unit" | grep '✗' >&2
  exit 1
}
grep -q '^ExecReload=/bin/kill -HUP \$MAINPID$' "$unit" || { echo "no ExecReload with SIGHUP" >&2; exit 1; }
grep -q '^RestartPreventExitStatus=2$' "$unit" || { echo "status 2 is restarted" >&2; exit 1; }
echo "kt90rotd.service: exposure $rating"
