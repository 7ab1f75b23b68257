#!/usr/bin/env python3
"""Reads a PNG with python's zlib as an independent reader and compares its pixels with a raw
RGBA file. Usage: read_png.py IMAGE.png IMAGE.rgba. Prints "same" and exits 0 when they agree."""
import struct
import sys
import zlib


def main(png_path, raw_path):
    data = open(png_path, "rb").read()
    raw = open(raw_path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return "no PNG signature"
    pos, chunks = 8, []
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            return "bad CRC in " + kind.decode()
        chunks.append((kind, body))
        pos += 12 + length
    if [k for k, _ in chunks] != [b"IHDR", b"IDAT", b"IEND"]:
        return "chunks: %r" % [k for k, _ in chunks]
    width, height, depth, colour, comp, filt, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if (depth, colour, comp, filt, interlace) != (8, 6, 0, 0, 0):
        return "not 8-bit RGBA"
    filtered = zlib.decompress(chunks[1][1])  # checks the Adler-32 too
    row = width * 4
    if len(filtered) != height * (row + 1):
        return "filtered length %d" % len(filtered)
    pixels = bytearray()
    for y in range(height):
        line = filtered[y * (row + 1):(y + 1) * (row + 1)]
        if line[0] != 0:
            return "row %d has filter %d" % (y, line[0])
        pixels += line[1:]
    if bytes(pixels) != raw:
        return "pixels differ"
    return None


if __name__ == "__main__":
    error = main(sys.argv[1], sys.argv[2])
    print(error or "same")
    sys.exit(1 if error else 0)
