#!/usr/bin/env python3
"""TIFF pages over the space a TIFF reader branches on, written byte by byte.

    bench/tiff_kinds.py OUT [--size WxH] [--planes N] [--big [--big-size WxH]] [--only SUBSTRING]

writes OUT/<name>.tif and OUT/kinds.tsv (name, photometric, bits, format, extra, layout,
orientation, bytes): Photometric (min-is-white, min-is-black, RGB, palette, separated,
YCbCr, CIELab, LogL, LogLuv, none) x 1/2/4/8/16/32 bits x unsigned/signed/float x extra
samples (none, assoc, unassoc, extra0: of no stated kind, two: alpha and one extra0,
many: N-1 more planes, the first unassociated alpha, the rest extra0) x contiguous/planar
x strips with and without RowsPerStrip x tiles, each with one Orientation (absent, 0-8, in
turn), and every Orientation on a few plain kinds. Only what the standard allows a writer to ask for
(palette stays unsigned, YCbCr 8 bits, LogL/LogLuv SGILog-coded 16-bit signed, as
tiffcp writes them); a reader may still refuse some (1-bit RGB, say). Uncompressed but
LogL/LogLuv (SGILog) and the many-plane pages (one Deflate strip every plane points at).
--big adds grey pages of 8 and 16 bits of 4000 and 65535 planes, in planes (--big-size,
400x300, one strip a plane) and side by side (--size).
Python 3 alone, no modules outside its own library.
"""
import argparse
import math
import os
import struct
import sys
import zlib

SHORT, LONG, RATIONAL = 3, 4, 5

PHOTOMETRIC = {"white": 0, "black": 1, "rgb": 2, "palette": 3, "separated": 5, "ycbcr": 6,
               "cielab": 8, "logl": 32844, "logluv": 32845, "none": None}
COLOURS = {"white": 1, "black": 1, "rgb": 3, "palette": 1, "separated": 4, "ycbcr": 3,
           "cielab": 3, "logl": 1, "logluv": 3, "none": 1}
EXTRAS = ["none", "assoc", "unassoc", "extra0", "two", "many"]
LAYOUTS = ["contig-rows", "contig-norows", "planar-rows", "planar-norows", "tiles-contig", "tiles-planar"]
ORIENTATIONS = [None, 0, 1, 2, 3, 4, 5, 6, 7, 8]
TILE = 16


def kinds():
    """(photometric, bits, format) triples: format u, s or f."""
    out = []
    for p in ["white", "black", "rgb", "separated", "none"]:
        for bits in (1, 2, 4, 8, 16, 32):
            out.append((p, bits, "u"))
        for bits in (8, 16, 32):
            out.append((p, bits, "s"))
        for bits in (16, 32):
            out.append((p, bits, "f"))
    for bits in (1, 2, 4, 8, 16):
        out.append(("palette", bits, "u"))
    out.append(("ycbcr", 8, "u"))
    for bits in (8, 16):
        out.append(("cielab", bits, "u"))
        out.append(("cielab", bits, "s"))
    out.append(("logl", 16, "s"))
    out.append(("logluv", 16, "s"))
    return out


def fraction(i, s):
    """A level in 0..1 for pixel i, sample s: neighbours differ."""
    return ((i * 37 + s * 91 + 11) % 256) / 255.0


def alpha_fraction(i):
    return 1.0 if i % 5 == 0 else 0.25 + ((i * 53) % 192) / 255.0


def stored(value, bits, fmt):
    """value in 0..1 as a stored sample's bits (an int below 2**bits)."""
    if fmt == "f":
        if bits == 16:
            return struct.unpack("<H", struct.pack("<e", value))[0]
        return struct.unpack("<I", struct.pack("<f", value))[0]
    top = (1 << bits) - 1
    level = int(round(value * top))
    if fmt == "s":
        level -= 1 << (bits - 1)
        level &= top
    return level


def cielab(i, s, bits, fmt):
    top = (1 << bits) - 1
    if s == 0:
        return int(round(fraction(i, 0) * top))
    half = 1 << (bits - 1)
    v = int(round((fraction(i, s) - 0.5) * (half - 1)))   # a* or b*, signed by nature
    return v & top


def logl16(y):
    if y <= 0:
        return 0
    return max(0, min(0x7FFF, int(256 * (math.log2(y) + 64))))


