#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A hundred random endpoint texts, half from CALORVANE_ENDPOINTS and half from
the stored setting "Endpoints", each given to one run of `calorvane --bar text`
under strace: a run that looks a name up reads /etc/hosts or opens a socket to
a name server (port 53). Only a text that is a sound list naming a host name
may do so. Run it as root inside a private network namespace, so that no query
can leave the machine:

    unshare -n sh -c 'ip link set lo up; bench/wire/endpoint-lookups.py build'

Needs strace. Prints one line per run that breaks the rule and the totals.
"""
import os, random, re, subprocess, sys, tempfile, zlib

# The texts name hosts and addresses off this machine, and the program is run
# for real (no loopback guard): it runs only in a network namespace whose one
# interface is loopback, so that nothing it sends can leave.
def interfaces():
    with open("/proc/net/dev") as f:  # this process's own network namespace
        return sorted(line.split(":")[0].strip() for line in f if ":" in line)
if interfaces() != ["lo"]:
    sys.exit("endpoint-lookups: run it in a network namespace with only lo: "
             "unshare -n sh -c 'ip link set lo up; bench/wire/endpoint-lookups.py build'")

build = sys.argv[1] if len(sys.argv) > 1 else "build"
program = os.path.join(build, "program", "calorvane")
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 2026)

LABEL = re.compile(r"^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$")


def is_ipv4(h):
    parts = h.split(".")
    return len(parts) == 4 and all(p.isdigit() and len(p) <= 3 and int(p) <= 255 for p in parts)


def is_name(h):
    h = h[:-1] if h.endswith(".") else h
    if not h or len(h) > 253:
        return False
    labels = h.split(".")
    return all(LABEL.match(l) for l in labels) and not labels[-1].isdigit()


def item_ok(i):
    host, sep, port = i.partition(":")
    if sep and not (port.isdigit() and len(port) <= 5 and 1 <= int(port) <= 65535 and port.isascii()):
        return False
    return is_ipv4(host) or is_name(host)


def sound(text):
    items = [i for i in re.split(r"[,; \t\r\n]+", text) if i]
    return bool(items) and len(items) <= 4 and all(item_ok(i) for i in items), items


def needs_lookup(items):
    # Names other than localhost go to the resolver; the first two items are
    # asked within the run (one every 2 s).
    for i in items[:1]:
        host = i.partition(":")[0]
        if not is_ipv4(host) and host.lower().rstrip(".") != "localhost":
            return True
    return False


def random_text():
    pieces = ["127.0.0.1", "10.0.0.7", "sensor.home", "pi-4", "localhost", "example.org.", "a..b", "bad_name!",
              "256.1.1.1", "1.2.3", "[::1]", "::1", "a:b:c", "host:0", "host:65535", "host:65536", "127.0.0.1:25602",
              "-x.org", "x-.org", "под.домом", "h:+1", "h:", ":80", "%s.test" % ("a" * 64), "1.2.3.4.5", "x$(id)",
              "x;rm -rf", "x\x1b[2J", "ok.example:8080"]
    good = ["127.0.0.1", "10.0.0.7", "sensor.home", "pi-4", "localhost", "example.org.", "host:65535",
            "127.0.0.1:25602", "ok.example:8080", "localhost:1"]
    kind = rng.random()
    if kind < 0.15:  # random bytes
        return "".join(chr(rng.randrange(33, 127)) for _ in range(rng.randrange(1, 30)))
    n = rng.choice([1, 1, 2, 3, 4, 5])
    choices = good if kind < 0.55 else pieces
    return rng.choice([",", ", ", ";", " "]).join(rng.choice(choices) for _ in range(n))


def escape(field):
    out = []
    for ch in field.encode():
        c = chr(ch)
        if c == "\\":
            out.append("\\\\")
        elif c == "\t":
            out.append("\\t")
        elif c == "\n":
            out.append("\\n")
        elif c == "\r":
            out.append("\\r")
        elif ch < 0x20 or ch == 0x7F:
            out.append("\\x%02x" % ch)
        else:
            out.append(c)
    return "".join(out)


def store_setting(home, text):
    os.makedirs(os.path.join(home, "Calorvane"), exist_ok=True)
    body = "\t".join(escape(f) for f in ["Calorvane", "Options", "Endpoints", text])
    line = body + "\t%08x" % (zlib.crc32(body.encode()) & 0xFFFFFFFF)
    with open(os.path.join(home, "Calorvane", "settings.store"), "w") as f:
        f.write("# Calorvane settings 1\n" + line + "\n")


def run(text, via):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="offscreen")
        env.pop("CALORVANE_ENDPOINTS", None)
        if via == "env":
            env["CALORVANE_ENDPOINTS"] = text
        else:
            store_setting(home, text)
        trace = os.path.join(home, "trace")
        p = subprocess.run(["timeout", "-s", "TERM", "1.5", "strace", "-f", "-qq", "-o", trace, "-e",
                            "trace=openat,connect,sendto", program, "--bar", "text"],
                           env=env, capture_output=True, text=True, errors="replace")
        t = open(trace, errors="replace").read()
        hosts = "/etc/hosts" in t
        dns = bool(re.search(r"sin_port=htons\(53\)", t))
        return hosts or dns, p.stderr


def main():
    bad = 0
    refused = looked = refused_quiet = 0
    for n in range(100):
        via = "env" if n % 2 == 0 else "setting"
        text = random_text()
        ok, items = sound(text)
        lookup, err = run(text, via)
        said = "is not used" in err
        if not ok:
            refused += 1
            refused_quiet += not lookup
        looked += lookup
        wrong = (lookup and not (ok and needs_lookup(items))) or (not ok and not said) or (ok and said)
        if wrong:
            bad += 1
            print("WRONG %-7s %-40r sound=%s lookup=%s stderr=%r" % (via, text, ok, lookup, err.strip()))
    print("runs 100, refused texts %d (looked up: %d), runs that looked a name up %d, wrong %d"
          % (refused, refused - refused_quiet, looked, bad))
    return 1 if bad else 0


sys.exit(main())
