#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A TCP controller that takes the connection and never answers must not
# freeze the window: with a 2 s reply time-out, a read that blocked the event
# thread would leave the window deaf for 2 s at every poll. The window
# manager's ping stands for the operator: it is answered only when the event
# thread runs. While the link waits, the arrow keys still reach the wire.
# Usage: stalled_controller.sh BIN_DIR WMPING
BIN_DIR=$1
WMPING=$2
. "$(dirname "$0")/xsession.sh"

start_x
start_sim --silent
panel_ready='^<- 57' # a silent controller is never asked for its outputs
start_panel "Timeout (ms)=2000"
window_answers "the link waited for a stalled controller (time-out 2000 ms)" 6 1000

# A tap of Left while an exchange waits for the controller: the press goes
# out when that exchange has timed out, and the release after it (the
# release, too late for its own turn, is owed and goes before the next
# poll). Neither is lost with the time-out.
xdotool key Left
tapped() { [ "$(jog_frames | tr '\n' ' ')" = "01 00 " ]; }
wait_for 12 tapped || {
  echo "jog frames after a tap during the stall: $(jog_frames | tr '\n' ' ')(want 01 00)" >&2
  exit 1
}
echo "a tap during the stall reached the wire: jog frames 01 00"
