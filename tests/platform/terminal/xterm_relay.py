#!/usr/bin/env python3
"""Runs a program in a pseudo-terminal of 80 x 25 inside the terminal this runs in (xterm), relaying
the bytes both ways, and types KEYS one by one (the first screen, then each key), each time waiting
until the program has drawn and gone quiet; after each screen it asks the terminal to print it
(MC, CSI i, to xterm's printer command) and waits until PRINTED holds one more screen (25 lines).
The terminal's answers go to ANSWERS, the program's bytes to BYTES.

Usage: xterm_relay.py PRINTED ANSWERS BYTES KEYS PROGRAM [ARGUMENT...]
KEYS: names separated by commas (F1, F6, F9, F10, Space), the first one empty."""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time
import tty

NAMES = {"F1": b"\x1bOP", "F6": b"\x1b[17~", "F9": b"\x1b[20~", "F10": b"\x1b[21~", "Space": b" "}
QUIET = 0.2
printed, answers_path, bytes_path, keys = sys.argv[1:5]
answers, sent = open(answers_path, "wb"), open(bytes_path, "wb")
tty.setraw(0)
pid, fd = pty.fork()
if pid == 0:
    os.execvp(sys.argv[5], sys.argv[5:])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))


received = 0


def pump(until, quiet=QUIET, limit=5.0):
    """Relays until `until()` holds and nothing came for `quiet` seconds, or `limit` passes."""
    global received
    start = last = time.time()
    while time.time() - start < limit:
        ready, _, _ = select.select([0, fd], [], [], 0.02)
        if fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                return
            received += len(data)
            sent.write(data)
            os.write(1, data)
            last = time.time()
        if 0 in ready:
            data = os.read(0, 1024)
            answers.write(data)
            os.write(fd, data)
            last = time.time()
        if until() and time.time() - last >= quiet:
            return


def lines():
    try:
        with open(printed, "rb") as f:
            return f.read().count(b"\n")
    except FileNotFoundError:
        return 0


for name in keys.split(","):
    if name:
        os.write(fd, NAMES[name])
    before = received
    pump(lambda: received > before)
    want = lines() + 25
    os.write(1, b"\x1b[i")
    pump(lambda: lines() >= want, quiet=0)
os.write(fd, NAMES["F10"])
pump(lambda: False, limit=1.0)
