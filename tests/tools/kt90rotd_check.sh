#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# kt90rotd --check on a table of good and bad settings files: each mistake
# a new user made is named with what is used instead, the status is 0 only
# for a file without one, and the settings in effect say the rate in Bd and
# the server's address. The same warnings reach the log at the start and on
# SIGHUP.
# Usage: kt90rotd_check.sh BIN_DIR
BIN_DIR=$1
. "$(dirname "$0")/../support/shell.sh"
rotd=$BIN_DIR/kt90rotd
failed=0

# file text | options | status | a line the output must hold
hash=$("$rotd" --hash-password <<<"s3cret" | sed -n 's/^Password=//p')
while IFS='|' read -r text options want said; do
  printf "${text//@HASH@/$hash}" >"$work/case.ini"
  status=0
  # shellcheck disable=SC2086
  "$rotd" --check --config "$work/case.ini" $options >"$work/out" 2>&1 || status=$?
  if [ "$status" != "$want" ] || ! grep -qF -- "$said" "$work/out"; then
    echo "case [$text] $options: status $status (wanted $want), output:" >&2
    sed 's/^/  /' "$work/out" >&2
    echo "  wanted a line with: $said" >&2
    failed=1
  fi
done <<'CASES'
[Options]\nSelected port=/dev/ttyUSB0\nBaudrate=9600\n||0|  link: serial port /dev/ttyUSB0 at 9 600 Bd
[Options]\nSelected port=/dev/ttyUSB0\nBaudrate index=4\n||0|at 9 600 Bd
[Options]\nSelected port=/dev/ttyUSB0\n||0|at 460 800 Bd
[Options]\nSelected port=ttyUSB0\nBaudrate index=99\n||2|Baudrate index: 99 is no entry of the rate list (0 to 10); 9 600 Bd is used
[Options]\nSelected port=ttyUSB0\nBaudrate index=-1\n||2|Baudrate index: -1 is no entry of the rate list (0 to 10); 9 600 Bd is used
[Options]\nSelected port=ttyUSB0\nBaudrate=9601\n||2|Baudrate: "9601" is none of the rates
[Options]\nConnect via=ETH\nSelected port=ttyUSB0\n||2|Connect via: "ETH" is neither COM (RS232) nor ETH (RJ45); COM (RS232) is used
[Options]\nConnect via=ETH (RJ45)\n||2|no controller host: [Options] HOST IP is 0.0.0.0
[Options]\nConnect via=ETH (RJ45)\nHOST IP=10.1.2.3\nHOST PORT=4001\n||0|  link: TCP 10.1.2.3:4001
[Options]\n||2|no serial port: [Options] Selected port is empty
[Options]\n|--serial /dev/ttyACM0 --baud 9600|0|serial port /dev/ttyACM0 at 9 600 Bd
[Options]\nSelected port=ttyUSB0\n[Rotctld]\nPort=99999\n||2|case.ini:4: [Rotctld] Port: 99999 is outside the range (0 to 65535); kt90rotd does not start
[Options]\nSelected port=ttyUSB0\n[Rotctld]\nPort=99999\n||2|Nothing is in effect: kt90rotd does not start on a refused setting.
[Options]\nSelected port=ttyUSB0\n[Rotctld]\nPort=99999\n|--port 4534|2|Port: 99999 is outside the range (0 to 65535); unused: --port gives the port
[Options]\nSelected port=ttyUSB0\n[Rotctld]\nEnabled=0\nPort=99999\n||2|unused: the server is off (Enabled=0)
[Options]\nSelected port=ttyUSB0\nHOST PORT=70000\n||2|HOST PORT: 70000 is outside the range (1 to 65535); unused: the link is serial
[Options]\nConnect via=ETH (RJ45)\nHOST IP=10.1.2.3\nHOST PORT=70000\n||2|case.ini:4: [Options] HOST PORT: 70000 is outside the range (1 to 65535); kt90rotd does not start
[Options]\nSelected port=ttyUSB0\nPolling (ms)=300\n||2|[Options] Polling (ms): no such key; it is not read (did you mean 'Pooling (ms)'?)
[Options]\nSelected port=ttyUSB0\nBaud rate=9600\n||2|[Options] Baud rate: no such key; it is not read
[Options]\nSelected port=ttyUSB0\n[Rotctl]\nPort=4534\n||2|[Rotctl]: no section of ours; it is not read
[Options]\nSelected port=ttyUSB0\n[Rotctld]\nBind=0.0.0.0\n||2|Bind: 0.0.0.0 needs Allow (the client networks); the server listens on loopback
[Options]\nSelected port=ttyUSB0\n[Rotctld]\nAllow=127.0.0.2/8\n||2|case.ini:4: [Rotctld] Allow:
[Options]\nSelected port=ttyUSB0\n|--allow 300.1.1.1|2|--allow: [Rotctld] Allow:
[Options]\nSelected port=ttyUSB0\n[Rotctld]\nBind=0.0.0.0\nAllow=192.168.1.0/24\n||0|  server: 0.0.0.0 port 4533, clients from loopback and 192.168.1.0/24
[Options]\nSelected port=ttyUSB0\n|--port 4534 --bind :: --allow 10.0.0.0/8|0|  server: :: (IPv4 and IPv6) port 4534, clients from loopback and 10.0.0.0/8
[Options]\nSelected port=ttyUSB0\n[Rotctld]\nStop moves of clients that leave=0\n||0|a move a client started runs on after the client leaves
[Options]\nSelected port=ttyUSB0\n[Web]\nCertificate=/nonexistent/cert.pem\nKey=/nonexistent/key.pem\n||2|[Web] Certificate, Key: /nonexistent/cert.pem: No such file or directory; kt90rotd does not start
[Options]\nSelected port=ttyUSB0\n[Web]\nCertificate=/dev/null\nKey=/dev/null\n||2|/dev/null: no PEM certificate
[Options]\nSelected port=ttyUSB0\n||0|  web console: http on 127.0.0.1 port 7070, browsers from loopback, no login; presets kept in
[Options]\nSelected port=ttyUSB0\n[Web]\nPort=0\n||0|  web console: off (Port=0)
[Options]\nSelected port=ttyUSB0\n[Web]\nPort=7071\nBind=0.0.0.0\nAllow=10.0.0.0/8\nPassword=@HASH@\n||0|  web console: http on 0.0.0.0 port 7071, browsers from loopback and 10.0.0.0/8, with a login; presets kept in
[Options]\nSelected port=ttyUSB0\n[Web]\nBind=0.0.0.0\n||2|  web console: http on 127.0.0.1 port 7070, browsers from loopback, no login
CASES

