#!/usr/bin/env python3
"""Writes archives of the kinds no Debian tool writes, from the formats' documented header
layouts, each member stored (kept as it is):
  handmade_archives.py arc OUT FILE...   ARC: per member 1Ah, method 2, a 13-byte name, packed
                                         size, DOS date and time, CRC-16, original size; 1Ah 00h
  handmade_archives.py lha OUT FILE...   LHA: level-0 headers of method -lh0-, then a 00h byte
  handmade_archives.py rar OUT FILE...   RAR 1.5 to 4: the marker, the archive header, a file
                                         header of method 30h (store) per member, the end header
A FILE given as NAME=PATH is stored under NAME. The DOS date and time are the file's modification
time in local time, as the DOS tools kept them."""
import os
import struct
import sys
import time
import zlib


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def dos_stamp(path):
    t = time.localtime(os.stat(path).st_mtime)
    date = (t.tm_year - 1980) << 9 | t.tm_mon << 5 | t.tm_mday
    clock = t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2
    return date, clock


def members(words):
    for word in words:
        name, _, path = word.partition("=") if "=" in word else (os.path.basename(word), "", word)
        with open(path, "rb") as f:
            yield name.encode("latin-1"), f.read(), dos_stamp(path)


def arc(words):
    out = b""
    for name, data, (date, clock) in members(words):
        out += b"\x1a\x02" + name[:12].ljust(13, b"\0")
        out += struct.pack("<IHHHI", len(data), date, clock, crc16(data), len(data)) + data
    return out + b"\x1a\x00"


def lha(words):
    out = b""
    for name, data, (date, clock) in members(words):
        body = b"-lh0-" + struct.pack("<IIHHBB", len(data), len(data), clock, date, 0x20, 0)
        body += bytes([len(name)]) + name + struct.pack("<H", crc16(data))
        out += bytes([len(body), sum(body) & 0xFF]) + body + data
    return out + b"\0"


def rar_block(kind, flags, body):
    # Each header opens with the low 16 bits of the CRC-32 of the rest of it.
    rest = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(rest) & 0xFFFF) + rest


def rar(words):
    out = b"Rar!\x1a\x07\x00" + rar_block(0x73, 0, b"\0" * 6)
    for name, data, (date, clock) in members(words):
        # Packed and unpacked sizes, host (MS-DOS), CRC-32, DOS time and date, version 2.0,
        # method "store", the name's length, DOS attributes; LONG_BLOCK: data follows.
        body = struct.pack("<IIBIHHBBHI", len(data), len(data), 0, zlib.crc32(data), clock, date, 20, 0x30,
                           len(name), 0x20) + name
        out += rar_block(0x74, 0x8000, body) + data
    return out + rar_block(0x7B, 0x4000, b"")


if __name__ == "__main__":
    kind, target, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(target, "wb") as f:
        f.write({"arc": arc, "lha": lha, "rar": rar}[kind](files))
