#!/usr/bin/env python3
"""A scripted IRC server on 127.0.0.1 for bench/compare.sh.

Accepts one client, answers its registration (001 to 005 and the message of
the day), then plays the scenario and prints what the client's processor
spent on each part as one line of key=value pairs on standard output:

  joins   The client joins the channels #b1 to #bN by itself (each client
          has its own way). Each JOIN it sends is answered with the JOIN,
          353 (the client and "mover") and 366. Measured from the first JOIN
          it sends to its PONG for a PING sent once the last channel is in.
          The client's resident memory is then read after --idle seconds.
  nicks   (--nicks K) "mover", who is in every channel, changes nick K
          times.
  flood   (--lines L) L PRIVMSG lines to #b1, as fast as the socket takes
          them.

Each measure ends when the client answers a PING sent after the last line,
and once its processor time has stopped growing (painting and other work a
client leaves for later counts). The client is found by its socket (the
process that holds the other end of the link); its processor time is
utime + stime of /proc/<pid>/stat.

The port is written to --port-file once the server listens. A client that
joins fewer channels than asked, or never comes, gives "error=..." in the
result and exit code 1.
"""
import argparse
import os
import select
import socket
import sys
import time

SERVER = "bench.local"
MAX_LINE = 16384  # a longer line from the client is cut
TICK = os.sysconf("SC_CLK_TCK")


def client_pid(peer_port):
    """The process holding the socket whose local port is peer_port."""
    inode = None
    with open("/proc/net/tcp") as f:
        next(f)
        for row in f:
            fields = row.split()
            local = fields[1]
            if int(local.split(":")[1], 16) == peer_port and fields[3] == "01":
                inode = fields[9]
                break
    if not inode or inode == "0":
        return None
    target = "socket:[%s]" % inode
    holders = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        fd_dir = "/proc/%s/fd" % name
        try:
            if any(os.readlink(os.path.join(fd_dir, fd)) == target for fd in os.listdir(fd_dir)):
                holders.append(int(name))
        except OSError:
            continue
    # A helper the client forked to connect may still hold it too.
    return min(holders) if holders else None


