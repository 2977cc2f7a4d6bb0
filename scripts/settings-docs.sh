#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the settings keys' reference from their one table (settingsdoc):
# the example file data/kt90rotd.ini, the key list of kt90rotd's manual page
# and the README's key table. With --check it changes nothing and fails when
# any of them is not what the table makes.
#   scripts/settings-docs.sh [--check] [build/bin/settingsdoc]
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
doc=${1:-build/bin/settingsdoc}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The text between the lines holding BEGIN and END, replaced.
between() { # file begin end new-content-file
  awk -v b="$2" -v e="$3" -v f="$4" '
    index($0, b) { print; while ((getline l < f) > 0) print l; skip = 1; next }
    index($0, e) { skip = 0 }
    !skip' "$1"
}

"$doc" example >"$tmp/example"
"$doc" man >"$tmp/man"
"$doc" markdown >"$tmp/markdown"
cp "$tmp/example" "$tmp/kt90rotd.ini"
between docs/man/kt90rotd.1 'BEGIN KEYS' 'END KEYS' "$tmp/man" >"$tmp/kt90rotd.1"
between README.md 'BEGIN KEYS' 'END KEYS' "$tmp/markdown" >"$tmp/README.md"

stale=0
for pair in data/kt90rotd.ini:kt90rotd.ini docs/man/kt90rotd.1:kt90rotd.1 README.md:README.md; do
  file=${pair%%:*}
  new=$tmp/${pair##*:}
  if ! cmp -s "$file" "$new"; then
    if $check; then
      echo "$file is not what the settings table makes (run scripts/settings-docs.sh):" >&2
      diff -u "$file" "$new" | head -20 >&2 || true
      stale=1
    else
      cp "$new" "$file"
      echo "wrote $file"
    fi
  fi
done
exit $stale
