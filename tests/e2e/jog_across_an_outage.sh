#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An arrow key held on a real X server while a proxy cuts the link to the
# controller, whose motor keeps running; the key let go during the outage,
# or still held when the link comes back (Reconnect (s)=2). Either way the
# first frame on the new connection ends the jog and the azimuth stands
# still: the release is never lost with the link.
# Usage: jog_across_an_outage.sh BIN_DIR
BIN_DIR=$1
here=$(dirname "$0")
. "$here/xsession.sh"
. "$here/../support/linkproxy.sh"

start_x
start_sim --speed 10
start_proxy "$sim_port"
panel_link="Connect via=ETH (RJ45)\nHOST IP=127.0.0.1\nHOST PORT=$proxy_port"
start_panel "Pooling (ms)=200
Timeout (ms)=200
Reconnect (s)=2"

disconnects() { grep -c 'client disconnected' "$work/sim.log" || true; }
at_least() { [ "$("$1")" -ge "$2" ]; }
jogs_past() { [ "$(jog_frames | wc -l)" -gt "$1" ]; }
last_jogs_are() { [ "$(jog_frames | tail -n2 | tr '\n' ' ')" = "$1" ]; }
statuses() { grep -c '^<- .*  status' "$work/sim.log" || true; }
polled() { [ "$(statuses)" -ge "$1" ]; }
fail() {
  echo "$*" >&2
  tail -n 40 "$work/sim.log" >&2
  exit 1
}

for when in "during the outage" "after the reconnect"; do
  jogs=$(jog_frames | wc -l)
  xdotool keydown Left
  wait_for 5 jogs_past "$jogs"
  [ "$(jog_frames | tail -n1)" = 01 ] || fail "no jog left when the key went down"
  before=$(connects)
  gone=$(disconnects)
  proxy cut
  wait_for 5 at_least disconnects $((gone + 1))
  [ "$when" = "during the outage" ] && xdotool keyup Left
  proxy pass
  wait_for 15 at_least connects $((before + 1))
  wait_for 5 has_first_after $((before + 1))
  first=$(first_after $((before + 1)))
  [ "$first" = "jog mask 0" ] || fail "key let go $when: first frame after the reconnect '$first'"
  # Still within a poll or two, and for the polls after.
  n=$(statuses)
  wait_for 5 polled $((n + 2))
  a=$(azimuth)
  wait_for 5 polled $((n + 5))
  b=$(azimuth)
  [ "$a" = "$b" ] || fail "key let go $when: the azimuth still moves after the reconnect ($a, $b)"
  [ "$when" = "after the reconnect" ] && xdotool keyup Left
  # A new press starts a new jog.
  xdotool key Left
  wait_for 5 last_jogs_are "01 00 "
done
echo "a jog never outlives an outage of the link, its key let go during it or after"