def cpu_ms(pid):
    """utime + stime of the process (every thread, living or ended), ms."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 // TICK


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for row in f:
            if row.startswith("VmRSS:"):
                return int(row.split()[1])
    return 0


def cpu_when_quiet(pid, limit=30.0):
    """The processor time once it no longer grows over a quarter second."""
    last = cpu_ms(pid)
    end = time.monotonic() + limit
    while time.monotonic() < end:
        time.sleep(0.25)
        now = cpu_ms(pid)
        if now == last:
            break
        last = now
    return last


class Link:
    """The accepted client: lines in, bytes out, never blocking on one side
    while the other is full."""

    def __init__(self, sock):
        self.sock = sock
        self.sock.setblocking(False)
        self.inbuf = b""
        self.outbuf = bytearray()
        self.closed = False
        self.nick = "*"
        self.handler = None  # called with each line the client sends

    def send(self, text):
        self.outbuf += text.encode() if isinstance(text, str) else text

    def reply(self, numeric, rest):
        self.send(":%s %s %s %s\r\n" % (SERVER, numeric, self.nick, rest))

    def pump(self, timeout):
        """Moves bytes both ways for at most `timeout` seconds or until
        something arrives; False once the client has gone."""
        if self.closed:
            return False
        writers = [self.sock] if self.outbuf else []
        r, w, _ = select.select([self.sock], writers, [], timeout)
        if w:
            try:
                sent = self.sock.send(self.outbuf[:1 << 20])
                del self.outbuf[:sent]
            except BlockingIOError:
                pass
            except OSError:
                self.closed = True
        if r:
            try:
                data = self.sock.recv(1 << 16)
            except BlockingIOError:
                data = None
            except OSError:
                data = b""
            if data == b"":
                self.closed = True
            elif data:
                self.inbuf += data
                while b"\n" in self.inbuf:
                    line, self.inbuf = self.inbuf.split(b"\n", 1)
                    self.handler(line[:MAX_LINE].rstrip(b"\r").decode("utf-8", "replace"))
                if len(self.inbuf) > MAX_LINE:
                    self.inbuf = b""
        return not self.closed

    def run_until(self, done, limit):
        """Pumps until done() holds (True) or the time is up (False)."""
        end = time.monotonic() + limit
        while not done():
            left = end - time.monotonic()
            if left <= 0 or not self.pump(min(left, 0.5)):
                return done()
        return True

    def flush(self, limit):
        return self.run_until(lambda: not self.outbuf, limit)


def words_of(line):
    """Command word and parameters of a client line (no prefix expected)."""
    if line.startswith(":"):
        line = line.split(" ", 1)[1] if " " in line else ""
    if " :" in line:
        head, trailing = line.split(" :", 1)
        words = head.split()
        words.append(trailing)
    else:
        words = line.split()
    if not words:
        return "", []
    return words[0].upper(), words[1:]


class Scenario:
    def __init__(self, link, channels):
        self.link = link
        self.wanted = {"#b%d" % i for i in range(1, channels + 1)}
        self.joined = set()
        self.first_join = None  # (wall, cpu) at the first JOIN
        self.pid = None
        self.nick_seen = False
        self.user_seen = False
        self.cap_open = False
        self.pongs = set()
        self.trace = None  # a file that gets every line the client sends
        link.handler = self.on_line

    def on_line(self, line):
        link = self.link
        if self.trace:
            self.trace.write(line + "\n")
        cmd, args = words_of(line)
        if cmd == "CAP":
            sub = args[0].upper() if args else ""
            if sub == "LS":
                self.cap_open = True
                link.send(":%s CAP * LS :\r\n" % SERVER)
            elif sub == "REQ":
                link.send(":%s CAP * NAK :%s\r\n" % (SERVER, args[-1] if len(args) > 1 else ""))
            elif sub == "END":
                self.cap_open = False
        elif cmd == "NICK" and args:
            if self.nick_seen and link.nick != args[0]:
                link.send(":%s!bench@127.0.0.1 NICK :%s\r\n" % (link.nick, args[0]))
            link.nick = args[0]
            self.nick_seen = True
        elif cmd == "USER":
            self.user_seen = True
        elif cmd == "PING":
            link.send(":%s PONG %s :%s\r\n" % (SERVER, SERVER, args[-1] if args else ""))
        elif cmd == "PONG":
            self.pongs.update(args)
        elif cmd == "JOIN" and args:
            if self.first_join is None and self.pid:
                self.first_join = (time.monotonic(), cpu_ms(self.pid))
            for chan in args[0].split(","):
                key = chan.lower()
                if key in self.wanted and key not in self.joined:
                    self.joined.add(key)
                    link.send(":%s!bench@127.0.0.1 JOIN :%s\r\n" % (link.nick, chan))
                    link.reply("353", "= %s :%s mover" % (chan, link.nick))
                    link.reply("366", "%s :End of /NAMES list." % chan)
        elif cmd == "MODE" and args:
            if not args[0].startswith("#"):
                link.reply("221", "+i")
            elif len(args) == 1:
                link.reply("324", "%s +nt" % args[0])
            elif "b" in args[1]:
                link.reply("368", "%s :End of Channel Ban List" % args[0])
        elif cmd == "WHO" and args:
            link.reply("315", "%s :End of /WHO list." % args[0])
        elif cmd == "USERHOST":
            link.reply("302", ":")
        elif cmd == "ISON":
            link.reply("303", ":")

    def welcome(self):
        link = self.link
        link.reply("001", ":Welcome to the bench network %s" % link.nick)
        link.reply("002", ":Your host is %s" % SERVER)
        link.reply("003", ":This server was created today")
        link.reply("004", "%s bench-1 iow ntklmbov" % SERVER)
        link.reply("005", "CHANTYPES=# PREFIX=(ov)@+ CHANMODES=b,k,l,mnt NICKLEN=30 "
                          "CHANNELLEN=50 NETWORK=Bench CASEMAPPING=ascii :are supported by this server")
        link.reply("375", ":- %s Message of the day -" % SERVER)
        link.reply("372", ":- a scripted server")
        link.reply("376", ":End of /MOTD command.")

    def sync(self, token, limit):
        """PING with a token; True once the client's PONG for it came."""
        self.link.send("PING :%s\r\n" % token)
        return self.link.run_until(lambda: token in self.pongs, limit)


