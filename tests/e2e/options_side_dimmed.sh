#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# On the options page the side not in use, COM or ETH, is drawn dimmed: a
# click on either radio button, and the other side's captions and fields are
# darker on the screen than the chosen side's. They looked alike, enabled or
# not, so the operator could not see which side was in use.
# Usage: options_side_dimmed.sh BIN_DIR XPIXELS
BIN_DIR=$1
XPIXELS=$2
. "$(dirname "$0")/xsession.sh"

# Window coordinates with the pages shown: the Options tab, the radio
# buttons, the COM side's "Port:" caption, the ETH side's "IP:" caption and
# address field.
options_tab=(211 131)
com=(47 211)
eth=(203 211)
com_port=(44 233 30 14)
ip_label=(205 233 25 14)
ip_field=(234 236 118 18)

start_x
start_sim
start_panel
show_pages
page=(0 150 797 350)
editor_page=$(pixels "${page[@]}")
click "${options_tab[@]}"
options_shown() { [ "$(pixels "${page[@]}")" != "$editor_page" ]; }
wait_for 5 options_shown

brightest() { pixels "$@" | awk '{print $2}'; }
sides() {
  echo "$(brightest "${com_port[@]}") $(brightest "${ip_label[@]}") $(brightest "${ip_field[@]}")"
}
com_dim() {
  read -r port ip field <<<"$(sides)"
  [ "$port" -lt "$ip" ] && [ "$port" -lt "$field" ]
}
eth_dim() {
  read -r port ip field <<<"$(sides)"
  [ "$ip" -lt "$port" ] && [ "$field" -lt "$port" ]
}

# Connected over ETH: COM is the side not in use.
wait_for 5 com_dim || {
  echo "ETH chosen, brightest of COM Port:, IP:, the address: $(sides)" >&2
  exit 1
}
eth_chosen=$(sides)
click "${com[@]}"
wait_for 5 eth_dim || {
  echo "COM chosen, brightest of COM Port:, IP:, the address: $(sides)" >&2
  exit 1
}
com_chosen=$(sides)
click "${eth[@]}"
wait_for 5 com_dim
echo "brightest of COM Port:, IP:, the address: ETH chosen $eth_chosen; COM chosen $com_chosen"
