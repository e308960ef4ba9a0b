#!/usr/bin/env python3
"""Checks the rendered editor artwork in assets/ (python3 standard library only).

- every PNG: expected size, 8-bit RGBA, not interlaced;
- background_1x/2x/3x.png (800 x 400 times 1, 2, 3): fully opaque, ground colour in the corners, the read-out
  boxes and the switch on plain ground, the two purple and five blue knob
  faces found by their exact colour (their centres and radii are measured
  from the pixels and printed, in picture and in editor pixels), the discs
  flat inside, and the white captions found and centred where the editor
  expects them;
- toggle_off.png / toggle_on.png: transparent corners, pill colour and the
  white knob at the proper end.

Usage: scripts/check-artwork.py [ASSETS_DIR]
Exits non-zero when a check fails.
"""

import math
import os
import struct
import sys
import zlib

SCALES = (1, 2, 3)  # background_<n>x.png is n times the editor's 800 x 400

GROUND = (0x00, 0x01, 0x0F)
BIG_FACE = (0x6A, 0x21, 0xC6)
SMALL_FACE = (0x11, 0x4A, 0xDD)
WHITE = (0xFF, 0xFF, 0xFF)
GREY = (0x80, 0x80, 0x80)
GREEN = (0x00, 0xD5, 0x4F)

# editor coordinates
BIG_KNOBS = [(151, 170), (649, 170)]
BIG_RADIUS = 76
SMALL_KNOBS = [(188, 336), (294, 336), (400, 336), (506, 336), (612, 336)]
SMALL_RADIUS = 29
PLAIN_BOXES = {  # must be exactly the ground colour: (x0, y0, x1, y1)
    "width value": (149, 287, 229, 307),
    "speed value": (255, 287, 335, 307),
    "feedback value": (360, 287, 440, 307),
    "color value": (466, 287, 546, 307),
    "mix value": (572, 287, 652, 307),
    "switch": (348, 97, 388, 112),
    "output value": (680, 345, 745, 365),
}
DIM_BOXES = {  # may show the illustration, but only dimly
    "delay value": (111, 75, 191, 95),
    "lfo value": (609, 75, 689, 95),
}
# caption: (expected centre x, top y, bottom y) in editor pixels
CAPTIONS = {
    "DELAY": (151, 252, 265),
    "LFO": (649, 252, 265),
    "SYNC": (412, 99, 110),
    "WIDTH": (188, 372, 383),
    "SPEED": (294, 372, 383),
    "FEEDBACK": (400, 372, 383),
    "COLOR": (506, 372, 383),
    "MIX": (612, 372, 383),
    "OUTPUT": (712, 372, 383),
}

CENTRE_TOLERANCE = 0.5  # editor pixels
RADIUS_TOLERANCE = 0.75  # editor pixels
CAPTION_TOLERANCE = 2.0  # editor pixels


class Image:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError("not a PNG file")
        pos = 8
        idat = []
        self.header = None
        while pos < len(data):
            (length,) = struct.unpack(">I", data[pos:pos + 4])
            kind = data[pos + 4:pos + 8]
            body = data[pos + 8:pos + 8 + length]
            pos += 12 + length
            if kind == b"IHDR":
                self.header = struct.unpack(">IIBBBBB", body)
            elif kind == b"IDAT":
                idat.append(body)
            elif kind == b"IEND":
                break
        if self.header is None:
            raise ValueError("no IHDR chunk")
        (self.width, self.height, self.bit_depth, self.color_type,
         _, _, self.interlace) = self.header
        self.pixels = None
        if self.bit_depth == 8 and self.color_type == 6 and self.interlace == 0:
            self.pixels = self._unfilter(zlib.decompress(b"".join(idat)))

    def _unfilter(self, raw):
        bpp = 4
        stride = self.width * bpp
        out = bytearray(stride * self.height)
        prev = bytearray(stride)
        pos = 0
        for y in range(self.height):
            ftype = raw[pos]
            line = bytearray(raw[pos + 1:pos + 1 + stride])
            pos += 1 + stride
            if ftype == 0:
                pass
            elif ftype == 1:
                for i in range(bpp, stride):
                    line[i] = (line[i] + line[i - bpp]) & 0xFF
            elif ftype == 2:
                line = bytearray((a + b) & 0xFF for a, b in zip(line, prev))
            elif ftype == 3:
                for i in range(stride):
                    left = line[i - bpp] if i >= bpp else 0
                    line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
            elif ftype == 4:
                for i in range(stride):
                    if i >= bpp:
                        a = line[i - bpp]
                        c = prev[i - bpp]
                    else:
                        a = c = 0
                    b = prev[i]
                    p = a + b - c
                    pa = abs(p - a)
                    pb = abs(p - b)
                    pc = abs(p - c)
                    if pa <= pb and pa <= pc:
                        pred = a
                    elif pb <= pc:
                        pred = b
                    else:
                        pred = c
                    line[i] = (line[i] + pred) & 0xFF
            else:
                raise ValueError("bad filter type %d in row %d" % (ftype, y))
            out[y * stride:(y + 1) * stride] = line
            prev = line
        return out

    def rgba(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.pixels[i:i + 4])


