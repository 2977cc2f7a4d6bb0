#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A click on the panel's free area, under a window manager (openbox), leaves
# the window where it is: press and release without a move, in the ways
# xdotool can give them (one command, two, with a pause), each followed by
# the pointer going away. A window glued to the pointer after the click
# would follow it; its manager's grab would then take the click on STOP
# that closes each round, and the simulator would not see that stop.
# A left drag from the same place still moves the window.
# Usage: click_leaves_window_in_place.sh BIN_DIR
BIN_DIR=$1
. "$(dirname "$0")/xsession.sh"
command -v openbox >/dev/null || { echo "openbox (the window manager) is not installed" >&2; exit 1; }
start_x
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# xprop says "no such atom" with status 0 until the manager has set it.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 10 wm_ready
start_sim
start_panel ""
position() { xdotool getwindowgeometry --shell "$window" | sed -n 's/^[XY]=//p' | tr '\n' ' '; }
stops() { grep -c '^<- 57 .* 0F 20 ' "$work/sim.log" || true; }
failed=0
free="200 40" # between Send and STOP
for round in $(seq 1 24); do
  before=$(position)
  case $((round % 3)) in
  0) xdotool mousemove --sync --window "$window" $free click 1 ;;
  1) xdotool mousemove --sync --window "$window" $free mousedown 1
     xdotool mouseup 1 ;;
  2) xdotool mousemove --sync --window "$window" $free mousedown 1 mouseup 1 ;;
  esac
  xdotool mousemove_relative --sync 150 150
  xdotool mousemove_relative --sync -- -300 -100
  n=$(stops)
  xdotool mousemove --sync --window "$window" 359 71 click 1
  if ! wait_for 5 test "$(stops)" -gt "$n"; then
    echo "round $round: the click on STOP did not reach the panel (a move held the pointer)" >&2
    failed=1
  fi
  after=$(position)
  if [ "$before" != "$after" ]; then
    echo "round $round (kind $((round % 3))): the click moved the window: $before-> $after" >&2
    failed=1
  fi
  [ $failed = 0 ] || break
done
# The free area still moves the window with a left drag.
before=$(position)
xdotool mousemove --sync --window "$window" $free mousedown 1
xdotool mousemove_relative --sync 40 30
xdotool mousemove_relative --sync 20 10
xdotool mouseup 1
moved() { [ "$(position)" != "$before" ]; }
wait_for 5 moved || { echo "a left drag on the free area did not move the window" >&2; failed=1; }
[ $failed = 0 ] && echo "24 clicks on the free area left the window in place; a drag moves it"
exit $failed
