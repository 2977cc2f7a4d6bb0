# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced after shell.sh by the tests that cut the link: the proxy between a
# program and the simulator, and what the simulator's log tells of it.
#   start_proxy SIM_PORT   sets proxy_port; proxy cut|mute|pass|... commands it
#   (SIM_LOG names the simulator's log, $work/sim.log unless set)

start_proxy() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/linkproxy.py" --to "127.0.0.1:$1" \
    --control "$work/proxy" >"$work/proxy.log" 2>&1 &
  pids+=($!)
  wait_for 10 grep -q 'listening on' "$work/proxy.log"
  proxy_port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/proxy.log")
}
proxy() { echo "$*" | socat - "UNIX-CONNECT:$work/proxy" >/dev/null; }

# The frames the simulator got after its n-th client connected.
since_connect() {
  awk -v n="$1" '/client connected/ { c++ } c >= n && /^<- / { sub(/.*  /, ""); print }' \
    "${SIM_LOG:-$work/sim.log}"
}
first_after() { since_connect "$1" | head -n1; }
has_first_after() { [ -n "$(first_after "$1")" ]; }
connects() { grep -c 'client connected' "${SIM_LOG:-$work/sim.log}" || true; }
# The azimuth of the simulator's last position reply.
azimuth() {
  sed -n 's/.*position M1 \(-\{0,1\}[0-9.]*\) M2.*/\1/p' "${SIM_LOG:-$work/sim.log}" | tail -n1
}
