"""Reading the unit's screenshots: enough of PNG for `hu shot`'s pictures
(8-bit RGB or RGBA, not interlaced), so that the walk can compare a part
of the screen without the clock that ticks in its corner."""

import hashlib
import struct
import zlib


def read_png(path):
    """(width, height, channels, rows): rows a list of bytes, one a line."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    pos, idat, width = 8, [], None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("%s: a PNG form the walk does not read" % path)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    if width is None:
        raise ValueError("%s: no header" % path)
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        base = y * (stride + 1)
        kind, line = raw[base], bytearray(raw[base + 1:base + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


def region_digest(path, top, bottom):
    """A digest of the screen's lines top..bottom-1."""
    width, height, channels, rows = read_png(path)
    h = hashlib.sha1()
    for y in range(max(0, top), min(height, bottom)):
        h.update(rows[y])
    return h.hexdigest()


def rect_digest(path, left, top, right, bottom):
    """A digest of the screen's rectangle (left, top)-(right, bottom)."""
    width, height, channels, rows = read_png(path)
    h = hashlib.sha1()
    for y in range(max(0, top), min(height, bottom)):
        h.update(rows[y][max(0, left) * channels:min(width, right) * channels])
    return h.hexdigest()
