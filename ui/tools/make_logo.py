#!/usr/bin/env python3
"""Draws the Corvelle mark (800x800 PNG): a C-shaped ring around a play
triangle on a blue-to-cyan rounded tile. Pure standard library, so the mark can
be redrawn on any machine: python3 make_logo.py logo.png"""
import math
import struct
import sys
import zlib

SIZE = 800
BLUE = (0x5B, 0x92, 0xFF)
CYAN = (0x00, 0xD6, 0xFF)
INK = (0x07, 0x10, 0x22)
WHITE = (0xF4, 0xF7, 0xFF)


def rounded_box(px, py, half, radius):
    qx = abs(px) - half + radius
    qy = abs(py) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def ring_arc(px, py, radius, thickness, gap_half_angle):
    # the opening faces right, like a C
    angle = math.atan2(py, px)
    if abs(angle) < gap_half_angle:
        # distance to the nearer rounded end cap
        best = 1e9
        for sign in (1, -1):
            ex = radius * math.cos(sign * gap_half_angle)
            ey = radius * math.sin(sign * gap_half_angle)
            best = min(best, math.hypot(px - ex, py - ey) - thickness / 2)
        return best
    return abs(math.hypot(px, py) - radius) - thickness / 2


def triangle(px, py, pts):
    # signed distance to a convex triangle (negative inside)
    inside = True
    edge_dist = 1e9
    for i in range(3):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % 3]
        ex, ey = bx - ax, by - ay
        wx, wy = px - ax, py - ay
        t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        edge_dist = min(edge_dist, math.hypot(wx - ex * t, wy - ey * t))
        cross = ex * wy - ey * wx
        if cross < 0:
            inside = False
    return -edge_dist if inside else edge_dist


def cover(distance):
    return max(0.0, min(1.0, 0.5 - distance))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def main(path):
    c = SIZE / 2
    tri = [(-62, -100), (112, 0), (-62, 100)]
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            px, py = x + 0.5 - c, y + 0.5 - c
            tile = cover(rounded_box(px, py, 380, 170))
            t = max(0.0, min(1.0, (x + y) / (2 * SIZE)))
            colour = mix(BLUE, CYAN, t)
            ring = cover(ring_arc(px, py, 255, 78, math.radians(38)))
            colour = mix(colour, INK, ring * 0.92)
            play = cover(triangle(px, py, tri) - 16)
            colour = mix(colour, WHITE, play)
            row += bytes(int(round(v)) for v in colour) + bytes([int(round(tile * 255))])
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "logo.png")
