#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer harnesses (clang, ASan, UBSan) and runs each for
# SECONDS (default 60) from its seed corpus in fuzz/corpus, JOBS (default 1)
# harnesses at a time. Inputs go up to 1 MiB and each must be done within
# 4 s, so that a path slower than linear fails as a crash does (the slowest
# harness takes 1 s on 1 MiB with the sanitizers; the quadratic replacement
# of the tracker line took 7 s on its seed); a 1 MiB seed
# of the kind that finds such a path is made for each. Fails when any
# harness crashed or ran out of time; the input is left in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${2:-1}"
CXX=clang++-14 cmake -S . -B build-fuzz -DKT90_FUZZ=ON -DKT90_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)"

targets=(replybuffer trackerline configfile inifile rotctl conversationlines rotctllines elements)

# 1 MiB of one short pattern after a prefix: long lines, many separators.
big_seed() {
  local prefix="$1" pattern="$2"
  printf '%b' "$prefix"
  awk -v p="$pattern" 'BEGIN { while (n < 1048000) { printf "%s", p; n += length(p) } }'
}

run_one() {
  local target="$1" work="corpus-$1"
  mkdir -p "build-fuzz/$work"
  cp -n fuzz/corpus/"$target"/* "build-fuzz/$work"/ 2>/dev/null || true
  case "$target" in
  trackerline) big_seed 'AZ1 EL2 SN' ',' ;;
  conversationlines) big_seed '\xffDATA 65536\n' 'NOTICE x\n' ;;
  rotctllines) big_seed '\xff' 'P 1,5 2,5\n' ;;
  inifile) big_seed '[Options]\n' 'a=b\n' ;;
  elements) big_seed '' '1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927\n' ;;
  *) big_seed 'W' 'W\x01\x02' ;;
  esac >"build-fuzz/$work/big"
  (cd build-fuzz && ./fuzz/fuzz_"$target" -max_total_time="$seconds" -max_len=1048576 \
    -timeout=4 -print_final_stats=1 "$work" >"fuzz-$target.log" 2>&1)
}

failed=()
pids=()
names=()
finish_one() {
  if ! wait "${pids[0]}"; then failed+=("${names[0]}"); fi
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
}
for target in "${targets[@]}"; do
  echo "fuzz: $target for ${seconds} s"
  run_one "$target" &
  pids+=("$!")
  names+=("$target")
  if [ "${#pids[@]}" -ge "$jobs" ]; then finish_one; fi
done
while [ "${#pids[@]}" -gt 0 ]; do finish_one; done

for target in "${targets[@]}"; do
  echo "== $target"
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|SUMMARY|DONE +cov:' \
    "build-fuzz/fuzz-$target.log" || true
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: ${failed[*]} failed; see build-fuzz/fuzz-<name>.log" >&2
  exit 1
fi
