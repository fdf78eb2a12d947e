"""Small anti-aliased drawing kit for the theme generator: an RGB canvas,
shapes given as signed distance functions (negative inside, in pixels), and
writers for 24-bit BMP and RGBA PNG files. Pure Python, so the build needs
nothing beyond python3."""

import math
import struct
import zlib

KEY = (255, 0, 255)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    """Colour a moved towards b by t (0..1)."""
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def shade(c, f):
    """Lighter (f > 0) or darker (f < 0) by the fraction f."""
    return mix(c, (255, 255, 255), f) if f >= 0 else mix(c, (0, 0, 0), -f)


# --- shapes as signed distance functions -----------------------------------

def rrect(l, t, r, b, rad):
    cx, cy = (l + r) / 2.0, (t + b) / 2.0
    hx, hy = (r - l) / 2.0 - rad, (b - t) / 2.0 - rad

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - rad
    return d


def rect(l, t, r, b):
    return rrect(l, t, r, b, 0.0)


def circle(cx, cy, rad):
    return lambda x, y: math.hypot(x - cx, y - cy) - rad


def ring(cx, cy, rad, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - rad) - width / 2.0


def segment(ax, ay, bx, by, width):
    """A stroke with round caps from (ax, ay) to (bx, by)."""
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9

    def d(x, y):
        h = clamp(((x - ax) * dx + (y - ay) * dy) / ll)
        return math.hypot(x - ax - dx * h, y - ay - dy * h) - width / 2.0
    return d


def polygon(points):
    """A closed polygon (any winding)."""
    n = len(points)

    def d(x, y):
        best = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            ll = ex * ex + ey * ey or 1e-9
            h = clamp(((x - ax) * ex + (y - ay) * ey) / ll)
            best = min(best, math.hypot(x - ax - ex * h, y - ay - ey * h))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (ey or 1e-9):
                inside = not inside
        return -best if inside else best
    return d


def arc(cx, cy, rad, width, a0, a1):
    """A stroke along a circle between angles a0 and a1 (degrees, y down)."""
    r0, r1 = math.radians(a0), math.radians(a1)
    p0 = (cx + rad * math.cos(r0), cy + rad * math.sin(r0))
    p1 = (cx + rad * math.cos(r1), cy + rad * math.sin(r1))

    def d(x, y):
        ang = math.atan2(y - cy, x - cx)
        while ang < r0:
            ang += 2 * math.pi
        if ang <= r1:
            return abs(math.hypot(x - cx, y - cy) - rad) - width / 2.0
        return min(math.hypot(x - p0[0], y - p0[1]), math.hypot(x - p1[0], y - p1[1])) - width / 2.0
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


def offset(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


# --- fills ---------------------------------------------------------------

def vgradient(top, bottom, y0, y1):
    span = float(max(y1 - y0, 1))
    return lambda x, y: mix(top, bottom, clamp((y - y0) / span))


def radial(inner, outer, cx, cy, rad):
    return lambda x, y: mix(inner, outer, clamp(math.hypot(x - cx, y - cy) / rad))


class Canvas:
    def __init__(self, w, h, fill=KEY):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def get(self, x, y):
        return tuple(self.px[y * self.w + x])

    def put(self, x, y, c):
        self.px[y * self.w + x] = list(c)

    def paint(self, shape, fill, alpha=1.0, box=None):
        """Covers the shape with fill (a colour or a function of x, y),
        blending its anti-aliased edge over what is there."""
        l, t, r, b = box or (0, 0, self.w, self.h)
        l, t, r, b = max(l, 0), max(t, 0), min(r, self.w), min(b, self.h)
        const = fill if isinstance(fill, tuple) else None
        for y in range(t, b):
            for x in range(l, r):
                a = clamp(0.5 - shape(x + 0.5, y + 0.5)) * alpha
                if a <= 0.0:
                    continue
                c = const or fill(x + 0.5, y + 0.5)
                p = self.px[y * self.w + x]
                for i in range(3):
                    p[i] = int(round(p[i] + (c[i] - p[i]) * a))

    def fill(self, colour):
        for p in self.px:
            p[:] = colour

    def key_outside(self, shape):
        """Makes everything mostly outside the shape the transparent colour."""
        for y in range(self.h):
            for x in range(self.w):
                if shape(x + 0.5, y + 0.5) > 0.0:
                    self.px[y * self.w + x] = list(KEY)

    def crop(self, l, t, r, b):
        out = Canvas(r - l, b - t)
        for y in range(t, b):
            for x in range(l, r):
                out.px[(y - t) * out.w + (x - l)] = list(self.px[y * self.w + x])
        return out

    def copy(self):
        return self.crop(0, 0, self.w, self.h)

    def blit(self, src, dx, dy, keyed=False):
        for y in range(src.h):
            for x in range(src.w):
                c = src.px[y * src.w + x]
                if keyed and tuple(c) == KEY:
                    continue
                self.px[(dy + y) * self.w + dx + x] = list(c)


def write_bmp(canvas, path):
    """24 bits per pixel, bottom-up rows padded to four bytes."""
    stride = (canvas.w * 3 + 3) & ~3
    size = 14 + 40 + stride * canvas.h
    out = bytearray(b"BM" + struct.pack("<IHHI", size, 0, 0, 54))
    out += struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h, 1, 24, 0, stride * canvas.h, 2835, 2835, 0, 0)
    pad = bytes(stride - canvas.w * 3)
    for y in range(canvas.h - 1, -1, -1):
        row = canvas.px[y * canvas.w:(y + 1) * canvas.w]
        out += bytes(v for p in row for v in (p[2], p[1], p[0]))
        out += pad
    with open(path, "wb") as f:
        f.write(out)


def write_png(canvas, path, transparent_key=False):
    """8-bit RGBA; with transparent_key the key colour becomes see-through."""
    raw = bytearray()
    for y in range(canvas.h):
        raw.append(0)
        for p in canvas.px[y * canvas.w:(y + 1) * canvas.w]:
            a = 0 if transparent_key and tuple(p) == KEY else 255
            raw += bytes((p[0], p[1], p[2], a))

    _save_rgba_png(canvas.w, canvas.h, raw, path)


def _save_rgba_png(w, h, raw, path):
    """raw: rows of RGBA bytes, each preceded by its filter byte."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class RgbaCanvas:
    """A canvas with coverage, for the program icon over any desktop."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0, 0, 0, 0] for _ in range(w * h)]

    def paint(self, shape, fill):
        const = fill if isinstance(fill, tuple) else None
        for y in range(self.h):
            for x in range(self.w):
                a = clamp(0.5 - shape(x + 0.5, y + 0.5))
                if a <= 0.0:
                    continue
                c = const or fill(x + 0.5, y + 0.5)
                p = self.px[y * self.w + x]
                out_a = a + p[3] / 255.0 * (1 - a)
                for i in range(3):
                    p[i] = int(round((c[i] * a + p[i] * p[3] / 255.0 * (1 - a)) / out_a)) if out_a else 0
                p[3] = int(round(out_a * 255))

    def write_png(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for p in self.px[y * self.w:(y + 1) * self.w]:
                raw += bytes(p)
        _save_rgba_png(self.w, self.h, raw, path)
