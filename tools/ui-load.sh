#!/usr/bin/env bash
# ui-load.sh BUILD_DIR SCENARIO SECONDS [none|sine|noise]
#
# The window's cost while audio plays: runs BUILD_DIR's Release standalone application on a private
# JACK server (dummy backend, 48 kHz, 256-sample periods) under its own Xvfb, with the state of
# SCENARIO (default | bells24 | dyn24, written by sarex_load_state) and SIGNAL feeding its inputs, and
# prints the share of one core that its main (message) thread and all its other threads used over
# SECONDS, read from /proc. SHOT=file.png takes a screenshot once the signal runs.
#
# Needs jackd, jack_lsp, jack_connect, jack_simple_client (Debian: jackd2), the
# libjack headers (libjack-jackd2-dev) for the noise client, Xvfb, and the build's sarex_load_state
# and SarexEQ_Standalone targets.
set -u
usage() { echo "usage: ui-load.sh BUILD_DIR default|bells24|dyn24 SECONDS [none|sine|noise]" >&2; exit 2; }
[ $# -ge 3 ] || usage
build=$(cd "$1" && pwd) || usage
scenario=$2; secs=$3; signal=${4:-none}
case $secs in ""|*[!0-9]*|0) usage ;; esac
case $signal in none|sine|noise) ;; *) usage ;; esac
here=$(cd "$(dirname "$0")" && pwd)

for tool in jackd jack_lsp jack_connect Xvfb cc; do
    command -v $tool >/dev/null || { echo "ui-load: $tool is not installed" >&2; exit 1; }
done
app=$(find "$build" -type f -perm -u+x -path '*Standalone*' -name 'Sarex*' | head -1)
state=$build/bench/sarex_load_state
[ -n "$app" ] || { echo "ui-load: no standalone application under $build" >&2; exit 1; }
[ -x "$state" ] || { echo "ui-load: build the sarex_load_state target first" >&2; exit 1; }
noise=$build/sarex_noise
if [ ! -x "$noise" ] || [ "$noise" -ot "$here/load/noise_client.c" ]; then
    cc -O2 -o "$noise" "$here/load/noise_client.c" -ljack || { echo "ui-load: cannot build the noise client" >&2; exit 1; }
fi

work=$(mktemp -d)
# JACK keeps a few server names in shared memory and takes a stale entry back only under the same
# name: a fixed set of names, the first one not running, and a clean stop (SIGINT) keep it usable.
server=
for slot in 1 2 3 4 5 6; do
    JACK_DEFAULT_SERVER=sarexload$slot jack_lsp >/dev/null 2>&1 || { server=sarexload$slot; break; }
done
[ -n "$server" ] || { echo "ui-load: every JACK server name is in use" >&2; exit 1; }
pids=()
jpid=
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        if [ "${pids[$i]}" = "$jpid" ]; then kill -INT "$jpid" 2>/dev/null; else kill "${pids[$i]}" 2>/dev/null; fi
        wait "${pids[$i]}" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home"
"$state" "$work/home" "$scenario" 256 || exit 1

JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jpid=$!
pids+=($jpid)
export JACK_DEFAULT_SERVER=$server
for _ in $(seq 1 150); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { echo "ui-load: jackd did not start: $(tail -1 "$work/jackd.log")" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "ui-load: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

HOME=$work/home "$app" >"$work/app.log" 2>&1 &
apid=$!
pids+=($apid)
for _ in $(seq 1 80); do jack_lsp 2>/dev/null | grep -q "Sarex EQ:in_1" && break; sleep 0.25; done
jack_lsp 2>/dev/null | grep -q "Sarex EQ:in_1" || { echo "ui-load: the application's ports never appeared" >&2; exit 1; }

source_ports=()
case $signal in
    sine)  command -v jack_simple_client >/dev/null || { echo "ui-load: jack_simple_client is not installed" >&2; exit 1; }
           jack_simple_client >/dev/null 2>&1 & pids+=($!)
           source_ports=(jack_simple_client:output1 jack_simple_client:output2) ;;
    noise) "$noise" >/dev/null 2>&1 & pids+=($!)
           source_ports=(sarex_noise:out_1 sarex_noise:out_2) ;;
esac
if [ ${#source_ports[@]} -gt 0 ]; then
    for _ in $(seq 1 40); do jack_lsp 2>/dev/null | grep -qx "${source_ports[0]}" && break; sleep 0.25; done
    jack_connect "${source_ports[0]}" "Sarex EQ:in_1" && jack_connect "${source_ports[1]}" "Sarex EQ:in_2" \
        || { echo "ui-load: cannot connect the signal" >&2; exit 1; }
fi
sleep 3 # the window settles and the entrance animation ends
[ -n "${SHOT:-}" ] && command -v import >/dev/null && import -window root "$SHOT"

ticks() { awk '{ print $14 + $15 }' "/proc/$apid/task/$1/stat" 2>/dev/null || echo 0; }
declare -A before after
for t in $(ls "/proc/$apid/task"); do before[$t]=$(ticks "$t"); done
sleep "$secs"
for t in $(ls "/proc/$apid/task"); do after[$t]=$(ticks "$t"); done
kill -0 "$apid" 2>/dev/null || { echo "ui-load: the application stopped during the run" >&2; exit 1; }

main=0; other=0
for t in "${!after[@]}"; do
    d=$(( ${after[$t]} - ${before[$t]:-0} ))
    if [ "$t" = "$apid" ]; then main=$d; else other=$((other + d)); fi
done
awk -v m=$main -v o=$other -v hz="$(getconf CLK_TCK)" -v s="$secs" -v sc="$scenario" -v sig="$signal" \
    'BEGIN { printf "scenario=%s signal=%s main_thread=%.1f%% other_threads=%.1f%% (of one core, %d s)\n", sc, sig, 100*m/hz/s, 100*o/hz/s, s }'