def logluv32(i):
    """LogLuv32 of pixel i: luminance from the pattern, chromaticity near white."""
    le = logl16(0.02 + fraction(i, 0))
    u = 0.1978 + 0.06 * (fraction(i, 1) - 0.5)
    v = 0.4683 + 0.06 * (fraction(i, 2) - 0.5)
    return le << 16 | int(410 * u + 0.5) << 8 | int(410 * v + 0.5)


def sgilog_row(values, nbytes):
    """One row of SGILog coding: byte planes from the top, each as literal runs."""
    out = bytearray()
    for shift in range(8 * (nbytes - 1), -1, -8):
        plane = bytes((v >> shift) & 0xFF for v in values)
        for at in range(0, len(plane), 127):
            chunk = plane[at:at + 127]
            out.append(len(chunk))
            out += chunk
    return bytes(out)


def pack_row(samples, bits):
    """Samples of `bits` each, from the top bit of each byte, byte-padded; 16 and 32 LE."""
    if bits == 8:
        return bytes(samples)
    if bits == 16:
        return struct.pack("<%dH" % len(samples), *samples)
    if bits == 32:
        return struct.pack("<%dI" % len(samples), *samples)
    out = bytearray((len(samples) * bits + 7) // 8)
    for n, v in enumerate(samples):
        bit = n * bits
        out[bit // 8] |= v << (8 - bits - bit % 8)
    return bytes(out)


class Page:
    def __init__(self, photometric, bits, fmt, extra, layout, orientation, size, planes):
        self.photometric, self.bits, self.fmt = photometric, bits, fmt
        self.extra, self.layout, self.orientation = extra, layout, orientation
        self.width, self.height = size
        self.colours = COLOURS[photometric]
        self.extras = {"none": [], "assoc": [1], "unassoc": [2], "extra0": [0], "two": [2, 0],
                       "many": [2] + [0] * max(0, planes - self.colours - 1)}[extra]
        self.spp = self.colours + len(self.extras)
        self.planar = layout.startswith("planar") or layout == "tiles-planar"
        self.tiled = layout.startswith("tiles")
        self.rows = layout.endswith("-rows")
        self.sgilog = photometric in ("logl", "logluv")
        self.subsampled = photometric == "ycbcr" and not self.planar
        self.deflate = extra == "many"
        self.made = {}

    def sample(self, i, s):
        """Stored sample s of pixel i."""
        p = self.photometric
        if s >= self.colours:
            kind = self.extras[s - self.colours]
            if kind in (1, 2):
                return stored(alpha_fraction(i), self.bits, self.fmt)
            # Past the first extra sample of a many-plane page, every plane alike.
            return stored(fraction(i, s if self.extra != "many" else 7), self.bits, self.fmt)
        if p == "cielab":
            return cielab(i, s, self.bits, self.fmt)
        if p == "palette":
            return (i * 7 + 3) % (1 << self.bits)
        value = fraction(i, s)
        if self.extras and self.extras[0] == 1:
            value *= alpha_fraction(i)   # associated: premultiplied
        if self.fmt == "f" and i == 3:
            value = 1.5   # one out of range
        return stored(value, self.bits, self.fmt)

    def unit_rows(self):
        """Rows of one strip or tile as a block of samples: (rows, pixels, planes)."""
        return self.height if getattr(self, "big", 0) else 4 if self.subsampled else 3

    def plane_rows(self, plane, y0, y1, x0, x1, width):
        """Bytes of rows y0..y1 of `plane` (None: all samples) over x0..x1, padded to width."""
        # Past the first extra sample of a many-plane page, every plane alike: made once.
        alike = self.extra == "many" and self.colours + 1
        if alike and plane is not None and plane > alike:
            plane = alike + 1
        key = (plane, y0, y1, x0, x1, width)
        if alike and key in self.made:
            return self.made[key]
        out = bytearray()
        for y in range(y0, y1):
            samples = []
            for x in range(x0, x0 + width):
                inside = x < x1 and y < self.height
                i = y * self.width + x
                if plane is not None:
                    samples.append(self.sample(i, plane) if inside else 0)
                elif alike:
                    kept = [self.sample(i, s) if inside else 0 for s in range(min(self.spp, alike + 1))]
                    samples += kept + [self.sample(i, alike + 1) if inside else 0] * (self.spp - len(kept))
                else:
                    samples += [self.sample(i, s) if inside else 0 for s in range(self.spp)]
            out += pack_row(samples, self.bits)
        if alike:
            self.made[key] = bytes(out)
        return bytes(out)

    def ycbcr_blocks(self, y0, y1, x0, width):
        """YCbCr 2x2 subsampled data units: four Y, then Cb and Cr, then extra samples."""
        out = bytearray()
        for by in range(y0, y1, 2):
            for bx in range(x0, x0 + width, 2):
                ys, cb, cr, ex = [], [], [], []
                for dy in (0, 1):
                    for dx in (0, 1):
                        x, y = min(bx + dx, self.width - 1), min(by + dy, self.height - 1)
                        i = y * self.width + x
                        ys.append(self.sample(i, 0))
                i = min(by, self.height - 1) * self.width + min(bx, self.width - 1)
                unit = ys + [self.sample(i, 1), self.sample(i, 2)]
                out += bytes(unit)
        return bytes(out)

    def sgilog_rows(self, y0, y1, x0, x1, width):
        out = bytearray()
        for y in range(y0, y1):
            values = []
            for x in range(x0, x0 + width):
                i = y * self.width + x
                inside = x < x1 and y < self.height
                if self.photometric == "logl":
                    values.append(logl16(0.02 + fraction(i, 0)) if inside else 0)
                else:
                    values.append(logluv32(i) if inside else 0)
            out += sgilog_row(values, 2 if self.photometric == "logl" else 4)
        return bytes(out)

    def chunk(self, plane, y0, y1, x0, x1, width):
        if self.sgilog:
            return self.sgilog_rows(y0, y1, x0, x1, width)
        if self.subsampled:
            return self.ycbcr_blocks(y0, y1, x0, width)
        return self.plane_rows(plane, y0, y1, x0, x1, width)

    def chunks(self):
        """Strips or tiles in order, plane by plane where planar."""
        planes = range(self.spp) if self.planar else [None]
        out = []
        if self.tiled:
            for plane in planes:
                for ty in range(0, self.height, TILE):
                    for tx in range(0, self.width, TILE):
                        out.append(self.chunk(plane, ty, ty + TILE, tx, min(self.width, tx + TILE), TILE))
            return out
        step = self.unit_rows() if self.rows else self.height
        # Subsampled YCbCr strips hold whole data units: their rows round up to even.
        bottom = self.height + self.height % 2 if self.subsampled else self.height
        for plane in planes:
            for y in range(0, self.height, step):
                out.append(self.chunk(plane, y, min(bottom, y + step), 0, self.width, self.width))
        return out

    def entries(self):
        e = {256: (LONG, [self.width]), 257: (LONG, [self.height]),
             258: (SHORT, [self.bits] * self.spp), 277: (SHORT, [self.spp]),
             284: (SHORT, [2 if self.planar else 1])}
        e[259] = (SHORT, [34676 if self.sgilog else 8 if self.deflate else 1])
        ph = PHOTOMETRIC[self.photometric]
        if ph is not None:
            e[262] = (SHORT, [ph])
        if self.orientation is not None:
            e[274] = (SHORT, [self.orientation])
        if self.extras:
            e[338] = (SHORT, self.extras)
        fmt = {"u": 1, "s": 2, "f": 3}[self.fmt]
        if fmt != 1:
            e[339] = (SHORT, [fmt] * self.spp)
        if self.photometric == "palette":
            n = 1 << self.bits
            e[320] = (SHORT, [((k * 97) % 256) * 257 for k in range(n)] + [((k * 41 + 60) % 256) * 257 for k in range(n)]
                      + [((k * 13 + 150) % 256) * 257 for k in range(n)])
        if self.photometric == "separated":
            e[332] = (SHORT, [1])
        if self.photometric == "ycbcr":
            e[530] = (SHORT, [2, 2] if self.subsampled else [1, 1])
        if self.tiled:
            e[322] = (LONG, [TILE])
            e[323] = (LONG, [TILE])
        elif self.rows:
            e[278] = (LONG, [self.unit_rows()])
        return e

    def write(self, path):
        chunks = self.chunks()
        if self.deflate:
            # Every plane (or strip) the same Deflate stream, stored once.
            made = {}   # by identity: the planes made once are one object
            packed = [made.setdefault(id(c), None) or made.__setitem__(id(c), zlib.compress(c, 9)) or made[id(c)]
                      for c in chunks]
            unique = {}
            for c in packed:
                unique.setdefault(c, None)
            data_parts = list(unique)
        else:
            packed = chunks
            data_parts = packed
        e = self.entries()
        offsets_tag, counts_tag = (324, 325) if self.tiled else (273, 279)
        e[offsets_tag] = (LONG, [0] * len(packed))
        e[counts_tag] = (LONG, [len(c) for c in packed])
        tags = sorted(e)
        directory_size = 2 + 12 * len(tags) + 4
        at = 8 + directory_size
        # Values that do not fit in their field, then the pixel data.
        outside = {}
        blob = bytearray()
        for tag in tags:
            typ, values = e[tag]
            size = (2 if typ == SHORT else 4) * len(values)
            if size > 4:
                outside[tag] = at + len(blob)
                blob += b"\0" * size
                if len(blob) % 2:
                    blob += b"\0"
        data_at = at + len(blob)
        where = {}
        data = bytearray()
        for part in data_parts:
            where[part] = data_at + len(data)
            data += part
        e[offsets_tag] = (LONG, [where[c] for c in packed])
        out = bytearray(b"II*\0" + struct.pack("<I", 8))
        out += struct.pack("<H", len(tags))
        for tag in tags:
            typ, values = e[tag]
            raw = struct.pack("<%d%s" % (len(values), "H" if typ == SHORT else "I"), *values)
            if tag in outside:
                blob[outside[tag] - at:outside[tag] - at + len(raw)] = raw
                out += struct.pack("<HHII", tag, typ, len(values), outside[tag])
            else:
                out += struct.pack("<HHI", tag, typ, len(values)) + raw.ljust(4, b"\0")
        out += struct.pack("<I", 0)
        out += blob + data
        with open(path, "wb") as f:
            f.write(out)
        return len(out)


def name_of(p):
    o = "o-" if p.orientation is None else "o%d" % p.orientation
    return "%s_%s%d_%s_%s_%s" % (p.photometric, p.fmt, p.bits, p.extra, p.layout, o)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--size", default="13x7")
    parser.add_argument("--planes", type=int, default=300, help="samples a pixel of the many-plane pages")
    parser.add_argument("--big", action="store_true", help="grey pages of 4000 and 65535 planes too")
    parser.add_argument("--big-size", default="400x300", help="size of the many-plane pages in planes of --big")
    parser.add_argument("--only", default="", help="names holding this text only")
    args = parser.parse_args()
    size = tuple(int(v) for v in args.size.split("x"))
    os.makedirs(args.out, exist_ok=True)
    pages = []
    n = 0
    for photometric, bits, fmt in kinds():
        for extra in EXTRAS:
            if photometric == "ycbcr" and extra != "none":
                continue   # YCbCr with extra samples: no reader has them
            for layout in LAYOUTS:
                if photometric in ("logl", "logluv") and (layout.startswith("planar") or layout == "tiles-planar"):
                    continue   # SGILog codes whole pixels
                pages.append(Page(photometric, bits, fmt, extra, layout, ORIENTATIONS[n % len(ORIENTATIONS)], size,
                                  args.planes))
                n += 1
    for photometric, bits, fmt in [("rgb", 8, "u"), ("black", 16, "u"), ("rgb", 16, "u"), ("white", 1, "u"),
                                   ("rgb", 32, "f"), ("black", 8, "s")]:
        for extra in ("none", "unassoc"):
            for orientation in ORIENTATIONS:
                pages.append(Page(photometric, bits, fmt, extra, "contig-rows" if bits != 16 else "contig-norows",
                                  orientation, size, args.planes))
    if args.big:
        # In planes a page as large as --big-size (each plane one strip, the same Deflate
        # stream but the first); side by side a small one (its strips hold every sample).
        big_size = tuple(int(v) for v in args.big_size.split("x"))
        for planes in (4000, 65535):
            for bits in (8, 16):
                for layout in ("planar-rows", "planar-norows", "contig-rows"):
                    p = Page("black", bits, "u", "many", layout, 1, big_size if layout.startswith("planar") else size,
                             planes)
                    p.extras = [0] * (planes - 1)
                    p.spp = planes
                    p.big = planes
                    pages.append(p)
    seen = set()
    with open(os.path.join(args.out, "kinds.tsv"), "w") as table:
        table.write("name\tphotometric\tbits\tformat\textra\tlayout\torientation\tbytes\n")
        for p in pages:
            name = name_of(p) + ("_%dplanes" % p.big if getattr(p, "big", 0) else "")
            if name in seen or args.only not in name:
                continue
            seen.add(name)
            size_written = p.write(os.path.join(args.out, name + ".tif"))
            table.write("%s\t%s\t%d\t%s\t%s\t%s\t%s\t%d\n" % (name, p.photometric, p.bits, p.fmt, p.extra, p.layout,
                                                            "" if p.orientation is None else p.orientation,
                                                            size_written))
    print("%d pages in %s" % (len(seen), args.out), file=sys.stderr)


if __name__ == "__main__":
    main()
