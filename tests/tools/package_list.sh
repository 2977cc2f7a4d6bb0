#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The package table of docs/development.md names the packages scripts/setup.sh
# installs, each in its set, and no other.
#   package_list.sh DEVELOPMENT_MD SETUP_SH
set -euo pipefail
documented=$(sed -n 's/^| `\([^`]*\)` | \(run\|tests\) |.*/\2 \1/p' "$1" | sort)
installed=$("$2" --list | sort)
diff <(echo "$documented") <(echo "$installed") >&2 || {
  echo "docs/development.md's packages (<) and scripts/setup.sh --list (>) differ" >&2
  exit 1
}
echo "$(echo "$installed" | wc -l) packages, as setup.sh installs them"
