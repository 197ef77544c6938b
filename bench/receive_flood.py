#!/usr/bin/env python3
"""The whole program under a channel flood: a socket server on 127.0.0.1 takes
the connection of a real `kest` (offscreen, a settings folder of its own),
registers it, joins it to a channel of a few hundred nicks and plays it
500,000 PRIVMSG lines from them, then a PING; when the PONG comes back every
line has been handled. The figure is the program's processor time (utime +
stime of all its threads, from /proc) from the first line of the flood to the
PONG, so the start-up and the join are not in it.

Usage: bench/receive_flood.py [--before path/to/kest] [--repeats N]
                              [--lines N] [--nicks N] [--perf file] [path/to/kest]

With --before, the two programs run in turn (before, after, before, ...) and
the medians of each are printed side by side. Pin it to a core with taskset:
the program inherits it; the flood is made before the program starts, so the
server's own work during the flood is only the socket writes.
"""
import argparse
import os
import random
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CHANNEL = "#flood"
NICK = "kest"


def make_flood(lines, nicks):
    rng = random.Random(1)
    members = ["nick%d" % i for i in range(nicks)]
    out = []
    for i in range(lines):
        n = members[rng.randrange(nicks)]
        out.append(":%s!u%s@host-%s.bench PRIVMSG %s :line %d of the flood, with a few more "
                   "words to make it an ordinary length for chat\r\n" % (n, n, n, CHANNEL, i))
    return "".join(out).encode(), members


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    tick = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / tick  # utime, stime


def read_until(sock, buf, token, timeout):
    end = time.monotonic() + timeout
    while token not in buf:
        left = end - time.monotonic()
        if left <= 0 or not select.select([sock], [], [], left)[0]:
            raise RuntimeError("no %r from the program" % token)
        data = sock.recv(65536)
        if not data:
            raise RuntimeError("the program closed the link")
        buf += data
    return buf


def run_once(kest, flood, members, timeout, perf=None):
    work = tempfile.mkdtemp(prefix="kest-flood.")
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    # Connect at start; neither the options dialog nor the channels folder
    # opens, so the flood meets the channel window alone.
    settings = os.path.join(work, "settings")
    os.makedirs(settings)
    with open(os.path.join(settings, "kest.ini"), "w") as f:
        f.write("[about]\nshow=no\n\n[kest]\nuser=Kest Flood\nemail=flood@example.org\n"
                "nick=%s\nanick=%s_\nhost=FloodSERVER:127.0.0.1:%dGROUP:Bench\n\n[options]\nn0=1\nn2=0,0\nn4=%s0\n"
                % (NICK, NICK, port, "," * 36))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=work)
    proc = subprocess.Popen([kest, "-r", settings + "/"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not select.select([listener], [], [], timeout)[0]:
            raise RuntimeError("the program did not connect")
        peer, _ = listener.accept()
        buf = read_until(peer, b"", b"USER ", timeout)
        me = NICK
        head = [":irc.bench 001 %s :Welcome to the bench network" % me,
                ":irc.bench 005 %s PREFIX=(ov)@+ CHANTYPES=#& NETWORK=Bench :are supported" % me,
                ":irc.bench 376 %s :End of MOTD" % me,
                ":%s!me@client.bench JOIN %s" % (me, CHANNEL)]
        names = ["@" + me] + members
        for i in range(0, len(names), 40):
            head.append(":irc.bench 353 %s = %s :%s" % (me, CHANNEL, " ".join(names[i:i + 40])))
        head.append(":irc.bench 366 %s %s :End of NAMES" % (me, CHANNEL))
        head.append("PING :joined")
        peer.sendall(("\r\n".join(head) + "\r\n").encode())
        buf = read_until(peer, buf, b"PONG", timeout)
        time.sleep(1.0)  # the window settles and paints
        buf = b""
        recorder = None
        if perf:
            recorder = subprocess.Popen(["perf", "record", "--call-graph", os.environ.get("KEST_FLOOD_CALLGRAPH", "fp"), "-F", "1000", "-o", perf, "-p", str(proc.pid)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
        before = cpu_seconds(proc.pid)
        start = time.monotonic()
        view = memoryview(flood)
        sent = 0
        peer.setblocking(False)
        while sent < len(view):
            # Take what the program says, so that its writes never block it.
            r, w, _ = select.select([peer], [peer], [], timeout)
            if not r and not w:
                raise RuntimeError("the flood stalled")
            if r:
                peer.recv(65536)
            if w:
                try:
                    sent += peer.send(view[sent:sent + 262144])
                except BlockingIOError:
                    pass
        peer.setblocking(True)
        peer.sendall(b"PING :flooded\r\n")
        read_until(peer, buf, b"flooded", timeout)
        wall = time.monotonic() - start
        used = cpu_seconds(proc.pid) - before
        if recorder:
            recorder.send_signal(2)
            recorder.wait()
        rss = 0
        with open("/proc/%d/status" % proc.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    rss = int(line.split()[1])
        peer.close()
        return used, wall, rss
    finally:
        proc.kill()
        proc.wait()
        listener.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kest", nargs="?", default=os.path.join(HERE, "..", "build", "kest"))
    ap.add_argument("--before")
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--lines", type=int, default=500000)
    ap.add_argument("--nicks", type=int, default=300)
    ap.add_argument("--timeout", type=float, default=300)
    ap.add_argument("--perf", help="record the flood with perf into this file (one run)")
    a = ap.parse_args()
    flood, members = make_flood(a.lines, a.nicks)
    runs = [("before", a.before)] if a.before else []
    runs.append(("after" if a.before else "kest", a.kest))
    results = {name: [] for name, _ in runs}
    for i in range(a.repeats):
        for name, path in runs:
            used, wall, hwm = run_once(path, flood, members, a.timeout, a.perf)
            results[name].append((used, wall, hwm))
            print("%-6s run %d: cpu %.2f s, wall %.2f s, peak RSS %d kB" % (name, i + 1, used, wall, hwm),
                  flush=True)
    for name, _ in runs:
        r = results[name]
        print("%-6s median of %d: cpu %.2f s, wall %.2f s per %d lines (%d nicks), peak RSS %d kB"
              % (name, len(r), statistics.median(x[0] for x in r), statistics.median(x[1] for x in r),
                 a.lines, a.nicks, statistics.median(x[2] for x in r)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