status=0
"$rotd" --check --config "$work/none.ini" >"$work/out" 2>&1 || status=$?
[ "$status" = 2 ] && grep -qF "cannot read $work/none.ini: no such file" "$work/out" ||
  { echo "a missing file: status $status, $(cat "$work/out")" >&2; failed=1; }

# The same warnings in the log at the start, and again on SIGHUP.
printf '[Options]\nBaudrate index=99\n[Rotctld]\nPort=0\n' >"$work/station.ini"
"$rotd" --config "$work/station.ini" --tcp 127.0.0.1:9 >"$work/rotd.log" 2>&1 &
pid=$!
pids+=($pid)
wait_for 10 grep -q 'rotctld: 127.0.0.1' "$work/rotd.log"
grep -qF "station.ini:2: [Options] Baudrate index: 99 is no entry" "$work/rotd.log" ||
  { echo "no warning at the start:" >&2; cat "$work/rotd.log" >&2; failed=1; }
printf '[Options]\nBaudrate index=99\nPooling (ms)=50\n[Rotctld]\nPort=0\n' >"$work/station.ini"
kill -HUP "$pid"
wait_for 10 grep -q 'Pooling (ms): 50 is below the range (200 to 2000); 200 is used' "$work/rotd.log" ||
  { cat "$work/rotd.log" >&2; failed=1; }
