#!/usr/bin/env bash
# Kest beside its peers (irssi, WeeChat, HexChat and Tcl, all from Debian and
# run as black boxes) and beside a before-build, every row in one run,
# interleaved (before, after, the peers, again), with medians and ratios.
#
# Rows (KEST_COMPARE_ROWS picks some, by these names, comma-separated):
#   joins    opening N channel windows: the client joins #b1 to #bN and the
#            server answers each JOIN with JOIN, 353 and 366; cpu of the
#            client from its first JOIN to its PONG after the last 366.
#   memory   resident memory per extra channel window: RSS with N channels
#            minus RSS with one, over N-1.
#   idle     resident memory connected with one channel, idle.
#   receive  cpu per L PRIVMSG lines to the one channel.
#   nick     a user who is in all N channels changes nick K times: cpu per
#            window (per NICK and channel).
#   loop     a 1M loop of while, inc and if: Kest's script (cpu of a start
#            that runs it and exits, less one that only exits) beside
#            the same loop in Tcl at global level (bench/tcl_yardstick.sh).
#   first    start to the first window shown, cpu (Kest beside HexChat).
# The server is bench/scripted_server.py on 127.0.0.1 (real sockets), which
# also reads the client's cpu (utime + stime in /proc/<pid>/stat) and RSS
# and checks that the client joined every channel (a client that joined
# fewer gives an error line and no figure). Kest runs offscreen, irssi in a
# terminal (tmux), WeeChat headless, HexChat under an X display (Xvfb of our
# own when DISPLAY is unset; as user nobody when run as root, since HexChat
# stops at a warning for root). How each client joins: Kest by a script in
# its settings (an alias started from the CONNECT event), irssi by autojoin
# channels in its config, WeeChat by -r commands setting the autojoin list,
# HexChat by its network list's autojoin entries. Throttles of outgoing
# lines are set off in the peers, whose other settings stay as shipped.
#
# Usage:
#   taskset -c 0,1 bench/compare.sh [path/to/kest] [repeats (3)] [channels (1000)]
# Environment:
#   KEST_COMPARE_BEFORE=path/to/kest   a before-build measured beside it
#   KEST_COMPARE_ROWS=joins,memory,... rows to run (default: all)
#   KEST_COMPARE_PEERS=irssi,weechat,hexchat  peers to run (default: all)
#   KEST_COMPARE_LINES=500000          lines of the receive row
#   KEST_COMPARE_NICKS=100             NICKs of the nick row
#   KEST_COMPARE_IDLE_SECONDS=2        wait before memory is read
#   KEST_COMPARE_TIMEOUT=300           seconds any one step may take
#   KEST_COMPARE_INSTALL=1             apt-get install the missing peers
# A short try: KEST_COMPARE_LINES=20000 bench/compare.sh build/kest 1 50
# The output is a Markdown table to paste, then the ratios. The machine may
# be shared: pin the run (taskset) and read the ratios of one run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kest=${1:-$here/../build/kest}
repeats=${2:-3}
channels=${3:-1000}
before=${KEST_COMPARE_BEFORE:-}
rows=${KEST_COMPARE_ROWS:-joins,memory,idle,receive,nick,loop,first}
peers=${KEST_COMPARE_PEERS:-irssi,weechat,hexchat}
lines=${KEST_COMPARE_LINES:-500000}
nicks=${KEST_COMPARE_NICKS:-100}
idle_wait=${KEST_COMPARE_IDLE_SECONDS:-2}
step_timeout=${KEST_COMPARE_TIMEOUT:-300}

want() { [[ ,$rows, == *,$1,* ]]; }
peer_wanted() { [[ ,$peers, == *,$1,* ]]; }

