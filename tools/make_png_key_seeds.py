#!/usr/bin/env python3
# Writes the PNG fuzz seeds of grey and RGB pictures with a transparent
# colour (a tRNS colour key) into fuzz/corpus/PngFuzz/. Run from the
# repository's root: python3 tools/make_png_key_seeds.py
import struct
import zlib

OUT = "fuzz/corpus/PngFuzz/"


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, depth, colour_type, rows, key):
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"tRNS", key) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


SEEDS = {
    # 4 x 2 grey, key 100
    "grey8-key.png": png(4, 2, 8, 0, [bytes([0, 100, 200, 255]), bytes([100, 100, 7, 0])], struct.pack(">H", 100)),
    # 8 x 2 grey of 1 bit, key 1 (white)
    "grey1-key.png": png(8, 2, 1, 0, [bytes([0xA5]), bytes([0x3C])], struct.pack(">H", 1)),
    # 2 x 2 RGB, key green
    "rgb8-key.png": png(2, 2, 8, 2, [bytes([255, 0, 0, 0, 255, 0]), bytes([0, 0, 255, 0, 255, 0])],
                        struct.pack(">HHH", 0, 255, 0)),
    # 2 x 2 RGB of 16 bits, key matching the first pixel only
    "rgb16-key.png": png(2, 2, 16, 2,
                         [struct.pack(">6H", 0xFF01, 2, 3, 0xFF01, 2, 4), struct.pack(">6H", 0, 0, 0xFF00, 10, 20, 30)],
                         struct.pack(">HHH", 0xFF01, 2, 3)),
}

for name, data in SEEDS.items():
    with open(OUT + name, "wb") as out:
        out.write(data)
    print(OUT + name)