# A refused setting at the start: status 2 at once, the key, its line and
# why in the log, and nothing listening (the ports it would have had are
# free for another program the whole time).
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
server_port=$(free_port)
web_port=$(free_port)
ok="[Rotctld]\nPort=$server_port\n[Web]\nPort=$web_port\n"
# file text | the line the log must hold
while IFS='|' read -r text said; do
  printf "[Options]\nSelected port=ttyUSB0\n$text" >"$work/refused.ini"
  status=0
  timeout 20 "$rotd" --config "$work/refused.ini" --tcp 127.0.0.1:9 >"$work/refused.log" 2>&1 ||
    status=$?
  if [ "$status" != 2 ] || ! grep -qF -- "$said; kt90rotd does not start" "$work/refused.log" ||
    grep -qE 'rotctld: 127|web console: http|connecting to' "$work/refused.log"; then
    echo "refused at the start [$text]: status $status (wanted 2), log:" >&2
    sed 's/^/  /' "$work/refused.log" >&2
    echo "  wanted a line with: $said; kt90rotd does not start, and nothing listening" >&2
    failed=1
  fi
done <<CASES
[Rotctld]\nPort=99999\n[Web]\nPort=$web_port\n|refused.ini:4: [Rotctld] Port: 99999 is outside the range (0 to 65535)
[Rotctld]\nPort=$server_port\n[Web]\nPort=70000\n|refused.ini:6: [Web] Port: 70000 is outside the range (0 to 65535)
[Rotctld]\nPort=$server_port\n[Web]\nPort=x\n|refused.ini:6: [Web] Port: "x" is no whole number
${ok}Allow=10.0.0.1/8\n|refused.ini:7: [Web] Allow: 10.0.0.1/8: host bits set (the network is 10.0.0.0/8)
${ok}Certificate=$work/none.pem\nKey=$work/none.pem\n|refused.ini:7: [Web] Certificate, Key: $work/none.pem: No such file or directory
${ok}Password=secret\n|refused.ini:7: [Web] Password: not a hash that kt90rotd --hash-password writes
[Rotctld]\nPort=$server_port\nBind=somewhere\n[Web]\nPort=$web_port\n|refused.ini:5: [Rotctld] Bind: "somewhere" is no address
CASES

# At a reload the running settings of a section with a refused one stay,
# and the log says so; the console goes on serving as it was.
printf "[Options]\nSelected port=ttyUSB0\n$ok" >"$work/reload.ini"
"$rotd" --config "$work/reload.ini" --tcp 127.0.0.1:9 >"$work/reload.log" 2>&1 &
pid=$!
pids+=($pid)
wait_for 10 grep -q "web console: http://127.0.0.1:$web_port/" "$work/reload.log"
page() { python3 -c "import sys, urllib.request; urllib.request.urlopen('http://127.0.0.1:$web_port/', timeout=5); sys.exit(0)"; }
while IFS='|' read -r text said; do
  : >"$work/reload.log"
  printf "[Options]\nSelected port=ttyUSB0\n$text" >"$work/reload.ini"
  kill -HUP "$pid"
  if ! wait_for 10 grep -qF -- "$said" "$work/reload.log" || ! running "$pid" || ! page; then
    echo "reload [$text]: log:" >&2
    sed 's/^/  /' "$work/reload.log" >&2
    echo "  wanted a line with: $said, kt90rotd running and its page served" >&2
    failed=1
  fi
done <<CASES
${ok}Allow=300.1.2.3\n|kept the running web console on 127.0.0.1 port $web_port: $work/reload.ini:7: [Web] Allow: 
[Rotctld]\nPort=$server_port\n[Web]\nPort=99999\n|kept the running web console on 127.0.0.1 port $web_port: $work/reload.ini:6: [Web] Port: 99999 is outside the range (0 to 65535)
[Rotctld]\nPort=99999\n[Web]\nPort=$web_port\n|kept the running server on 127.0.0.1 port $server_port: $work/reload.ini:4: [Rotctld] Port: 99999 is outside
CASES
grep -q "does not start" "$work/reload.log" && { echo "a reload said 'does not start':" >&2; cat "$work/reload.log" >&2; failed=1; }
exit $failed
