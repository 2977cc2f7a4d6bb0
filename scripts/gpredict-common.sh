# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Gpredict scripts: a scratch folder and the processes
# started (both gone at the end), a private X display, and Gpredict with a
# fresh configuration that holds one rotator, KT90 at localhost:PORT
# (0 ... 360, 0 ... 90), its rotator control window opened through the
# module's menu.
#   gpredict_rotator_control WORK_DIR PORT X Y   sets gpredict_pid, rot_window

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb on a display of its own, of that size; sets DISPLAY and xvfb_pid.
start_display() { # WIDTHxHEIGHT
  local display=":$((50 + RANDOM % 50))"
  Xvfb "$display" -screen 0 "$1x24" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  pids+=("$xvfb_pid")
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

gpredict_rotator_control() {
  local work=$1 port=$2 x=$3 y=$4 main width
  export HOME="$work/home-$port"
  mkdir -p "$HOME/.config/Gpredict/hwconf"
  printf '[Rotator]\nHost=localhost\nPort=%s\nMinAz=0\nMaxAz=360\nMinEl=0\nMaxEl=90\nAzType=0\n' \
    "$port" >"$HOME/.config/Gpredict/hwconf/KT90.rot"
  (cd "$work" && gpredict >"$work/gpredict.log" 2>&1) &
  gpredict_pid=$!
  main=$(xdotool search --sync --name '^Gpredict: Amateur$' | head -1)
  sleep 2
  xdotool windowmove --sync "$main" 0 0
  # The module's menu button (top right), then "Antenna Control".
  width=$(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
  xdotool mousemove --window "$main" $((width - 18)) 44 click 1
  sleep 1
  xdotool mousemove --window "$main" $((width + 70)) 238 click 1
  rot_window=$(xdotool search --sync --name '^Gpredict Rotator Control' | head -1)
  sleep 1
  xdotool windowmove --sync "$rot_window" "$x" "$y"
}

# Engage: Gpredict sends the position its dials show and reads back.
gpredict_engage() { xdotool mousemove --window "$rot_window" 779 196 click 1; }
