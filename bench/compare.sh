#!/usr/bin/env bash
# Kest beside a terminal client (irssi, from Debian, run as a black box) in
# one run, interleaved, with the medians and the ratios: start to the first
# window and out again (wall and cpu), idle resident memory, and the memory
# of each extra window. Then Kest beside a GTK client (hexchat, from Debian,
# run as a black box) under one X display: start to the first window shown
# (wall, and the cpu used by then) and idle resident memory. The machine is
# shared, so only the ratios of one run mean much.
#
# Usage: bench/compare.sh [path/to/kest] [repeats] [windows]
# KEST_COMPARE_INSTALL=1 installs the peers with apt-get when they are missing.
# KEST_COMPARE_BEFORE=path/to/another/kest runs that build too, interleaved
# with the others under the display, and prints it beside (before and after
# a change, measured in one run).
# The program runs on the offscreen platform unless DISPLAY is set. The GTK
# client needs a display: without DISPLAY the script starts its own Xvfb for
# that part when there is one; xev and xprop (x11-utils) see the first window.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kest=${1:-$here/../build/kest}
before=${KEST_COMPARE_BEFORE:-}
repeats=${2:-5}
windows=${3:-200}
idle_wait=${KEST_COMPARE_IDLE_SECONDS:-4}

if ! command -v irssi >/dev/null && [[ ${KEST_COMPARE_INSTALL:-0} == 1 ]]; then
    apt-get install -y irssi tmux >/dev/null
fi
if ! command -v hexchat >/dev/null && [[ ${KEST_COMPARE_INSTALL:-0} == 1 ]]; then
    apt-get install -y --no-install-recommends hexchat x11-utils >/dev/null || true
fi
have_irssi=0
command -v irssi >/dev/null && command -v tmux >/dev/null && have_irssi=1
have_gtk=0
command -v hexchat >/dev/null && command -v xev >/dev/null && command -v xprop >/dev/null && have_gtk=1
[[ -x $kest ]] || { echo "no program at $kest"; exit 1; }
[[ -z $before || -x $before ]] || { echo "no program at $before"; exit 1; }

work=$(mktemp -d /tmp/kest-compare.XXXXXX)
sock="$work/tmux.sock"
xvfb_pid=
cleanup() {
    tmux -S "$sock" kill-server 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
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
    tmux -S "$sock" new-session -d -x 120 -y 40 "irssi --home=$home -n benchnick" 2>/dev/null || true
    sleep "$idle_wait"
    local pid idle many
    pid=$(pgrep -f -- "^irssi --home=$home" | head -1 || true)
    idle=$([[ -n $pid ]] && rss_kb "$pid" || echo 0)
    tmux -S "$sock" kill-server 2>/dev/null || true
    for ((i = 1; i <= windows; ++i)); do echo "window new hidden"; done >"$home/startup"
    tmux -S "$sock" new-session -d -x 120 -y 40 "irssi --home=$home -n benchnick" 2>/dev/null || true
    sleep "$idle_wait"
    pid=$(pgrep -f -- "^irssi --home=$home" | head -1 || true)
    many=$([[ -n $pid ]] && rss_kb "$pid" || echo 0)
    tmux -S "$sock" kill-server 2>/dev/null || true
    echo "$idle $many"
}

# The display the GTK comparison runs on: DISPLAY, else an Xvfb of our own
# on the first free number from 90.
x_display=${DISPLAY:-}
if ((have_gtk)) && [[ -z $x_display ]]; then
    if command -v Xvfb >/dev/null; then
        for ((n = 90; n < 120; ++n)); do
            [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
            Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
            xvfb_pid=$!
            x_display=":$n"
            for ((t = 0; t < 100; ++t)); do
                [[ -e /tmp/.X11-unix/X$n ]] && break
                sleep 0.05
            done
            break
        done
    fi
    [[ -z $x_display ]] && have_gtk=0
fi

# Microseconds since the epoch, without starting a process.
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }
# Cpu time of every thread of the process so far, in ms.
cpu_ms() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%d\n", t / 1000000 }'
}