if [[ ${KEST_COMPARE_INSTALL:-0} == 1 ]]; then
    missing=()
    command -v irssi >/dev/null || missing+=(irssi)
    command -v tmux >/dev/null || missing+=(tmux)
    command -v weechat-headless >/dev/null || missing+=(weechat-headless)
    command -v hexchat >/dev/null || missing+=(hexchat)
    command -v xev >/dev/null || missing+=(x11-utils)
    command -v Xvfb >/dev/null || missing+=(xvfb)
    command -v tclsh >/dev/null || missing+=(tcl)
    ((${#missing[@]} == 0)) || apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null || true
fi
[[ -x $kest ]] || { echo "no program at $kest"; exit 1; }
[[ -z $before || -x $before ]] || { echo "no program at $before"; exit 1; }
((channels >= 2)) || { echo "channels must be 2 or more"; exit 1; }

work=$(mktemp -d /tmp/kest-compare.XXXXXX)
chmod 711 "$work"  # HexChat may run as nobody, with a folder in here
tmux_sock="$work/tmux.sock"
xvfb_pid=
server_pid=
client_pid=
cleanup() {
    [[ -n $client_pid ]] && kill "$client_pid" 2>/dev/null || true
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
    tmux -S "$tmux_sock" kill-server 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM  # so that the clean-up runs then too

# The clients of this run, Kest and the before-build first.
clients=(kest)
[[ -n $before ]] && clients+=(before)
peer_wanted irssi && command -v irssi >/dev/null && command -v tmux >/dev/null && clients+=(irssi)
peer_wanted weechat && command -v weechat-headless >/dev/null && clients+=(weechat)
have_hexchat=0
peer_wanted hexchat && command -v hexchat >/dev/null && have_hexchat=1

# The display HexChat runs on: DISPLAY, else an Xvfb of our own on the
# first free number from 90.
x_display=${DISPLAY:-}
if ((have_hexchat)) && [[ -z $x_display ]] && command -v Xvfb >/dev/null; then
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
[[ -z $x_display ]] && have_hexchat=0
((have_hexchat)) && clients+=(hexchat)
as_user=()
((EUID == 0)) && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)

channel_list() { seq -s, -f '#b%g' 1 "$1"; }

# --- Starting and stopping each client against the scripted server --------
# start_<client> PORT CHANNELS starts it in the background, connected to
# 127.0.0.1:PORT and joining #b1..#bCHANNELS; stop_<client> ends it.

# A fresh settings folder whose script runs the given START body (and any
# further script lines).
kest_settings() {
    local dir=$1 body=$2 more=${3:-}
    rm -rf "$dir"
    mkdir -p "$dir"
    printf 'on *:START:{\n%s\n}\n%s\n' "$body" "$more" >"$dir/bench.kst"
    printf '[kest]\nnick=kestbench\nanick=kestbench_\nuser=kestbench\nemail=kestbench\n' >"$dir/kest.ini"
    printf '[rfiles]\nn0=users.ini\nn1=vars.ini\nn2=bench.kst\n' >>"$dir/kest.ini"
}

# The joins are sent from a timer: lines a CONNECT event sends are paced
# like the logon's, two seconds a line.
kest_connect() {
    local program=$1 dir=$2 port=$3 count=$4
    kest_settings "$dir" "server 127.0.0.1 $port" \
        "on *:CONNECT:.timerbenchjoin -m 1 1 bench_joins
alias bench_joins { var %i = 1 | while (%i <= $count) { join #b $+ %i | inc %i } }"
    QT_QPA_PLATFORM=offscreen "$program" -r"$dir/" >/dev/null 2>&1 &
    client_pid=$!
}
start_kest() { kest_connect "$kest" "$work/kest" "$1" "$2"; }
start_before() { kest_connect "$before" "$work/before" "$1" "$2"; }
stop_process() {
    [[ -n $client_pid ]] || return 0
    kill "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
    client_pid=
}
stop_kest() { stop_process; }
stop_before() { stop_process; }

start_irssi() {
    local home="$work/irssi" i
    rm -rf "$home"
    mkdir -p "$home"
    {
        echo "servers = ( { address = \"127.0.0.1\"; chatnet = \"bench\"; port = \"$1\"; autoconnect = \"yes\"; } );"
        echo 'chatnets = { bench = { type = "IRC"; }; };'
        echo 'channels = ('
        for ((i = 1; i <= $2; ++i)); do echo "  { name = \"#b$i\"; chatnet = \"bench\"; autojoin = \"yes\"; },"; done
        echo ');'
        echo 'settings = {'
        echo '  core = { real_name = "bench"; user_name = "irssibench"; nick = "irssibench"; settings_autosave = "no"; };'
        echo '  "irc/core" = { cmd_queue_speed = "0msec"; cmds_max_at_once = "1000"; };'
        echo '};'
    } >"$home/config"
    tmux -S "$tmux_sock" new-session -d -x 120 -y 40 "irssi --home=$home"
}
stop_irssi() { tmux -S "$tmux_sock" kill-server 2>/dev/null || true; }

start_weechat() {
    local home="$work/weechat"
    rm -rf "$home"
    weechat-headless --dir "$home" -r "/server add bench 127.0.0.1/$1;/set irc.server.bench.tls off;\
/set irc.server.bench.nicks weebench;/set irc.server.bench.autojoin $(channel_list "$2");\
/set irc.server_default.anti_flood_prio_high 0;/set irc.server_default.anti_flood_prio_low 0;\
/connect bench" >/dev/null 2>&1 &
    client_pid=$!
}
stop_weechat() { stop_process; }

# Settings for HexChat: no network list at start, no join delay, no
# throttle; its network's autojoin entries hold the channels.
hexchat_settings() {
    local dir=$1 port=${2:-} count=${3:-0} i
    rm -rf "$dir"
    mkdir -p "$dir"
    printf '%s\n' "version = 2.16.1" "irc_nick1 = hexbench" "irc_nick2 = hexbench_" "irc_nick3 = hexbench__" \
        "irc_user_name = hexbench" "irc_real_name = bench" "irc_join_delay = 0" "net_throttle = 0" \
        "gui_slist_skip = 1" "gui_join_dialog = 0" >"$dir/hexchat.conf"
    if [[ -n $port ]]; then
        {
            printf 'v=2.16.1\n\nN=Bench\nE=UTF-8 (Unicode)\nF=10\nD=0\nS=127.0.0.1/%s\n' "$port"
            for ((i = 1; i <= count; ++i)); do echo "J=#b$i"; done
        } >"$dir/servlist.conf"
    fi
    ((EUID == 0)) && chown -R 65534:65534 "$dir"
    return 0
}
start_hexchat() {
    hexchat_settings "$work/hexchat" "$1" "$2"
    DISPLAY=$x_display HOME="$work/hexchat" "${as_user[@]}" hexchat -d "$work/hexchat" >/dev/null 2>&1 &
    client_pid=$!
}
stop_hexchat() { stop_process; }

# Plays one scenario with one client: the scripted server, then the client;
# sets res to the server's result line ("key=value ...").
play() {
    local client=$1 count=$2 port t
    shift 2
    rm -f "$work/port"
    python3 "$here/scripted_server.py" --port-file "$work/port" --channels "$count" \
        --idle "$idle_wait" --timeout "$step_timeout" "$@" >"$work/result" 2>"$work/server.err" &
    server_pid=$!
    for ((t = 0; t < 100; ++t)); do
        [[ -e $work/port ]] && break
        sleep 0.05
    done
    port=$(<"$work/port")
    "start_$client" "$port" "$count"
    wait "$server_pid" || true
    server_pid=
    "stop_$client"
    res=$(cat "$work/result" "$work/server.err")
}

# One field of a result line, or "" when it is not there.
field() { awk -v k="$2" '{ for (i = 1; i <= NF; ++i) if (index($i, k "=") == 1) print substr($i, length(k) + 2) }' <<<"$1"; }

# --- The loop row -------------------------------------------------------------

# Cpu ms of a Kest start that runs the loop (or not) and exits; the loop's
# count is written to loop.txt in the settings folder, and checked.
kest_loop_run() {
    local program=$1 dir=$2 with=$3 call=0
    ((with)) && call='$bench_loop'
    kest_settings "$dir" "write -c $dir/loop.txt $call | .timerbye -m 1 1 exit -n" \
        'alias bench_loop { var %i = 0 | while (%i < 1000000) { inc %i | if (%i == -1) { echo -s never } } | return %i }'
    QT_QPA_PLATFORM=offscreen /usr/bin/time -f '%U %S' -o "$work/time" timeout 120 "$program" -r"$dir/" >/dev/null 2>&1 || true
    if ((with)) && [[ $(cat "$dir/loop.txt" 2>/dev/null) != 1000000 ]]; then
        echo "compare.sh: the loop of $program did not count to 1000000" >&2
        return
    fi
    awk '{ printf "%d\n", ($1 + $2) * 1000 }' "$work/time"
}
kest_loop() {
    local a b
    a=$(kest_loop_run "$1" "$work/loop" 1)
    b=$(kest_loop_run "$1" "$work/loop" 0)
    [[ -n $a && -n $b ]] && echo $((a - b))
}
# The same loop in Tcl at global level, ms, from bench/tcl_yardstick.sh
# (its loop with an if; the plain one where it has none).
tcl_loop() {
    bash "$here/tcl_yardstick.sh" /nonexistent 1 2>/dev/null |
        awk '/^tcl global loop:/ { g = $4 } /^tcl if loop:/ { f = $4 }
             END { if (f == "") f = g; if (f != "") printf "%d\n", f / 1000 }'
}

# --- The first window row -----------------------------------------------------

# Microseconds since the epoch, without starting a process.
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }
# Cpu time of every thread of the process so far, in ms.
cpu_ms() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%d\n", t / 1000000 }'
}

# Runs the command on the X display until its first window is shown.
# Prints the cpu ms it used by then, or nothing when no window of it came
# within 20 seconds. The windows shown are heard as they are mapped (xev on
# the root window), so nothing polls beside the program; a window counts
# when its _NET_WM_PID is the program's.
x_first_window() {
    local fifo="$work/xev.fifo" fd xev_pid pid line win seen=0
    rm -f "$fifo"
    mkfifo "$fifo"
    DISPLAY=$x_display stdbuf -oL xev -root -event substructure >"$fifo" 2>/dev/null &
    xev_pid=$!
    exec {fd}<"$fifo"
    sleep 0.3  # xev listening
    DISPLAY=$x_display "$@" >/dev/null 2>&1 &
    pid=$!
    while read -r -t 20 -u "$fd" line; do
        [[ $line == "MapNotify event"* ]] || continue
        read -r -t 5 -u "$fd" line || break
        win=${line##*window }
        win=${win%%,*}
        if [[ $(DISPLAY=$x_display xprop -id "$win" _NET_WM_PID 2>/dev/null) == *" = $pid" ]]; then
            seen=1
            break
        fi
    done
    local cpu
    cpu=$(cpu_ms "$pid")
    kill "$xev_pid" 2>/dev/null || true
    wait "$xev_pid" 2>/dev/null || true
    exec {fd}<&-
    ((seen)) && echo "$cpu"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
# Each build and HexChat have a settings folder of their own, filled by a
# first start that is not counted.
first_build() {
    local dir="$work/x-$1" program=$2
    [[ -d $dir ]] || kest_settings "$dir" ''
    x_first_window env -u QT_QPA_PLATFORM "$program" -r"$dir/"
}
first_kest() { first_build kest "$kest"; }
first_before() { first_build before "$before"; }
first_hexchat() {
    [[ -d $work/x-hexchat ]] || hexchat_settings "$work/x-hexchat"
    x_first_window env HOME="$work/x-hexchat" "${as_user[@]}" hexchat -a -d "$work/x-hexchat"
}
first_clients=()
if want first && [[ -n $x_display ]] && command -v xev >/dev/null && command -v xprop >/dev/null; then
    first_clients=(kest)
    [[ -n $before ]] && first_clients+=(before)
    ((have_hexchat)) && first_clients+=(hexchat)
    for c in "${first_clients[@]}"; do "first_$c" >/dev/null; done
fi

# --- The runs -----------------------------------------------------------------

declare -A samples  # "row client" -> the figures of each run
add() { samples["$1 $2"]+="$3 "; }
# Checks a result line; prints the error and fails when it has one.
result_ok() {
    local e
    e=$(field "$1" error)
    [[ -z $e && -n $1 ]] && return 0
    echo "compare.sh: $2 with $3 channel(s): ${e:-no result} ($(field "$1" joined) joined)" >&2
    return 1
}

for ((r = 0; r < repeats; ++r)); do
    for c in "${clients[@]}"; do
        echo "compare.sh: run $((r + 1)) of $repeats, $c" >&2
        big=
        if want joins || want memory || want nick; then
            extra=()
            want nick && extra=(--nicks "$nicks")
            play "$c" "$channels" "${extra[@]}"
            if result_ok "$res" "$c" "$channels"; then
                big=$(field "$res" rss_kb)
                add joins "$c" "$(awk -v v="$(field "$res" join_cpu_ms)" 'BEGIN { printf "%.2f", v / 1000 }')"
                want nick && add nick "$c" "$(awk -v v="$(field "$res" nick_cpu_ms)" -v n="$nicks" -v w="$channels" \
                    'BEGIN { printf "%.2f", v * 1000 / (n * w) }')"
            fi
        fi
        if want idle || want memory || want receive; then
            extra=()
            want receive && extra=(--lines "$lines")
            play "$c" 1 "${extra[@]}"
            if result_ok "$res" "$c" 1; then
                one=$(field "$res" rss_kb)
                add idle "$c" "$(awk -v v="$one" 'BEGIN { printf "%.1f", v / 1024 }')"
                want receive && add receive "$c" "$(awk -v v="$(field "$res" flood_cpu_ms)" 'BEGIN { printf "%.2f", v / 1000 }')"
                [[ -n $big ]] && add memory "$c" "$(awk -v a="$big" -v b="$one" -v w="$channels" \
                    'BEGIN { printf "%.1f", (a - b) / (w - 1) }')"
            fi
        fi
    done
    if want loop; then
        for c in kest ${before:+before}; do
            program=$kest
            [[ $c == before ]] && program=$before
            v=$(kest_loop "$program")
            [[ -n $v ]] && add loop "$c" "$v"
        done
        command -v tclsh >/dev/null && add loop tcl "$(tcl_loop)"
    fi
    for c in "${first_clients[@]}"; do
        v=$("first_$c")
        [[ -n $v ]] && add first "$c" "$v"
    done
done

# --- The table ----------------------------------------------------------------

median() {
    local v=${samples["$1 $2"]:-}
    [[ -n $v ]] || { echo "-"; return; }
    printf '%s\n' $v | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "-" && b != "-" && b > 0) printf "%.2f", a / b; else print "-" }'; }
columns=(kest before irssi weechat hexchat tcl)
declare -A label=([joins]="opening $channels channel windows (JOIN, 353, 366), cpu s"
    [memory]="memory per extra channel window, KB"
    [idle]="connected with one channel, idle, RSS MB"
    [receive]="receive, cpu s per $lines channel lines"
    [nick]="NICK of a user in all $channels channels, cpu µs per window"
    [loop]="1M loop of while, inc and if, cpu ms (Tcl: its own timer)"
    [first]="first window, cpu ms")

echo "Medians of $repeats interleaved runs on cpus $(taskset -pc $$ | awk '{ print $NF }');" \
    "Kest offscreen, irssi in tmux, WeeChat headless, HexChat under Xvfb."
echo
echo "| measure | Kest | before | irssi | WeeChat | HexChat | Tcl |"
echo "|---|---|---|---|---|---|---|"
for row in joins memory idle receive nick loop first; do
    want "$row" || continue
    line="| ${label[$row]} |"
    for c in "${columns[@]}"; do line+=" $(median "$row" "$c") |"; done
    echo "$line"
done
echo
echo "| measure | Kest ÷ before | Kest ÷ irssi | Kest ÷ WeeChat | Kest ÷ HexChat | Kest ÷ Tcl |"
echo "|---|---|---|---|---|---|"
for row in joins memory idle receive nick loop first; do
    want "$row" || continue
    k=$(median "$row" kest)
    line="| ${label[$row]} |"
    for c in before irssi weechat hexchat tcl; do line+=" $(ratio "$k" "$(median "$row" "$c")") |"; done
    echo "$line"
done
