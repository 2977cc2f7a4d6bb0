#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# On a real X server with a real clipboard:
#  - text pasted into an angle field, with Ctrl+V or from the field's context
#    menu, goes through the field's filter: "-45" pasted into M1 and Enter
#    point M1 at 45°, never at -45°;
#  - a middle or right drag that starts on Send, STOP or show leaves the
#    window where it is (the press belongs to the button), while the same
#    drag on the panel's free area moves it.
# Usage: paste_and_button_drags.sh BIN_DIR
BIN_DIR=$1
. "$(dirname "$0")/xsession.sh"
command -v xclip >/dev/null || { echo "xclip is not installed" >&2; exit 1; }

start_x
start_sim
start_panel "Pooling (ms)=2000"

# The clipboard holds TEXT while a foreground xclip serves it.
clipboard() {
  printf '%s' "$1" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
  pids+=($!)
  wait_for 5 sh -c "xclip -o -selection clipboard 2>/dev/null | grep -qx -- '$1'"
}
# A set-position frame with these four M1 digits (motor 2 left alone).
m1_frame() { grep -q "^<- 57 $1 0A 30 30 30 30 0A 2F 20" "$work/sim.log"; }
fail() {
  echo "$*" >&2
  grep 'set position' "$work/sim.log" >&2 || true
  exit 1
}

# M1 has the focus at start, its text selected: Ctrl+V replaces it.
clipboard "-45"
xdotool key ctrl+v Return
# 45° at resolution 10: (45 + 360) x 10 = 4050; -45° would be 3150.
wait_for 5 m1_frame "34 30 35 30" || fail "no set position to 45°"
m1_frame "33 31 35 30" && fail "the pasted minus sign reached the field"

# The field's context menu: its Paste item (P).
clipboard "a1b2"
click 72 53
xdotool key ctrl+a
xdotool mousemove --window "$window" 72 53 click 3
menu_open() { [ "$(xdotool search --onlyvisible --pid "$panel" 2>/dev/null | wc -l)" -ge 2 ]; }
wait_for 5 menu_open
xdotool key p
xdotool key Return
# 12°: 3720.
wait_for 5 m1_frame "33 37 32 30" || fail "no set position to 12° after the menu's paste"

# Drags with the middle and the right button.
position() { xdotool getwindowgeometry --shell "$window" | sed -n 's/^[XY]=//p' | tr '\n' ' '; }
drag() { # x y button
  xdotool mousemove --window "$window" "$1" "$2" mousedown "$3"
  xdotool mousemove_relative --sync 40 30
  xdotool mousemove_relative --sync 20 10
  xdotool mouseup "$3"
}
h=$(($(window_height) - 29))
for button in 2 3; do
  for at in "129 72 Send" "359 71 STOP" "210 $((27 + h - 10)) show"; do
    set -- $at
    before=$(position)
    drag "$1" "$2" "$button"
    after=$(position)
    [ "$before" = "$after" ] || fail "button $button dragged on $3 moved the window: $before-> $after"
  done
  # The panel's free area beside Send: the window follows.
  before=$(position)
  drag 170 40 "$button"
  after=$(position)
  [ "$before" != "$after" ] || fail "button $button dragged on the panel did not move the window"
done
echo "pastes filtered, button drags on Send, STOP and show keep the window in place"
