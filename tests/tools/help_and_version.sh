#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every program answers --help (status 0, a usage line) and --version (its
# name and the project's version), without a display; an unknown option is
# bad usage (status 2) everywhere, the panel without a display says so in
# one line (status 1), and kt90rotd's help names its options for the
# server and --check.
# Usage: help_and_version.sh BIN_DIR VERSION
set -euo pipefail
BIN_DIR=$1
VERSION=$2
unset DISPLAY WAYLAND_DISPLAY
for p in norvakKT90dde kt90ctl kt90sim trackerfeed kt90rotd; do
  help=$("$BIN_DIR/$p" --help)
  grep -q "^Usage: $p" <<<"$help" || { echo "$p --help: $help" >&2; exit 1; }
  version=$("$BIN_DIR/$p" --version)
  [ "$version" = "$p $VERSION" ] || { echo "$p --version: $version" >&2; exit 1; }
done
for p in norvakKT90dde kt90ctl kt90sim trackerfeed kt90rotd; do
  status=0
  said=$(QT_QPA_PLATFORM=offscreen "$BIN_DIR/$p" --bogus 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 2 ] && grep -q -- "--bogus" <<<"$said" ||
    { echo "$p --bogus: status $status, $said" >&2; exit 1; }
done
status=0
said=$(env -u QT_QPA_PLATFORM "$BIN_DIR/norvakKT90dde" 2>&1) || status=$?
[ "$status" -eq 1 ] && [ "$(wc -l <<<"$said")" -eq 1 ] &&
  grep -q "^norvakKT90dde: cannot open a display" <<<"$said" ||
  { echo "the panel without a display: status $status, $said" >&2; exit 1; }
help=$("$BIN_DIR/kt90rotd" --help)
for option in --port --bind --allow --check; do
  grep -q -- "$option" <<<"$help" || { echo "kt90rotd --help names no $option" >&2; exit 1; }
done
echo "all answer --help and --version ($VERSION) and refuse an unknown option"
