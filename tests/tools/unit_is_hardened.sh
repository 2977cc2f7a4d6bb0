#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The station's systemd unit holds kt90rotd to what it needs: systemd's own
# rating of its exposure stays at 2.5 or below, a reload is a SIGHUP, and a
# settings error (status 2) is not restarted for ever.
# The template for one rotator of several is the same unit for
# /etc/kt90rotd/NAME.ini, and systemd takes it without a word.
# The unit's manual is the tree's own (docs/man), so that the check holds
# on a machine where the package was never installed.
#   unit_is_hardened.sh UNIT_FILE TEMPLATE_FILE KT90ROTD MAN_DIR
unit=$1
template=$2
program=$3
man_dir=$4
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
grep -qx 'ExecStart=.*/kt90rotd --config /etc/kt90rotd/%i.ini --presets /var/lib/kt90rotd/%i-presets.ini' "$template" ||
  { echo "the template does not read /etc/kt90rotd/%i.ini, or keeps its presets elsewhere than its state folder" >&2; exit 1; }
# The one folder the service may write, for the web console's presets.
grep -qx 'StateDirectory=kt90rotd' "$unit" || { echo "no state folder for the presets" >&2; exit 1; }
diff <(grep -v -e '^ExecStart=' -e '^Description=' -e '^#' "$unit") \
  <(grep -v -e '^ExecStart=' -e '^Description=' -e '^#' "$template") >&2 ||
  { echo "the template and the unit differ beyond their settings file" >&2; exit 1; }
# Verified as an instance, with the program and the manual where the tree
# has them (systemd-analyze asks man for each Documentation=man: page).
units=$(mktemp -d)
trap 'rm -rf "$units"' EXIT
sed "s#^ExecStart=[^ ]*#ExecStart=$program#" "$template" >"$units/kt90rotd@.service"
mkdir -p "$units/man/man1"
for page in $(sed -n 's/^Documentation=//p' "$template"); do
  case $page in
  man:*\(1\))
    name=${page#man:}
    name=${name%(1)}
    [ -f "$man_dir/$name.1" ] || { echo "Documentation=$page: no $man_dir/$name.1" >&2; exit 1; }
    ln -s "$(realpath "$man_dir/$name.1")" "$units/man/man1/$name.1"
    ;;
  *) echo "Documentation=$page: not a manual page of section 1 in the tree" >&2; exit 1 ;;
  esac
done
said=$(cd "$units" && MANPATH="$units/man" systemd-analyze verify "$units/kt90rotd@east.service" 2>&1) ||
  { echo "$said" >&2; exit 1; }
[ -z "$said" ] || { echo "systemd-analyze verify: $said" >&2; exit 1; }
echo "kt90rotd.service: exposure $rating; kt90rotd@.service verified"
