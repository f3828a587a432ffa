#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Forged readings from outside: the reference server answers on
127.0.0.1:25002, a stamp (offscreen, printing its tooltip) and a bar ask it,
and a raw socket sweeps every client port (1024..65535) with readings of
+99.9 forged as coming from the server's address and port, SWEEPS times
(default 10), back to back, between polls and during them. Counts what was
taken: tooltip lines and bar lines with 99.9, and the reading cache.

Run it as root inside a private network namespace (it sends only to
127.0.0.1):

    unshare -n sh -c 'ip link set lo up; bench/wire/forged-sweep.py build [SWEEPS]'
"""
import os, socket, struct, subprocess, sys, tempfile, time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
sweeps = int(sys.argv[2]) if len(sys.argv) > 2 else 10
program = os.path.join(build, "program", "calorvane")
server = os.path.join(build, "program", "calorvane-server")
SERVER = ("127.0.0.1", 25002)


def packet(dport, payload):
    udp_len = 8 + len(payload)
    udp = struct.pack("!HHHH", SERVER[1], dport, udp_len, 0) + payload  # checksum 0: none
    total = 20 + udp_len
    src = socket.inet_aton(SERVER[0])
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, total, 0, 0, 64, socket.IPPROTO_UDP, 0, src, src)
    return ip + udp


def sweep(raw):
    payload = time.strftime("%d.%m.%Y %H:%M:%S 99.9").encode()
    for port in range(1024, 65536):
        try:
            raw.sendto(packet(port, payload), (SERVER[0], 0))
        except OSError:
            pass


def main():
    home = tempfile.mkdtemp(prefix="cv-sweep-")
    env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="offscreen",
               CALORVANE_ENDPOINTS="127.0.0.1", CALORVANE_PRINT_TOOLTIP="1", LC_ALL="C.UTF-8")
    os.chmod(home, 0o700)
    srv_out = open(os.path.join(home, "server.out"), "w+")
    srv = subprocess.Popen([server, "--bind", SERVER[0], "--port", str(SERVER[1]), "--temp", "5", "--verbose"],
                           stdout=srv_out, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    stamp_out = open(os.path.join(home, "stamp.out"), "w+")
    bar_out = open(os.path.join(home, "bar.out"), "w+")
    stamp = subprocess.Popen([program], env=env, stdout=stamp_out, stderr=subprocess.DEVNULL)
    bar = subprocess.Popen([program, "--bar", "json"], env=env, stdout=bar_out, stderr=subprocess.DEVNULL)
    time.sleep(2)  # the first readings
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    raw.setsockopt(socket.IPPROTO_IP, socket.IP_HDRINCL, 1)
    t0 = time.time()
    for n in range(sweeps):
        t = time.time()
        sweep(raw)
        print("sweep %d: %d ports in %.2f s" % (n + 1, 65536 - 1024, time.time() - t), flush=True)
        time.sleep(2)  # ten sweeps span more than one poll period (20 s)
    spent = time.time() - t0
    time.sleep(2)
    for p in (stamp, bar):
        p.terminate()
        p.wait()
    srv.terminate()
    srv.wait()
    stamp_out.seek(0)
    bar_out.seek(0)
    tips = stamp_out.read().splitlines()
    bars = bar_out.read().splitlines()
    cache = open(os.path.join(home, "Calorvane", "registry.store"), errors="replace").read()
    forged_tips = sum("99.9" in l for l in tips)
    forged_bars = sum("99.9" in l for l in bars)
    srv_out.seek(0)
    answered = sum(" temperature \"" in l for l in srv_out.read().splitlines())
    print("%d sweeps in %.1f s; the server answered %d polls; shown: %d tooltip lines, %d bar lines, "
          "all +5.0: %s" % (sweeps, spent, answered, len(tips), len(bars),
                            all("99.9" not in l for l in tips + bars)))
    print("forged readings taken: stamp %d, bar %d, cache %s" %
          (forged_tips, forged_bars, "99,9" if "99,9" in cache else "not forged"))
    return 1 if forged_tips or forged_bars or "99,9" in cache else 0


sys.exit(main())
