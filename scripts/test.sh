#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs the whole test suite headless.
# With CI=true (as .ci/run sets it) or KT90_SANITIZE=1 the suite runs a
# second time, built with AddressSanitizer and UndefinedBehaviorSanitizer,
# and each fuzz harness runs for a minute. KT90_SKIP_PLAIN=1 leaves the
# first run out (.ci/run has had it run by an ordinary user before).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
[ "${KT90_SKIP_PLAIN:-}" = "1" ] || scripts/build.sh
export QT_QPA_PLATFORM=offscreen

# On CI a test may be skipped only when tests/allowed-skips.txt names it: a
# test that quietly skips there tests nothing.
check_skips() { # ctest's output
  [ "${CI:-}" = "true" ] || return 0
  local allowed unexpected
  allowed=$(sed -n 's/^\([^#[:space:]][^[:space:]]*\).*/\1/p' tests/allowed-skips.txt)
  unexpected=$(sed -n 's/^[[:space:]]*[0-9]* - \([^[:space:]]*\).*(Skipped)$/\1/p' "$1" |
    grep -vxF -f <(printf '%s\n' "$allowed") || true)
  if [ -n "$unexpected" ]; then
    echo "skipped on CI, and not allowed to be (tests/allowed-skips.txt):" >&2
    printf '  %s\n' $unexpected >&2
    return 1
  fi
}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if [ "${KT90_SKIP_PLAIN:-}" != "1" ]; then
  ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 120 | tee "$log"
  check_skips "$log"
fi
if [ "${CI:-}" = "true" ] || [ "${KT90_SANITIZE:-}" = "1" ]; then
  flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKT90_WERROR=ON -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build build-asan -j"$(nproc)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)" --timeout 240 | tee "$log"
  check_skips "$log"
fi
if [ "${CI:-}" = "true" ] || [ "${KT90_SANITIZE:-}" = "1" ]; then
  scripts/fuzz.sh 60 2
fi