class Checker:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print("FAIL: " + what)
        return ok


def check_format(c, img, name, width, height):
    ok = c.check((img.width, img.height) == (width, height),
                 "%s is %dx%d, expected %dx%d" % (name, img.width, img.height, width, height))
    ok &= c.check(img.bit_depth == 8 and img.color_type == 6,
                  "%s is not 8-bit RGBA (bit depth %d, colour type %d)"
                  % (name, img.bit_depth, img.color_type))
    ok &= c.check(img.interlace == 0, "%s is interlaced" % name)
    return ok and img.pixels is not None


def components(img, colour):
    """Connected groups (4-neighbour) of pixels that are exactly `colour`, opaque."""
    w, h = img.width, img.height
    px = img.pixels
    target = bytes(colour) + b"\xff"
    mask = bytearray(w * h)
    for i in range(w * h):
        if px[i * 4:i * 4 + 4] == target:
            mask[i] = 1
    groups = []
    for start in range(w * h):
        if not mask[start]:
            continue
        mask[start] = 0
        stack = [start]
        members = []
        while stack:
            i = stack.pop()
            members.append(i)
            x = i % w
            for j in (i - w, i + w, i - 1 if x > 0 else -1, i + 1 if x < w - 1 else -1):
                if 0 <= j < w * h and mask[j]:
                    mask[j] = 0
                    stack.append(j)
        groups.append(members)
    return groups


def measure_discs(c, img, colour, label, expected, radius, scale):
    w = img.width
    groups = [g for g in components(img, colour) if len(g) > 400]
    discs = []
    for g in groups:
        n = len(g)
        sx = sum(i % w for i in g)
        sy = sum(i // w for i in g)
        # pixel (x, y) covers [x, x+1) x [y, y+1): its centre is at +0.5
        cx = sx / n + 0.5
        cy = sy / n + 0.5
        discs.append((cx, cy, math.sqrt(n / math.pi), n))
    discs.sort()
    c.check(len(discs) == len(expected),
            "%s: found %d discs of #%02X%02X%02X, expected %d"
            % (label, len(discs), colour[0], colour[1], colour[2], len(expected)))
    for (cx, cy, r, n), (ex, ey) in zip(discs, expected):
        print("  %-6s disc centre (%7.2f, %7.2f) r %6.2f px  = editor (%6.2f, %6.2f) r %5.2f"
              % (label, cx, cy, r, cx / scale, cy / scale, r / scale))
        c.check(abs(cx / scale - ex) <= CENTRE_TOLERANCE and abs(cy / scale - ey) <= CENTRE_TOLERANCE,
                "%s disc centre at editor (%.2f, %.2f), expected (%d, %d)" % (label, cx / scale, cy / scale, ex, ey))
        c.check(abs(r / scale - radius) <= RADIUS_TOLERANCE,
                "%s disc radius %.2f editor px, expected %d" % (label, r / scale, radius))
        # flat inside: every pixel well inside the nominal circle has the exact colour
        flat = True
        R = (radius - 1) * scale
        x0, y0 = ex * scale, ey * scale
        for y in range(int(y0 - R), int(y0 + R) + 1):
            for x in range(int(x0 - R), int(x0 + R) + 1):
                if (x + 0.5 - x0) ** 2 + (y + 0.5 - y0) ** 2 <= R * R:
                    if img.rgba(x, y) != colour + (255,):
                        flat = False
        c.check(flat, "%s disc at (%d, %d) is not flat inside" % (label, ex, ey))


def contrast_with_white(p):
    """Contrast ratio of white text on the colour p (sRGB relative luminance)."""
    def linear(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    lum = 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2])
    return 1.05 / (lum + 0.05)


def box_pixels(img, box, scale):
    x0, y0, x1, y1 = (v * scale for v in box)
    for y in range(y0, y1):
        for x in range(x0, x1):
            yield img.rgba(x, y)


