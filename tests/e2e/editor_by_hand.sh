#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The configuration editor by mouse and keyboard on a real X server, its
# values read back from the files it saves:
# - a click on the value panel that has the focus keeps what is being typed
#   and what Escape brings back ("Start power 2" at 50 %: 5, click, 3 is
#   53 %, and Escape gives 50 %; it gave 3 % and 5 %);
# - a tree node acts on the left button only (a right click on "Save" opened
#   the save dialog).
# Usage: editor_by_hand.sh BIN_DIR XPIXELS
BIN_DIR=$1
XPIXELS=$2
. "$(dirname "$0")/xsession.sh"

# Window coordinates with the pages shown: the tree's nodes, two points of
# motor 1's second start power (far enough apart that the second click is
# not taken for a double click), a stretch of the page's heading.
motors=(55 160)
ports=(55 194)
save=(55 296)
power2=(477 385)
power2_again=(500 385)
heading=(140 150 200 16)
start_power2_byte=28 # motor 1's record at 4, its start powers at 23

start_x
start_sim
start_panel "Pooling (ms)=2000"
show_pages

# Saves the editor block through the save dialog and prints start power 2.
save_and_read() {
  local file="$work/$1.ktcfg"
  click "${save[@]}"
  local dialog
  shown() { dialog=$(xdotool search --all --onlyvisible --pid "$panel" --name '^Save KT90 configuration$'); }
  wait_for 5 shown
  # Typed only once the dialog has the keyboard (there is no window manager).
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 10 "$file"
  xdotool key Return
  wait_for 5 test -s "$file"
  xdotool windowfocus --sync "$window"
  od -An -tu1 -j"$start_power2_byte" -N1 "$file" | tr -d ' '
}

# A right click on "Save", then a left click on "Ports": once the Ports page
# is in front, the right click has been dealt with, and no dialog is open.
wait_for 5 painted "${heading[@]}"
motors_page=$(pixels "${heading[@]}")
click "${save[@]}" 3
click "${ports[@]}"
page_changed() { [ "$(pixels "${heading[@]}")" != "$motors_page" ]; }
wait_for 5 page_changed
if panel_windows | grep -q '^Save KT90 configuration$'; then
  echo "a right click on Save opened the save dialog" >&2
  exit 1
fi
click "${motors[@]}"
back() { [ "$(pixels "${heading[@]}")" = "$motors_page" ]; }
wait_for 5 back

# Typing, a click on the same panel, typing on; then Escape.
click "${power2[@]}"
xdotool type 5
click "${power2_again[@]}"
xdotool type 3
xdotool key Escape
after_escape=$(save_and_read escaped)
# Once more without Escape: the click does not start the typing again.
click "${power2[@]}"
xdotool type 5
click "${power2_again[@]}"
xdotool type 3
typed=$(save_and_read typed)

echo "start power 2: Escape after 5, click, 3 gives $after_escape %; 5, click, 3 gives $typed %"
[ "$after_escape" = 50 ] && [ "$typed" = 53 ]
