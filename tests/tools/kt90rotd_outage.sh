#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# kt90rotd across a link that drops out while the controller's motors keep
# running (a proxy between them cuts and mutes the link):
#  - a client's move, the client gone during the outage: the stop goes first
#    on the new connection and the azimuth stands still;
#  - a move whose client stays: ended first on the new connection as well;
#  - a target given while the reconnect reads the block from a controller
#    that does not answer is refused and never reaches it;
#  - SIGHUP reads the settings again and keeps the clients;
#  - settings that make no sense end it with status 2.
# Usage: kt90rotd_outage.sh BIN_DIR
BIN_DIR=$1
here=$(dirname "$0")
. "$here/../support/shell.sh"
. "$here/../support/linkproxy.sh"

"$BIN_DIR/kt90sim" --tcp 127.0.0.1:0 --speed 10 >"$work/sim.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q 'listening on' "$work/sim.log"
sim_port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/sim.log" | head -n1)
start_proxy "$sim_port"

printf '[Options]\nPooling (ms)=200\nTimeout (ms)=200\nReconnect (s)=1\n[Rotctld]\nPort=0\n' \
  >"$work/station.ini"
"$BIN_DIR/kt90rotd" --config "$work/station.ini" --tcp "127.0.0.1:$proxy_port" \
  >"$work/rotd.log" 2>&1 &
rotd=$!
pids+=($rotd)
logged() { [ "$(grep -c "$1" "$work/rotd.log" || true)" -ge "${2:-1}" ]; }
wait_for 10 logged 'configuration read'
rot_port=$(sed -n 's/.*rotctld: 127.0.0.1:\([0-9]*\),.*/\1/p' "$work/rotd.log" | head -n1)

frames() { grep -c "^<- .*  $1" "$work/sim.log" || true; }
sim_saw() { [ "$(frames "$1")" -ge "$2" ]; }
# A client of the rotator server on descriptor 3 (or 4): one line, one answer.
open_client() { eval "exec $1<>/dev/tcp/127.0.0.1/$rot_port"; }
ask() { # fd line
  printf '%s\n' "$2" >&"$1"
  local answer
  IFS= read -r -t 5 answer <&"$1"
  echo "$answer"
}
fail() {
  echo "$*" >&2
  tail -n 30 "$work/rotd.log" >&2
  exit 1
}
outage_then_back() { # what to do during the outage
  local before
  before=$(connects)
  proxy cut
  wait_for 10 logged 'lost the controller' "$1"
  shift
  "$@"
  proxy pass
  wait_for 10 logged 'configuration read' $(($(grep -c 'configuration read' "$work/rotd.log") + 1))
  first=$(first_after $((before + 1)))
}
stands_still() {
  local a b
  wait_for 5 sim_saw 'status' $(($(frames status) + 2))
  a=$(azimuth)
  wait_for 5 sim_saw 'status' $(($(frames status) + 3))
  b=$(azimuth)
  [ "$a" = "$b" ] || fail "the azimuth still moves after the reconnect: $a then $b"
}

# 1. A move whose client leaves during the outage.
open_client 3
[ "$(ask 3 'M 16 0')" = "RPRT 0" ] || fail "M refused"
wait_for 5 sim_saw 'jog mask 2' 1
leave() { exec 3>&-; }
outage_then_back 1 leave
[ "$first" = "stop" ] || fail "first frame after the reconnect: '$first', not the stop owed"
stands_still

# 2. A move whose client stays: ended first all the same; M answers -6 while
#    the link is down.
open_client 3
[ "$(ask 3 'M 16 0')" = "RPRT 0" ] || fail "M refused"
wait_for 5 sim_saw 'jog mask 2' 2
refused_while_down() { [ "$(ask 3 'M 8 0')" = "RPRT -6" ] || fail "M answered while the link is down"; }
outage_then_back 2 refused_while_down
[ "$first" = "jog mask 0" ] || fail "first frame after the reconnect: '$first', not the release"
stands_still

# 3. A target during the reconnect's block read from a controller that does
#    not answer: refused, and it never reaches the controller.
targets=$(frames 'set position')
proxy mute
wait_for 10 logged 'lost the controller' 3
wait_for 10 logged 'connecting to' 4
[ "$(ask 3 'P 200 10')" = "RPRT -6" ] || fail "a target was taken while the block is read"
proxy pass
wait_for 20 logged 'configuration read' 4
[ "$(frames 'set position')" -eq "$targets" ] || fail "a target reached the controller late"
[ "$(ask 3 'P 200 10')" = "RPRT 0" ] || fail "a target was refused on a ready link"
wait_for 5 sim_saw 'set position 5600 3700' 1

# 4. SIGHUP reads the settings again and keeps the client.
printf '[Options]\nPooling (ms)=200\nTimeout (ms)=200\nReconnect (s)=1\n[Rotctld]\nPort=0\nPark azimuth=90\n' \
  >"$work/station.ini"
kill -HUP "$rotd"
wait_for 5 logged 'reading the settings again'
[ "$(ask 3 'K')" = "RPRT 0" ] || fail "park refused after SIGHUP"
wait_for 5 sim_saw 'set position 4500 3600' 1
running "$rotd" || fail "kt90rotd ended on SIGHUP"
logged 'the link settings changed' && fail "the link was opened anew though its settings stayed"

# 5. Settings that make no sense: status 2, with the reason.
printf '[Rotctld]\nPort=0\nAllow=127.0.0.2/8\n' >"$work/bad.ini"
status=0
"$BIN_DIR/kt90rotd" --config "$work/bad.ini" --tcp "127.0.0.1:$sim_port" >"$work/bad.log" 2>&1 || status=$?
[ "$status" -eq 2 ] || { cat "$work/bad.log" >&2; fail "a bad Allow ended with $status"; }
grep -q 'host bits set (the network is 127.0.0.0/8)' "$work/bad.log" || { cat "$work/bad.log" >&2; exit 1; }
echo "kt90rotd: no move outlives an outage, no target arrives late, SIGHUP keeps the clients"