def check_background(c, path, scale):
    img = Image(path)
    picture = os.path.basename(path)
    print("%s: %dx%d" % (picture, img.width, img.height))
    if not check_format(c, img, picture, 800 * scale, 400 * scale):
        return
    alpha = img.pixels[3::4]
    c.check(min(alpha) == 255, "%s is not fully opaque" % picture)
    for x, y in ((0, 0), (img.width - 1, 0), (0, img.height - 1), (img.width - 1, img.height - 1)):
        c.check(img.rgba(x, y) == GROUND + (255,),
                "%s corner (%d, %d) is %s, not the ground colour" % (picture, x, y, img.rgba(x, y)))

    for name, box in PLAIN_BOXES.items():
        odd = sum(1 for p in box_pixels(img, box, scale) if p != GROUND + (255,))
        c.check(odd == 0, "%s box %s: %d pixels are not plain ground" % (name, box, odd))
    for name, box in DIM_BOXES.items():
        # white text must stay legible on every pixel: contrast ratio >= 7:1
        worst = min(contrast_with_white(p) for p in box_pixels(img, box, scale))
        print("  %-13s box: lowest contrast with white text %.1f:1" % (name, worst))
        c.check(worst >= 7.0, "%s box %s: white text contrast only %.1f:1" % (name, box, worst))

    print("knob faces (centre of the pixels of exactly the face colour; r from their area):")
    measure_discs(c, img, BIG_FACE, "large", BIG_KNOBS, BIG_RADIUS, scale)
    measure_discs(c, img, SMALL_FACE, "small", SMALL_KNOBS, SMALL_RADIUS, scale)

    print("captions:")
    for text, (ex, top, bottom) in CAPTIONS.items():
        # look for near-white pixels in a band around the expected line
        x0 = (ex - 60) * scale
        x1 = (ex + 60) * scale
        y0 = (top - 3) * scale
        y1 = (bottom + 3) * scale
        xs, ys = [], []
        for y in range(y0, y1):
            for x in range(x0, x1):
                r, g, b, _ = img.rgba(x, y)
                if r >= 200 and g >= 200 and b >= 200:
                    xs.append(x)
                    ys.append(y)
        if not c.check(bool(xs), "caption %s not found near x %d, y %d..%d" % (text, ex, top, bottom)):
            continue
        cx = (min(xs) + max(xs) + 1) / 2 / scale
        print("  %-8s x %6.1f..%6.1f (centre %6.1f)  y %6.1f..%6.1f  (editor px)"
              % (text, min(xs) / scale, (max(xs) + 1) / scale, cx, min(ys) / scale, (max(ys) + 1) / scale))
        c.check(abs(cx - ex) <= CAPTION_TOLERANCE, "caption %s centred at %.1f, expected %d" % (text, cx, ex))
        c.check(min(ys) / scale >= top - 1 and (max(ys) + 1) / scale <= bottom + 1,
                "caption %s spans y %.1f..%.1f, expected within %d..%d"
                % (text, min(ys) / scale, (max(ys) + 1) / scale, top, bottom))


def check_toggle(c, path, pill, knob_left):
    img = Image(path)
    name = os.path.basename(path)
    print("%s: %dx%d" % (name, img.width, img.height))
    if not check_format(c, img, name, 1080, 512):
        return
    w, h = img.width, img.height
    for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        c.check(img.rgba(x, y)[3] == 0, "%s corner (%d, %d) is not transparent" % (name, x, y))
    knob_x, other_x = (h // 2, w - h // 2) if knob_left else (w - h // 2, h // 2)
    c.check(img.rgba(knob_x, h // 2) == WHITE + (255,),
            "%s: no white knob at x %d" % (name, knob_x))
    c.check(img.rgba(other_x, h // 2) == pill + (255,),
            "%s: pill at x %d is %s, expected %s" % (name, other_x, img.rgba(other_x, h // 2), pill))
    c.check(img.rgba(w // 2, 8) == pill + (255,), "%s: pill does not fill the top edge" % name)
    c.check(img.rgba(4, h // 2) == pill + (255,), "%s: pill does not reach the left end" % name)
    c.check(img.rgba(w - 5, h // 2) == pill + (255,), "%s: pill does not reach the right end" % name)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    assets = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets")
    c = Checker()
    backgrounds = {"background_%dx.png" % scale: scale for scale in SCALES}
    for name in list(backgrounds) + ["toggle_off.png", "toggle_on.png"]:
        if not c.check(os.path.isfile(os.path.join(assets, name)), "missing %s" % name):
            continue
        path = os.path.join(assets, name)
        if name in backgrounds:
            check_background(c, path, backgrounds[name])
        else:
            check_toggle(c, path, GREY if name == "toggle_off.png" else GREEN, name == "toggle_off.png")
    print("artwork: %d passed, %d failed" % (c.passed, c.failed))
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
