#!/usr/bin/env bash
# Kest beside a terminal client (irssi, from Debian, run as a black box) in
# one run, interleaved, with the medians and the ratios: start to the first
# window and out again (wall and cpu), idle resident memory, and the memory
# of each extra window. The machine is shared, so only the ratios of one
# run mean much.
#
# Usage: bench/compare.sh [path/to/kest] [repeats] [windows]
# KEST_COMPARE_INSTALL=1 installs the peer with apt-get when it is missing.
# The program runs on the offscreen platform unless DISPLAY is set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kest=${1:-$here/../build/kest}
repeats=${2:-5}
windows=${3:-200}
idle_wait=${KEST_COMPARE_IDLE_SECONDS:-4}

if ! command -v irssi >/dev/null && [[ ${KEST_COMPARE_INSTALL:-0} == 1 ]]; then
    apt-get install -y irssi tmux >/dev/null
fi
have_irssi=0
command -v irssi >/dev/null && command -v tmux >/dev/null && have_irssi=1
[[ -x $kest ]] || { echo "no program at $kest"; exit 1; }

work=$(mktemp -d /tmp/kest-compare.XXXXXX)
sock="$work/tmux.sock"
cleanup() {
    tmux -S "$sock" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
platform=()
[[ -z ${DISPLAY:-} ]] && platform=(env QT_QPA_PLATFORM=offscreen)

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# A fresh settings folder whose one script runs the given START body.
kest_settings() {
    local dir=$1 body=$2
    rm -rf "$dir"
    mkdir -p "$dir"
    printf 'on *:START:{\n%s\n}\n' "$body" >"$dir/bench.kst"
    printf '[rfiles]\nn0=users.ini\nn1=vars.ini\nn2=bench.kst\n' >"$dir/kest.ini"
}

# Start to the first window and out: the program exits from its START event,
# once the frame and the status window are up. Prints "wall_ms cpu_ms".
kest_start() {
    local dir="$work/start"
    kest_settings "$dir" '.timerbye -m 1 1 exit -n'
    # One start fills the folder; the second is the one measured.
    timeout 60 "${platform[@]}" "$kest" -r"$dir/" >/dev/null 2>&1 || true
    /usr/bin/time -f '%e %U %S' -o "$work/time" timeout 60 "${platform[@]}" "$kest" -r"$dir/" >/dev/null 2>&1 || true
    awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' "$work/time"
}

# Resident memory at idle, then after opening the windows. Prints
# "idle_kb windows_kb".
kest_memory() {
    local dir="$work/mem"
    kest_settings "$dir" ''
    timeout 60 "${platform[@]}" "$kest" -r"$dir/" >/dev/null 2>&1 &
    local pid=$!
    sleep "$idle_wait"
    local idle
    idle=$(rss_kb "$(pgrep -P $pid | head -1 || echo $pid)")
    [[ $idle == 0 ]] && idle=$(rss_kb $pid)
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    kest_settings "$dir" "var %i = 1 | while (%i <= $windows) { window @bench $+ %i | inc %i }"
    timeout 60 "${platform[@]}" "$kest" -r"$dir/" >/dev/null 2>&1 &
    pid=$!
    sleep "$idle_wait"
    local many
    many=$(rss_kb "$(pgrep -P $pid | head -1 || echo $pid)")
    [[ $many == 0 ]] && many=$(rss_kb $pid)
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    echo "$idle $many"
}

# The same for the terminal client: idle, then with the windows opened by
# its start-up file.
irssi_memory() {
    local home="$work/irssi"
    rm -rf "$home"
    mkdir -p "$home"
    : >"$home/startup"
    tmux -S "$sock" new-session -d -x 120 -y 40 "irssi --home=$home -n benchnick"
    sleep "$idle_wait"
    local pid idle many
    pid=$(pgrep -f -- "^irssi --home=$home" | head -1)
    idle=$(rss_kb "$pid")
    tmux -S "$sock" kill-server 2>/dev/null || true
    for ((i = 1; i <= windows; ++i)); do echo "window new hidden"; done >"$home/startup"
    tmux -S "$sock" new-session -d -x 120 -y 40 "irssi --home=$home -n benchnick"
    sleep "$idle_wait"
    pid=$(pgrep -f -- "^irssi --home=$home" | head -1)
    many=$(rss_kb "$pid")
    tmux -S "$sock" kill-server 2>/dev/null || true
    echo "$idle $many"
}

ks_wall=(); ks_cpu=(); k_idle=(); k_win=(); i_idle=(); i_win=()
for ((r = 0; r < repeats; ++r)); do
    read -r w c < <(kest_start)
    ks_wall+=("$w"); ks_cpu+=("$c")
    read -r a b < <(kest_memory)
    k_idle+=("$a"); k_win+=("$(( (b - a) * 1024 / windows ))")
    if ((have_irssi)); then
        read -r a b < <(irssi_memory)
        i_idle+=("$a"); i_win+=("$(( (b - a) * 1024 / windows ))")
    fi
done

m() { printf '%s\n' "$@" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
kw=$(m "${ks_wall[@]}"); kc=$(m "${ks_cpu[@]}"); ki=$(m "${k_idle[@]}"); kp=$(m "${k_win[@]}")
echo "medians of $repeats interleaved runs, $windows extra windows"
printf '%-34s %12s %12s %8s\n' "" "kest" "irssi" "ratio"
printf '%-34s %12s %12s %8s\n' "start to first window, wall ms" "$kw" "-" "-"
printf '%-34s %12s %12s %8s\n' "start to first window, cpu ms" "$kc" "-" "-"
if ((have_irssi)); then
    ii=$(m "${i_idle[@]}"); ip=$(m "${i_win[@]}")
    printf '%-34s %12s %12s %8s\n' "idle resident, kB" "$ki" "$ii" "$(ratio "$ki" "$ii")"
    printf '%-34s %12s %12s %8s\n' "per extra window, bytes" "$kp" "$ip" "$(ratio "$kp" "$ip")"
else
    printf '%-34s %12s %12s %8s\n' "idle resident, kB" "$ki" "-" "-"
    printf '%-34s %12s %12s %8s\n' "per extra window, bytes" "$kp" "-" "-"
    echo "(irssi or tmux missing: KEST_COMPARE_INSTALL=1 installs them)"
fi