def measure(link, scen, pid, payload, token, limit):
    """Processor ms and wall ms the client spends on the payload."""
    cpu0 = cpu_when_quiet(pid)
    t0 = time.monotonic()
    link.send(payload)
    if not scen.sync(token, limit):
        return None
    wall = time.monotonic() - t0
    return cpu_when_quiet(pid) - cpu0, int(wall * 1000)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--channels", type=int, default=1)
    ap.add_argument("--nicks", type=int, default=0)
    ap.add_argument("--lines", type=int, default=0)
    ap.add_argument("--idle", type=float, default=2.0, help="seconds before the memory is read")
    ap.add_argument("--timeout", type=float, default=300.0, help="seconds each step may take")
    ap.add_argument("--trace", help="file that gets every line the client sends")
    ap.add_argument("--quiet", type=float, default=15.0,
                    help="seconds without a new JOIN after which the joins end")
    opt = ap.parse_args()
    if opt.channels < 1:
        ap.error("--channels must be 1 or more")

    out = {}

    def finish(error=None):
        if error:
            out["error"] = error
        print(" ".join("%s=%s" % kv for kv in out.items()), flush=True)
        sys.exit(1 if error else 0)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    tmp = opt.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % listener.getsockname()[1])
    os.rename(tmp, opt.port_file)

    listener.settimeout(opt.timeout)
    try:
        sock, peer = listener.accept()
    except socket.timeout:
        finish("no-client")
    listener.close()
    link = Link(sock)
    scen = Scenario(link, opt.channels)
    if opt.trace:
        scen.trace = open(opt.trace, "w", buffering=1)

    # Registration; a client that opened capability talk is welcomed once
    # it closes it (or after two seconds). The client is looked up once it
    # talks: some connect from a forked helper that hands the socket over.
    if not link.run_until(lambda: scen.nick_seen and scen.user_seen, 30):
        finish("no-registration")
    scen.pid = pid = client_pid(peer[1])
    if not pid:
        finish("no-client-process")
    out["pid"] = pid
    link.run_until(lambda: not scen.cap_open, 2)
    scen.welcome()

    # The joins: each new JOIN restarts the quiet wait.
    last = -1
    while len(scen.joined) < len(scen.wanted):
        if len(scen.joined) != last:
            last = len(scen.joined)
            deadline = time.monotonic() + opt.quiet
        if not link.pump(0.2):
            finish("client-gone")
        if time.monotonic() > deadline:
            break
    out["joined"] = len(scen.joined)
    if len(scen.joined) < len(scen.wanted):
        finish("joined-%d-of-%d" % (len(scen.joined), len(scen.wanted)))
    if not scen.sync("bench-joined", opt.timeout):
        finish("no-pong-after-joins")
    out["join_wall_ms"] = int((time.monotonic() - scen.first_join[0]) * 1000)
    out["join_cpu_ms"] = cpu_when_quiet(pid) - scen.first_join[1]

    link.run_until(lambda: False, opt.idle)
    out["rss_kb"] = rss_kb(pid)

    if opt.nicks > 0:
        names = ("mover", "mover_")
        payload = "".join(":%s!m@bench.local NICK :%s\r\n" % (names[i % 2], names[(i + 1) % 2])
                          for i in range(opt.nicks))
        got = measure(link, scen, pid, payload.encode(), "bench-nicks", opt.timeout)
        if got is None:
            finish("no-pong-after-nicks")
        out["nick_cpu_ms"], out["nick_wall_ms"] = got

    if opt.lines > 0:
        payload = b"".join(b":mover!m@bench.local PRIVMSG #b1 :line %d of the flood, a few words "
                           b"of text to print and paint\r\n" % i for i in range(opt.lines))
        got = measure(link, scen, pid, payload, "bench-flood", opt.timeout)
        if got is None:
            finish("no-pong-after-flood")
        out["flood_cpu_ms"], out["flood_wall_ms"] = got

    finish()


if __name__ == "__main__":
    main()