# Runs the command on the X display until its first window is shown, then
# waits and reads its resident memory. Prints "wall_ms cpu_ms idle_kb", or
# nothing when no window of it came within 20 seconds. The windows shown are
# heard as they are mapped (xev on the root window), so nothing polls beside
# the program; a window counts when its _NET_WM_PID is the program's.
x_first_window() {
    local fifo="$work/xev.fifo" fd xev_pid pid t0 t1= line win cpu idle
    rm -f "$fifo"
    mkfifo "$fifo"
    DISPLAY=$x_display stdbuf -oL xev -root -event substructure >"$fifo" 2>/dev/null &
    xev_pid=$!
    exec {fd}<"$fifo"
    sleep 0.3  # xev listening
    t0=$(now_us)
    DISPLAY=$x_display "$@" >/dev/null 2>&1 &
    pid=$!
    while read -r -t 20 -u "$fd" line; do
        [[ $line == "MapNotify event"* ]] || continue
        read -r -t 5 -u "$fd" line || break
        t1=$(now_us)
        win=${line##*window }
        win=${win%%,*}
        [[ $(DISPLAY=$x_display xprop -id "$win" _NET_WM_PID 2>/dev/null) == *" = $pid" ]] && break
        t1=
    done
    kill "$xev_pid" 2>/dev/null || true
    wait "$xev_pid" 2>/dev/null || true
    exec {fd}<&-
    cpu=$(cpu_ms "$pid")
    if [[ -n $t1 ]]; then
        sleep "$idle_wait"
        idle=$(rss_kb "$pid")
        echo "$(( (t1 - t0) / 1000 )) $cpu $idle"
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Each build has a settings folder of its own.
kest_x() {
    local program=${1:-$kest} dir="$work/x-kest${1:+-before}"
    [[ -d $dir ]] || kest_settings "$dir" ''
    x_first_window env -u QT_QPA_PLATFORM "$program" -r"$dir/"
}

# The GTK client with a settings folder of its own, no automatic connects.
gtk_x() {
    mkdir -p "$work/x-gtk"
    x_first_window hexchat -a -d "$work/x-gtk"
}

ks_wall=(); ks_cpu=(); k_idle=(); k_win=(); i_idle=(); i_win=()
kx_wall=(); kx_cpu=(); kx_idle=(); gx_wall=(); gx_cpu=(); gx_idle=()
bx_wall=(); bx_cpu=(); bx_idle=()
if ((have_gtk)); then
    # The first start of each fills its settings folder; the rest are measured.
    kest_x >/dev/null
    [[ -n $before ]] && kest_x "$before" >/dev/null
    gtk_x >/dev/null
fi
for ((r = 0; r < repeats; ++r)); do
    read -r w c < <(kest_start)
    ks_wall+=("$w"); ks_cpu+=("$c")
    read -r a b < <(kest_memory)
    k_idle+=("$a"); k_win+=("$(( (b - a) * 1024 / windows ))")
    if ((have_irssi)); then
        # A run whose terminal server failed to start gives no sample.
        read -r a b < <(irssi_memory)
        if ((a > 0 && b > 0)); then
            i_idle+=("$a"); i_win+=("$(( (b - a) * 1024 / windows ))")
        fi
    fi
    if ((have_gtk)); then
        if read -r w c a < <(kest_x); then
            kx_wall+=("$w"); kx_cpu+=("$c"); kx_idle+=("$a")
        fi
        if [[ -n $before ]] && read -r w c a < <(kest_x "$before"); then
            bx_wall+=("$w"); bx_cpu+=("$c"); bx_idle+=("$a")
        fi
        if read -r w c a < <(gtk_x); then
            gx_wall+=("$w"); gx_cpu+=("$c"); gx_idle+=("$a")
        fi
    fi
done

m() { printf '%s\n' "$@" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
kw=$(m "${ks_wall[@]}"); kc=$(m "${ks_cpu[@]}"); ki=$(m "${k_idle[@]}"); kp=$(m "${k_win[@]}")
echo "medians of $repeats interleaved runs, $windows extra windows"
printf '%-34s %12s %12s %8s\n' "" "kest" "irssi" "ratio"
printf '%-34s %12s %12s %8s\n' "start to first window, wall ms" "$kw" "-" "-"
printf '%-34s %12s %12s %8s\n' "start to first window, cpu ms" "$kc" "-" "-"
if ((have_irssi)) && ((${#i_idle[@]} > 0)); then
    ii=$(m "${i_idle[@]}"); ip=$(m "${i_win[@]}")
    printf '%-34s %12s %12s %8s\n' "idle resident, kB" "$ki" "$ii" "$(ratio "$ki" "$ii")"
    printf '%-34s %12s %12s %8s\n' "per extra window, bytes" "$kp" "$ip" "$(ratio "$kp" "$ip")"
else
    printf '%-34s %12s %12s %8s\n' "idle resident, kB" "$ki" "-" "-"
    printf '%-34s %12s %12s %8s\n' "per extra window, bytes" "$kp" "-" "-"
    echo "(no irssi figures: irssi or tmux is missing or did not start; KEST_COMPARE_INSTALL=1 installs them)"
fi

echo
if ((have_gtk)) && ((${#kx_wall[@]} > 0)) && ((${#gx_wall[@]} > 0)); then
    echo "medians of the same runs under the display $x_display, to the first window shown"
    printf '%-34s %12s %12s %8s\n' "" "kest" "hexchat" "ratio"
    a=$(m "${kx_wall[@]}"); b=$(m "${gx_wall[@]}")
    printf '%-34s %12s %12s %8s\n' "start to first window, wall ms" "$a" "$b" "$(ratio "$a" "$b")"
    a=$(m "${kx_cpu[@]}"); b=$(m "${gx_cpu[@]}")
    printf '%-34s %12s %12s %8s\n' "cpu by the first window, ms" "$a" "$b" "$(ratio "$a" "$b")"
    a=$(m "${kx_idle[@]}"); b=$(m "${gx_idle[@]}")
    printf '%-34s %12s %12s %8s\n' "idle resident, kB" "$a" "$b" "$(ratio "$a" "$b")"
    if ((${#bx_wall[@]} > 0)); then
        echo
        echo "the same for $before (before) beside $kest"
        printf '%-34s %12s %12s %8s\n' "" "before" "kest" "ratio"
        a=$(m "${bx_wall[@]}"); b=$(m "${kx_wall[@]}")
        printf '%-34s %12s %12s %8s\n' "start to first window, wall ms" "$a" "$b" "$(ratio "$b" "$a")"
        a=$(m "${bx_cpu[@]}"); b=$(m "${kx_cpu[@]}")
        printf '%-34s %12s %12s %8s\n' "cpu by the first window, ms" "$a" "$b" "$(ratio "$b" "$a")"
        a=$(m "${bx_idle[@]}"); b=$(m "${kx_idle[@]}")
        printf '%-34s %12s %12s %8s\n' "idle resident, kB" "$a" "$b" "$(ratio "$b" "$a")"
    fi
elif ((have_gtk)); then
    echo "(no first window seen from kest or hexchat on $x_display)"
else
    echo "(hexchat, xev, xprop or a display missing: KEST_COMPARE_INSTALL=1 installs them)"
fi
