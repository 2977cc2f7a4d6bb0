# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the real-event tests: a private X server (Xvfb) with the
# keyboard's auto-repeat on, the simulator, and the panel built into BIN_DIR
# started from a folder of its own with a settings file pointing at the
# simulator. Needs Xvfb and xdotool; pixels needs XPIXELS (the xpixels tool).
#   start_x; start_sim [sim options]; start_panel "extra ini lines"
#   (panel_link, when set, holds the link's lines in place of the TCP ones)
#   (start_panel returns once the simulator log shows $panel_ready)
#   jog_frames: the jog masks the simulator received, one per line

. "$(dirname "${BASH_SOURCE[0]}")/../support/shell.sh"
panel_ready='outputs query'

start_x() {
  Xvfb -displayfd 4 -screen 0 1280x1024x24 -ardelay 250 -arinterval 30 -nolisten tcp \
    4>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for 10 test -s "$work/display"
  export DISPLAY=":$(head -n1 "$work/display")"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}

start_sim() {
  "$BIN_DIR/kt90sim" --tcp 127.0.0.1:0 "$@" >"$work/sim.log" 2>&1 &
  sim=$!
  pids+=($sim)
  wait_for 10 grep -q 'listening on' "$work/sim.log"
  sim_port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/sim.log" | head -n1)
}

start_panel() {
  mkdir -p "$work/panel"
  cp "$BIN_DIR/norvakKT90dde" "$work/panel/"
  # The link: the simulator over TCP, unless panel_link names another.
  local link=${panel_link:-"Connect via=ETH (RJ45)\nHOST IP=127.0.0.1\nHOST PORT=$sim_port"}
  printf "[Options]\n$link\n%s\n[Rotctld]\nEnabled=0\n" "${1:-}" >"$work/panel/norvakKT90dde.ini"
  "$work/panel/norvakKT90dde" >"$work/panel.log" 2>&1 &
  panel=$!
  pids+=($panel)
  wait_for 15 grep -q "$panel_ready" "$work/sim.log"
  window=$(xdotool search --sync --all --pid "$panel" --name 'NORVAK KT90 dde' | head -n1)
  xdotool windowfocus --sync "$window"
}

jog_frames() {
  sed -n 's/^<- 57 \([0-9A-F][0-9A-F]\) .* 14 20 .*/\1/p' "$work/sim.log"
}

# A click at a point of the panel's window: click X Y [BUTTON].
click() {
  xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"
}

# What a rectangle of the panel's window shows: "brightest N hash H".
pixels() {
  "$XPIXELS" "$window" "$@"
}

window_height() {
  xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p'
}
pages_out() { [ "$(window_height)" -gt 400 ]; }

# Whether a rectangle shows anything brighter than the dark background.
painted() {
  [ "$(pixels "$@" | awk '{print $2}')" -gt 100 ]
}

# Opens the fold-out pages with the "show" button and waits until they are
# out and the page in front is painted.
show_pages() {
  click 209 107
  wait_for 5 pages_out
  wait_for 5 painted 0 150 797 350
}

# The panel's windows that are shown, one title a line.
panel_windows() {
  xdotool search --all --onlyvisible --pid "$panel" --name . 2>/dev/null |
    while read -r w; do xdotool getwindowname "$w"; done
}

# Asks the panel's window with the window manager's ping (WMPING, the wmping
# tool) for SECONDS; fails when a tenth went unanswered or one waited BOUND ms.
#   window_answers WHILE SECONDS BOUND
window_answers() {
  local pings sent answered longest
  pings=$("$WMPING" "$window" "$2")
  echo "$1: $pings"
  read -r _ sent _ answered _ longest _ <<<"$pings"
  if [ "$answered" -lt $((sent * 9 / 10)) ] || [ "${longest%.*}" -ge "$3" ]; then
    echo "the window stopped answering while $1" >&2
    return 1
  fi
}
