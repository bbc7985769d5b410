#!/usr/bin/python3
"""The sweep's pictures, cases, runs and comparison (bench/sweep.sh runs it).

  sweep.py generate FOLDER DRIVER PROFILES WARNINGS
                                             the pictures (SMALL=1: small sizes); WARNINGS
                                             is sweep_jpeg_warnings, for the damaged JPEG
  sweep.py cases FOLDER OUT                  OUT/cases.tsv: every tool row on its pictures
  sweep.py run SIDE DRIVER OUT JOBS          SIDE's results in OUT/SIDE.tsv, outputs in OUT/SIDE/
  sweep.py compare OUT BASE OTHER JOBS       OUT/sweep.tsv and the summary
"""
import fnmatch
import functools
import io
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from concurrent.futures import ThreadPoolExecutor, ProcessPoolExecutor

import numpy as np
from PIL import Image, ImageCms, ImageDraw, ImageFilter, ImageFont, ImageOps

Image.MAX_IMAGE_PIXELS = None
SMALL = os.environ.get("SMALL", "") not in ("", "0")


def scaled(w, h):
    """Camera sizes, a tenth a side for a quick run."""
    return (w // 10, h // 10) if SMALL else (w, h)


# ---------------------------------------------------------------- pictures


def photo(w, h, seed, grey=False):
    """Smooth light, soft colour fields and sensor noise, darks included: compresses and
    converts as a photograph does. Not symmetric, so a wrong turn shows."""
    rng = np.random.default_rng(seed)
    field = rng.integers(0, 256, (6, 8, 3), dtype=np.uint8)
    base = np.asarray(Image.fromarray(field).resize((w, h), Image.BICUBIC), dtype=np.int16)
    ramp = np.linspace(-60, 40, w, dtype=np.float32)[None, :, None] + np.linspace(-30, 30, h, dtype=np.float32)[:, None, None]
    pixels = base + ramp.astype(np.int16)
    pixels[: h // 5, : w // 6] //= 4      # a dark corner: the darks show a gamma change
    pixels += rng.integers(-5, 6, (h, w, 1), dtype=np.int16)
    out = np.clip(pixels, 0, 255).astype(np.uint8)
    im = Image.fromarray(out, "RGB")
    if grey:
        im = im.convert("L").convert("RGB")
    return im


def exif_bytes(orientation):
    exif = Image.Exif()
    exif[0x010F] = "Sweep"            # Make
    exif[0x0110] = "Camera 12"        # Model
    exif[0x0112] = orientation
    exif[0x0132] = "2026:12:15 07:30:00"
    return exif.tobytes()


def exif_with_thumbnail(orientation, thumbnail):
    """EXIF as cameras write it, by hand (Pillow writes no thumbnail): the first directory
    with the make, model and orientation, then the second holding `thumbnail`, a JPEG of
    its own (stored as the picture is, unturned)."""
    def directory(entries, at, following):
        """A little-endian directory at `at`: (tag, type, count, value bytes) each, values
        longer than 4 bytes after its table; the next directory's offset `following`."""
        table, extra = struct.pack("<H", len(entries)), b""
        after = at + 2 + 12 * len(entries) + 4
        for tag, kind, count, value in entries:
            if len(value) <= 4:
                table += struct.pack("<HHI", tag, kind, count) + value.ljust(4, b"\0")
            else:
                table += struct.pack("<HHII", tag, kind, count, after + len(extra))
                extra += value + b"\0" * (len(value) % 2)
        return table + struct.pack("<I", following) + extra
    first = [(0x010F, 2, 6, b"Sweep\0"), (0x0110, 2, 10, b"Camera 12\0"),
             (0x0112, 3, 1, struct.pack("<H", orientation)), (0x0132, 2, 20, b"2026:12:15 07:30:00\0")]
    second_at = 8 + len(directory(first, 8, 0))
    second = lambda at: [(0x0103, 3, 1, struct.pack("<H", 6)), (0x0201, 4, 1, struct.pack("<I", at)),
                         (0x0202, 4, 1, struct.pack("<I", len(thumbnail)))]
    thumbnail_at = second_at + len(directory(second(0), second_at, 0))
    return (b"Exif\0\0II*\0" + struct.pack("<I", 8) + directory(first, 8, second_at)
            + directory(second(thumbnail_at), second_at, 0) + thumbnail)


def png_with_chunks(im, path, chunks):
    """A PNG of Pillow's with these chunks put in after IHDR."""
    buf = io.BytesIO()
    im.save(buf, "PNG")
    data = buf.getvalue()
    ihdr_end = 8 + 8 + 13 + 4
    extra = b""
    for kind, body in chunks:
        extra += struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(data[:ihdr_end] + extra + data[ihdr_end:])


def bmp(im, path, kind):
    """BMP variants Pillow does not write: 16 bits 5-5-5 (no masks), 5-6-5 (bit fields) and
    1-5-5-5 (bit fields with an alpha bit, all opaque, in a version 4 header), 32 bits plain
    and with bit fields. Bottom-up, as most are."""
    a = np.asarray(im.convert("RGB"), dtype=np.uint32)
    h, w = a.shape[:2]
    r, g, b = a[..., 0], a[..., 1], a[..., 2]
    masks = b""
    if kind == "555":
        px, bits, comp = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3), 16, 0
    elif kind == "1555":
        px, bits, comp = (1 << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3), 16, 3
        # An alpha mask has its place only in a version 4 header: then sRGB, no end points.
        masks = struct.pack("<IIII", 0x7C00, 0x03E0, 0x001F, 0x8000) + b"BGRs" + bytes(48)
    elif kind == "565":
        px, bits, comp = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3), 16, 3
        masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    elif kind == "32":
        px, bits, comp = (r << 16) | (g << 8) | b, 32, 0
    else:  # 32 bits, bit fields in another order: red high
        px, bits, comp = (r << 24) | (g << 16) | (b << 8), 32, 3
        masks = struct.pack("<III", 0xFF000000, 0x00FF0000, 0x0000FF00)
    raw = px.astype("<u2" if bits == 16 else "<u4")[::-1]
    stride = (w * bits // 8 + 3) & ~3
    rows = np.zeros((h, stride), np.uint8)
    rows[:, : w * bits // 8] = raw.view(np.uint8).reshape(h, -1)
    size = 108 if kind == "1555" else 40
    offset = 14 + 40 + len(masks)
    header = struct.pack("<2sIHHI", b"BM", offset + rows.size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", size, w, h, 1, bits, comp, rows.size, 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + masks + rows.tobytes())


def tga16(im, path):
    """A 16-bit TGA as Pillow does not write it: 1-5-5-5 pixels, the alpha bit set
    (opaque) and declared, top-down."""
    a = np.asarray(im.convert("RGB"), dtype=np.uint16)
    h, w = a.shape[:2]
    px = (1 << 15) | ((a[..., 0] >> 3) << 10) | ((a[..., 1] >> 3) << 5) | (a[..., 2] >> 3)
    header = struct.pack("<BBB5sHHHHBB", 0, 0, 2, bytes(5), 0, 0, w, h, 16, 0x20 | 1)
    with open(path, "wb") as f:
        f.write(header + px.astype("<u2").tobytes())


def pdf_file(path, objects):
    """A PDF document written out by hand: `objects` numbered from 1, the first the
    catalog, and the cross-reference table that finds them."""
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def hand_pdf(path, content=None, resources=b"<< >>", extra=()):
    """A PDF written by hand: one page, a few filled shapes, and an operator no reader
    knows between them (readers skip it and draw the rest). Another content, resources
    and objects after the content's (from 5 0 R on) make the damaged ones."""
    content = content or (b"0.2 0.4 0.8 rg 20 20 260 160 re f\n"
                          b"1 2 zq\n"
                          b"0.9 0.6 0.1 rg 60 60 80 60 re f\n0 0 0 RG 4 w 150 40 m 270 170 l S\n")
    pdf_file(path, [b"<< /Type /Catalog /Pages 2 0 R >>",
                    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources %s >>" % resources,
                    b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream", *extra])


def pdf_stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def libreoffice_form(path):
    """A form as LibreOffice writes one, the tests' own (tests/support/PictureFiles.h): on
    a page of coloured bands, a text field, a ticked check box and a list box, each with
    its appearance, the check box's "on" appearance named /on while its value and state
    say /Yes; fields drawn afresh (/NeedAppearances), the check box in ZapfDingbats, a
    font the form's own (/DR) lack."""
    w, h = 160, 120
    bands = np.array([(200, 40, 30), (40, 160, 60), (30, 60, 200), (230, 200, 40)], np.uint8)
    samples = np.repeat(bands[np.arange(h) * 4 // h][:, None, :], w, axis=1).tobytes()
    size = b"/Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8" % (w, h)
    helvetica = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    appearance = lambda box, fonts, drawing: pdf_stream(
        b"/Type /XObject /Subtype /Form /BBox [" + box + b"] /Resources << " + fonts + b">>", drawing)
    fields = b"7 0 R 8 0 R 9 0 R"
    pdf_file(path, [
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields
        + b"] /DR << /Font << /F1 6 0 R >> >> /NeedAppearances true >>>>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 5 0 R >> "
        b"/Font << /F1 6 0 R >> >> /Contents 4 0 R /Annots [" % (w, h) + fields + b"]>>",
        pdf_stream(b"", b"q %d 0 0 %d 0 0 cm /Im0 Do Q\n" % (w, h)),
        pdf_stream(b"/Type /XObject /Subtype /Image " + size + b" /Filter /FlateDecode", zlib.compress(samples)),
        helvetica,
        b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Tessarin) /DA (/F1 12 Tf 0 g)"
        b" /F 4 /Rect [10 90 150 110] /P 3 0 R /AP << /N 10 0 R >> >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Btn /T (Tick) /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g)"
        b" /MK << /CA (8) >> /F 4 /Rect [10 60 30 80] /P 3 0 R"
        b" /AP << /N << /on 11 0 R /Off 12 0 R >> >> >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Ch /T (List) /Opt [(One) (Two)] /V (One)"
        b" /DA (/F1 10 Tf 0 g) /F 4 /Rect [40 10 150 50] /P 3 0 R /AP << /N 13 0 R >> >>",
        appearance(b"0 0 140 20", b"/Font << /F1 6 0 R >> ", b"/Tx BMC BT /F1 12 Tf 0 g 2 5 Td (Tessarin) Tj ET EMC"),
        appearance(b"0 0 20 20", b"", b"0 g 4 4 12 12 re f"),
        appearance(b"0 0 20 20", b"", b""),
        appearance(b"0 0 110 40", b"/Font << /F1 6 0 R >> ",
                   b"/Tx BMC BT /F1 10 Tf 0 g 2 28 Td (One) Tj 0 -12 Td (Two) Tj ET EMC")])


def damaged_pdfs(p):
    """PDFs with real damage, which poppler reports and cannot draw whole: a picture
    under a filter no reader knows, a picture the page's resources do not hold, and a
    string that never ends."""
    shapes = b"0.2 0.4 0.8 rg 20 20 260 160 re f\n0.9 0.6 0.1 rg 60 60 80 60 re f\n"
    pixels = bytes(range(0, 240, 20))
    image = (b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8"
             b" /Filter /SweepDecode /Length %d >>\nstream\n" % len(pixels) + pixels + b"\nendstream")
    hand_pdf(p("bad-pdf-filter.pdf"), shapes + b"q 100 0 0 80 150 60 cm /Im1 Do Q\n",
             b"<< /XObject << /Im1 5 0 R >> >>", [image])
    hand_pdf(p("bad-pdf-xobject.pdf"), shapes + b"q 100 0 0 80 150 60 cm /Im7 Do Q\n")
    hand_pdf(p("bad-pdf-string.pdf"), shapes + b"BT 20 100 Td (Sweep 2026 Tj ET\n")
    return ["bad-pdf-filter.pdf", "bad-pdf-xobject.pdf", "bad-pdf-string.pdf"]


def bad_huffman(im, path, warnings):
    """A whole JPEG whose one damage is a bad Huffman code: a run of 16 ones (no code has
    them all) written over its entropy-coded data, moved from the end back until libjpeg
    (the `warnings` tool) says exactly that and nothing else."""
    buf = io.BytesIO()
    im.save(buf, "JPEG", quality=90)
    data = buf.getvalue()
    sos = data.index(b"\xff\xda")
    start, end = sos + 2 + struct.unpack_from(">H", data, sos + 2)[0], len(data) - 2
    run = b"\xff\x00\xff\x00"
    for at in range(end - len(run), start, -1):
        if data[at - 1] == 0xFF:
            continue
        with open(path, "wb") as f:
            f.write(data[:at] + run + data[at + len(run):])
        said = subprocess.run([warnings, path], capture_output=True, text=True).stdout
        if said == "Corrupt JPEG data: bad Huffman code\n":
            return
    raise RuntimeError("no place for a bad Huffman code alone")


def with_restarts(source, path):
    """The JPEG coded again with a restart marker after every row of blocks, its
    coefficients and segments kept (jpegtran), as many cameras write them."""
    subprocess.run(["jpegtran", "-restart", "1", "-copy", "all", "-outfile", path, source], check=True)


def left_over(source, path, warnings, marker):
    """The JPEG with 32 bytes of coded data that no block reads left over before its
    end marker (0xd9) or its first restart marker (0xd0), as a damaged code leaves them;
    libjpeg (the `warnings` tool) must say exactly that and nothing else (of fewer bytes
    where it read some ahead into its last block)."""
    data = open(source, "rb").read()
    code = bytes([0xFF, marker])
    at = data.rindex(code) if marker == 0xD9 else data.index(code, data.index(b"\xff\xda"))
    write_left_over(data, at, marker, path, warnings)


def write_left_over(data, at, marker, path, warnings):
    """Writes `data` with 32 bytes of coded data inserted at `at`, before `marker`; libjpeg
    must say exactly that they are left over, and nothing else."""
    with open(path, "wb") as f:
        f.write(data[:at] + b"\x5a" * 32 + data[at:])
    said = subprocess.run([warnings, path], capture_output=True, text=True).stdout
    if not re.fullmatch(r"Corrupt JPEG data: \d+ extraneous bytes before marker 0x%02x\n" % marker, said):
        os.remove(path)
        raise RuntimeError(f"{os.path.basename(path)}: libjpeg says {said!r}, not only of data left over")


def float_tiff(im, path):
    """An RGB TIFF of 32-bit floating-point samples from 0 to 1, deflated with the
    floating-point predictor (tiffcp), as scientific tools write them: written plain by
    hand first, with fractions between the 8-bit levels."""
    a = np.asarray(im.convert("RGB"), np.float32)
    a += np.random.default_rng(51).uniform(-0.5, 0.5, a.shape).astype(np.float32)
    a = np.clip(a / 255, 0, 1).astype("<f4")
    h, w = a.shape[:2]
    tags = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 3, None), (259, 3, 1, 1), (262, 3, 1, 2), (273, 4, 1, None),
            (277, 3, 1, 3), (278, 4, 1, h), (279, 4, 1, a.nbytes), (284, 3, 1, 1), (339, 3, 3, None)]
    ifd_size = 2 + 12 * len(tags) + 4
    threes = 8 + ifd_size                # BitsPerSample 32,32,32, then SampleFormat 3,3,3
    pixels = threes + 12
    values = {258: threes, 273: pixels, 339: threes + 6}
    ifd = struct.pack("<H", len(tags))
    for tag, kind, count, value in tags:
        value = values.get(tag, value)
        ifd += struct.pack("<HHI", tag, kind, count) + (struct.pack("<HH", value, 0) if kind == 3 and count == 1
                                                         else struct.pack("<I", value))
    plain = path + ".plain"
    with open(plain, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0)
                + struct.pack("<6H", 32, 32, 32, 3, 3, 3) + a.tobytes())
    subprocess.run(["tiffcp", "-c", "zip:3", plain, path], check=True)
    os.remove(plain)


def ghostscript_pdf(folder, path):
    """An A4 page of shapes and text, linearized ("fast web view") by Ghostscript from a
    PostScript program of our own."""
    ps = os.path.join(folder, "page.ps")
    with open(ps, "w") as f:
        f.write("%!PS-Adobe-3.0\n<< /PageSize [595 842] >> setpagedevice\n"
                "0.95 0.93 0.85 setrgbcolor 0 0 595 842 rectfill\n"
                "0.2 0.4 0.8 setrgbcolor 60 420 300 220 rectfill\n"
                "0.9 0.6 0.1 setrgbcolor newpath 420 560 100 0 360 arc fill\n"
                "0 0.5 0.2 setrgbcolor 8 setlinewidth newpath 60 760 moveto 540 680 lineto stroke\n"
                "/Helvetica-Bold findfont 32 scalefont setfont 0 setgray 60 360 moveto (Tessarin sweep) show\n"
                "/Times-Roman findfont 14 scalefont setfont\n"
                "0 1 9 { 60 320 3 -1 roll 20 mul sub moveto (A line of text on a page Ghostscript wrote.) show } for\n"
                "showpage\n")
    # It reports its hint tables on stderr: shown only when it fails.
    gs = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-dFastWebView=true",
                         "-sOutputFile=" + path, ps], capture_output=True, text=True)
    os.remove(ps)
    if gs.returncode != 0:
        raise RuntimeError(f"gs ended with {gs.returncode}: {gs.stderr[-500:]}")


def pdftex_pdf(path):
    """A page as pdfTeX writes it (plain TeX, its own defaults: object streams, subsets of
    the Computer Modern Type 1 fonts): text, a coloured rule and two links to web
    addresses, borderless, as hyperref makes them."""
    link = lambda n, text: (r"\pdfstartlink attr{/Border [0 0 0]} user{/Subtype /Link /A << /S /URI"
                            r" /URI (https://example.org/%s) >>}%s\pdfendlink{}" % (n, text))
    tex = "\n".join([
        r"\pdfoutput=1 \nopagenumbers \parindent=0pt",
        r"\font\big=cmbx12 at 24pt {\big Tessarin sweep}\medskip",
        r"\pdfliteral{0.2 0.4 0.8 rg} \hrule height 12pt \pdfliteral{0 g}\medskip",
        r"A page of text as pdf\TeX\ writes it, with " + link("one", "a first link") + " and "
        + link("two", "a second one") + ". " + "Some more text to fill a paragraph of a few lines. " * 8,
        r"\bye", ""])
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "page.tex"), "w") as f:
            f.write(tex)
        env = dict(os.environ, SOURCE_DATE_EPOCH="1797312600", FORCE_SOURCE_DATE="1")
        subprocess.run(["pdftex", "-interaction=batchmode", "-halt-on-error", "-no-shell-escape", "page.tex"],
                       cwd=tmp, env=env, check=True, stdout=subprocess.DEVNULL)
        shutil.move(os.path.join(tmp, "page.pdf"), path)


def stray_byte(source, path):
    """The JPEG with one stray byte between its first two segments, which libjpeg reads
    through ("1 extraneous bytes before marker")."""
    data = open(source, "rb").read()
    second = 4 + struct.unpack_from(">H", data, 4)[0]
    with open(path, "wb") as f:
        f.write(data[:second] + b"\x00" + data[second:])


def jpeg_bytes(im, **options):
    buf = io.BytesIO()
    im.save(buf, "JPEG", quality=90, **options)
    return buf.getvalue()


def jpeg_segments(data):
    """A JPEG's segments up to its first scan and the scans after it: (offset, marker) of
    each, and for a scan the offset where its coded data end."""
    at, found = 2, []
    while at + 4 <= len(data):
        while data[at] == 0xFF and data[at + 1] == 0xFF:   # fill bytes
            at += 1
        if data[at] != 0xFF:
            at += 1          # a stray byte between segments
            continue
        code = data[at + 1]
        if code == 0xD9:
            found.append((at, code, None))
            break
        end = at + 2 + struct.unpack_from(">H", data, at + 2)[0]
        if code == 0xDA:
            # Coded data run to the next marker that is neither a stuffed zero nor a restart.
            while not (data[end] == 0xFF and data[end + 1] not in (0x00, 0xFF, *range(0xD0, 0xD8))):
                end += 1
            found.append((at, code, end))
        else:
            found.append((at, code, None))
        at = end
    return found


def padded(source, path, count):
    """The JPEG with `count` zero bytes before its end marker, as frames cut from camera
    and webcam streams are padded: libjpeg gives the unpadded file's pixels."""
    data = open(source, "rb").read()
    at = data.rindex(b"\xff\xd9")
    with open(path, "wb") as f:
        f.write(data[:at] + bytes(count) + data[at:])
    if Image.open(source).tobytes() != Image.open(path).tobytes():
        raise RuntimeError(f"{os.path.basename(path)}: not the unpadded file's pixels")


def with_comments(im, path, count):
    """A JPEG with `count` empty comment segments (FF FE 00 02) before its frame, more than
    any writer makes: libjpeg keeps each on a list it walks from its head."""
    data = jpeg_bytes(im)
    frame = next(at for at, code, _ in jpeg_segments(data) if code in (0xC0, 0xC1, 0xC2))
    with open(path, "wb") as f:
        f.write(data[:frame] + b"\xff\xfe\x00\x02" * count + data[frame:])


def stray_and_flip(im, path, warnings):
    """A JPEG with one stray byte before its first Huffman table (a remark alone) and one
    bit flipped in its coded data so that libjpeg leaves coded data over: both must be seen
    (libjpeg's own message handler passes on only the first). Bits are tried from the start
    of the coded data on until libjpeg (the `warnings` tool) says exactly these two."""
    data = jpeg_bytes(im)
    table = next(at for at, code, _ in jpeg_segments(data) if code == 0xC4)
    data = data[:table] + b"\x00" + data[table:]
    scan, _, end = next(s for s in jpeg_segments(data) if s[1] == 0xDA)
    start = scan + 2 + struct.unpack_from(">H", data, scan + 2)[0]
    wanted = re.compile(r"Corrupt JPEG data: 1 extraneous bytes before marker 0xc4\n"
                        r"Corrupt JPEG data: \d+ extraneous bytes before marker 0xd9\n")
    for at in range(start + 16, end - 16, 97):
        for bit in range(8):
            flipped = data[at] ^ (1 << bit)
            if 0xFF in (data[at], data[at - 1], flipped):
                continue
            with open(path, "wb") as f:
                f.write(data[:at] + bytes([flipped]) + data[at + 1:])
            if wanted.fullmatch(subprocess.run([warnings, path], capture_output=True, text=True).stdout):
                return
    os.remove(path)
    raise RuntimeError("no bit flip that leaves coded data over after a stray byte alone")


def progressive_left_over(im, path, warnings):
    """A progressive JPEG with 32 bytes of coded data that no block reads left over after
    one of its scans, before the next scan's Huffman table (or its scan header, where it
    has none): libjpeg must say exactly that and nothing else."""
    data = jpeg_bytes(im, progressive=True)
    segments = jpeg_segments(data)
    ends = [(end, segments[i + 1][1]) for i, (_, code, end) in enumerate(segments[:-1]) if code == 0xDA]
    at, marker = next((e for e in ends if e[1] == 0xC4), ends[0])
    write_left_over(data, at, marker, path, warnings)


def app_segment(marker, body):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body


def jpeg_kinds(p, note, can, icc, profiles):
    """The JPEGs the app's own decoding must read as Qt's reader did, each written by a
    writer that makes them: progressive and arithmetic coding, every chroma subsampling
    (at a size that leaves part of a block at the edges), grey, CMYK (Pillow, Adobe marker,
    no profile) and YCCK (ImageMagick, Adobe marker, the print profile in many segments,
    and again without it),
    an RGB profile in two segments, EXIF with a thumbnail in each orientation, an XMP
    block before the EXIF one, and a camera's preview appended after the end."""
    w, h = scaled(3010, 2010)
    im = photo(w, h, 61)
    im.save(p("kinds.ppm"))
    im.save(p("jpeg-progressive.jpg"), "JPEG", quality=90, progressive=True)
    note("jpeg-progressive.jpg")
    if can("cjpeg", "the cjpeg kinds (arithmetic, subsamplings, grey, a split profile)"):
        cjpeg = lambda name, *options: subprocess.run(
            ["cjpeg", "-quality", "90", *options, "-outfile", p(name), p("kinds.ppm")], check=True)
        cjpeg("jpeg-arithmetic.jpg", "-arithmetic")
        for name, sample in (("444", "1x1"), ("422", "2x1"), ("440", "1x2"), ("411", "4x1"), ("420", "2x2")):
            cjpeg(f"jpeg-{name}.jpg", "-sample", sample)
        cjpeg("jpeg-grey.jpg", "-grayscale")
        cjpeg("jpeg-profile-split.jpg", "-icc", os.path.join(profiles, "wide-tables.icc"))
        for n in ("arithmetic", "444", "422", "440", "411", "420", "grey", "profile-split"):
            note(f"jpeg-{n}.jpg")
    os.remove(p("kinds.ppm"))

    to_cmyk = ImageCms.buildTransform(ImageCms.ImageCmsProfile(io.BytesIO(icc["srgb"])),
                                      ImageCms.ImageCmsProfile(io.BytesIO(icc["cmyk"])), "RGB", "CMYK")
    cmyk = ImageCms.applyTransform(im, to_cmyk)
    cmyk.save(p("jpeg-cmyk-adobe.jpg"), "JPEG", quality=90)
    note("jpeg-cmyk-adobe.jpg")
    # ImageMagick writes CMYK as YCCK, the way libjpeg does by default.
    cmyk.save(p("kinds.tif"), "TIFF", icc_profile=icc["cmyk"])
    subprocess.run(["convert", p("kinds.tif"), "-quality", "90", p("jpeg-ycck-adobe.jpg")], check=True)
    os.remove(p("kinds.tif"))
    data = open(p("jpeg-ycck-adobe.jpg"), "rb").read()
    adobe = next((at for at, code, _ in jpeg_segments(data) if code == 0xEE), None)
    if adobe is None or data[adobe + 4:adobe + 9] != b"Adobe" or data[adobe + 15] != 2:
        raise RuntimeError("jpeg-ycck-adobe.jpg: ImageMagick wrote no YCCK")
    note("jpeg-ycck-adobe.jpg")
    # YCCK without a profile: read by the app's own decoding, not handed on for its profile.
    subprocess.run(["convert", p("jpeg-ycck-adobe.jpg"), "+profile", "*", "-quality", "90", p("jpeg-ycck-plain.jpg")],
                   check=True)
    note("jpeg-ycck-plain.jpg")

    thumbnail = jpeg_bytes(im.resize((160, 160 * h // w)))
    for o in range(1, 9):
        im.save(p(f"jpeg-exif-thumb-o{o}.jpg"), "JPEG", quality=90, exif=exif_with_thumbnail(o, thumbnail))
        note(f"jpeg-exif-thumb-o{o}.jpg")

    # XMP first, then the EXIF block that holds the turn.
    xmp = app_segment(0xE1, b"http://ns.adobe.com/xap/1.0/\0"
                      b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
                      b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
                      b'<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:CreatorTool="Sweep"/>'
                      b'</rdf:RDF></x:xmpmeta><?xpacket end="w"?>')
    data = jpeg_bytes(im, exif=exif_bytes(6))
    exif = data.index(b"\xff\xe1")
    with open(p("jpeg-xmp-exif-o6.jpg"), "wb") as f:
        f.write(data[:exif] + xmp + data[exif:])
    note("jpeg-xmp-exif-o6.jpg")

    # A camera's preview, a whole JPEG of its own, after the picture's end marker.
    with open(p("jpeg-preview-after.jpg"), "wb") as f:
        f.write(jpeg_bytes(im, exif=exif_bytes(1)) + jpeg_bytes(im.resize((w // 4, h // 4))))
    note("jpeg-preview-after.jpg")


def look(p, name, im):
    """How a picture the readers at hand read wrong looks (see open_picture)."""
    os.makedirs(p(".looks"), exist_ok=True)
    im.save(os.path.join(p(".looks"), name + ".png"))


def libtiff_kinds(p, note, tiff, im, icc):
    """TIFFs as libtiff reads them, which Qt or ImageMagick read wrong or read apart by
    an optional tag: 16 bits with associated alpha, no Photometric tag, signed samples,
    min-is-white grey and alpha in separate planes, RGB and RGBA of 16 bits in separate
    planes, an Orientation of 0."""
    w, h = im.size
    rgb = np.asarray(im, np.int64)
    grey = np.asarray(im.convert("L"), np.int64)
    ramp = np.asarray(Image.linear_gradient("L").resize((w, h)), np.int64)
    alpha = 60 + ramp * 195 // 255
    bits = lambda depth, n: (258, 3, n, depth if n == 1 else (depth, depth) if n == 2 else
                             struct.pack(f"<{n}H", *[depth] * n))
    bits16, bits8 = functools.partial(bits, 16), functools.partial(bits, 8)
    size = [(256, 4, 1, w), (257, 4, 1, h), (259, 3, 1, 1)]

    def strips(name, entries, data, rows=True, planes=1):
        counts = (279, 4, 1, len(data)) if planes == 1 else (279, 4, planes, struct.pack(f"<{planes}I",
                                                                                        *[len(data) // planes] * planes))
        offsets = (273, 4, planes, 0)
        tiff(p(name), size + entries + [offsets, counts] + ([(278, 4, 1, h)] if rows else []), data)
        note(name)

    # Bright translucent colours, premultiplied, 16 bits, one strip without RowsPerStrip.
    bright = np.clip(rgb + 120, 0, 255)
    a16 = alpha * 257
    premultiplied = (bright * 257 * a16[..., None] + 32767) // 65535
    data = np.dstack([premultiplied, a16]).astype("<u2").tobytes()
    strips("tiff-lt-rgba16-associated.tif", [bits16(4), (262, 3, 1, 2), (277, 3, 1, 4), (338, 3, 1, 1)], data, False)
    look(p, "tiff-lt-rgba16-associated.tif",
         Image.fromarray(np.dstack([bright, alpha]).astype(np.uint8), "RGBA"))
    # Grey without a Photometric tag: min-is-black, as the format's default.
    strips("tiff-lt-grey16-no-photometric.tif", [bits16(1), (277, 3, 1, 1)], (grey * 257).astype("<u2").tobytes(),
           False)
    look(p, "tiff-lt-grey16-no-photometric.tif", im.convert("L"))
    # Signed samples, the lowest darkest, with and without RowsPerStrip.
    signed = (grey * 257 - 32768).astype("<i2").tobytes()
    for rows in (True, False):
        name = f"tiff-lt-signed16{'' if rows else '-no-rowsperstrip'}.tif"
        strips(name, [bits16(1), (262, 3, 1, 1), (277, 3, 1, 1), (339, 3, 1, 2)], signed, rows)
        look(p, name, im.convert("L"))
    # Min-is-white grey and alpha, one plane each, at 8 and 16 bits.
    grey_alpha = Image.fromarray(np.dstack([grey, alpha]).astype(np.uint8), "LA")
    for depth in (8, 16):
        scale, kind = (1, "<u1") if depth == 8 else (257, "<u2")
        data = ((255 - grey) * scale).astype(kind).tobytes() + (alpha * scale).astype(kind).tobytes()
        name = f"tiff-lt-white-alpha-planes-{depth}.tif"
        strips(name, [(bits8 if depth == 8 else bits16)(2), (262, 3, 1, 0), (277, 3, 1, 2), (284, 3, 1, 2),
                      (338, 3, 1, 2)], data, planes=2)
        look(p, name, grey_alpha)
    # RGB and RGBA of 16 bits, one plane a sample, as scanners write them.
    for with_alpha in (False, True):
        planes = [rgb[..., c] for c in range(3)] + ([alpha] if with_alpha else [])
        data = b"".join((plane * 257).astype("<u2").tobytes() for plane in planes)
        name = f"tiff-lt-rgb{'a' if with_alpha else ''}16-planes.tif"
        strips(name, [bits16(len(planes)), (262, 3, 1, 2), (277, 3, 1, len(planes)), (284, 3, 1, 2)]
               + ([(338, 3, 1, 2)] if with_alpha else []), data, planes=len(planes))
        look(p, name, Image.fromarray(np.dstack(planes).astype(np.uint8), "RGBA" if with_alpha else "RGB"))
    # An Orientation of 0, which libtiff reads as top-left.
    strips("tiff-lt-orientation-0.tif", [bits8(3), (262, 3, 1, 2), (274, 3, 1, 0), (277, 3, 1, 3)], im.tobytes())
    look(p, "tiff-lt-orientation-0.tif", im)


def bmp_with_profile(im, path, profile, kind=b"MBED"):
    """A BMP with a version 5 header embedding `profile` (or, with `kind` LINK, naming its
    file): 24 bits for RGB, 8 with a grey palette for grey."""
    w, h = im.size
    grey = im.mode == "L"
    bpp = 8 if grey else 24
    rows = np.asarray(im, np.uint8)[::-1]
    rows = rows if grey else rows[:, :, ::-1]
    stride = (w * bpp // 8 + 3) // 4 * 4
    pixels = np.zeros((h, stride), np.uint8)
    pixels[:, : w * bpp // 8] = rows.reshape(h, -1)
    pixels = pixels.tobytes()
    palette = b"".join(bytes([v, v, v, 0]) for v in range(256)) if grey else b""
    info = struct.pack("<IiiHHIIiiII", 124, w, h, 1, bpp, 0, len(pixels), 2835, 2835, 256 if grey else 0, 0) \
        + bytes(16) + kind[::-1] + bytes(48) + struct.pack("<IIII", 4, 124 + len(palette) + len(pixels), len(profile), 0)
    start = 14 + len(info) + len(palette)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", start + len(pixels) + len(profile), 0, 0, start) + info + palette + pixels
                + profile)


def gif_with_profile(im, path, profile):
    """A GIF carrying `profile` in an ICCRGBG1 application extension, as ImageMagick
    writes one, before its first image."""
    buf = io.BytesIO()
    (im.convert("L") if im.mode == "L" else im.quantize(256)).save(buf, "GIF")
    data = buf.getvalue()
    flags = data[10]
    at = 13 + (3 * 2 ** ((flags & 7) + 1) if flags & 0x80 else 0)
    blocks = b"".join(bytes([len(profile[i:i + 255])]) + profile[i:i + 255] for i in range(0, len(profile), 255))
    with open(path, "wb") as f:
        f.write(data[:at] + b"\x21\xff\x0bICCRGBG1012" + blocks + b"\0" + data[at:])


def profile_pairs(p, note, icc, to_cmyk):
    """Pictures beside a profile of other samples than theirs, in every format that
    carries a profile: a grey, Lab, or CMYK one beside RGB, an RGB, Lab or CMYK one beside
    grey, an RGB or grey one beside CMYK (JPEG and TIFF, which hold CMYK). The profile is
    left out: each looks as its pixels are."""
    w, h = scaled(1200, 900)
    rgb = photo(w, h, 54)
    pictures = {"rgb": rgb, "grey": rgb.convert("L"), "cmyk": ImageCms.applyTransform(rgb, to_cmyk)}
    pairs = [("grey", "rgb"), ("lab", "rgb"), ("cmyk", "rgb"), ("wide", "grey"), ("lab", "grey"), ("cmyk", "grey"),
             ("wide", "cmyk"), ("grey", "cmyk")]
    writers = {
        "jpeg": ("jpg", ("rgb", "grey", "cmyk"), lambda im, path, prof: im.save(path, "JPEG", quality=90, icc_profile=prof)),
        "png": ("png", ("rgb", "grey"), lambda im, path, prof: im.save(path, "PNG", icc_profile=prof)),
        "tiff": ("tif", ("rgb", "grey", "cmyk"),
                 lambda im, path, prof: im.save(path, "TIFF", compression="tiff_lzw", icc_profile=prof)),
        "bmp": ("bmp", ("rgb", "grey"), bmp_with_profile),
        "gif": ("gif", ("rgb", "grey"), gif_with_profile),
    }
    # Named as before where the sweep had them already.
    known = {("tiff", "grey", "rgb"): "tiff-grey-profile-on-rgb.tif", ("tiff", "wide", "grey"): "tiff-rgb-profile-on-grey.tif",
             ("jpeg", "lab", "rgb"): "jpeg-lab-profile.jpg"}
    for fmt, (ext, holds, write) in writers.items():
        for prof, samples in pairs:
            if samples not in holds:
                continue
            name = known.get((fmt, prof, samples),
                             f"{fmt}-{'rgb' if prof == 'wide' else prof}-profile-on-{samples}.{ext}")
            write(pictures[samples], p(name), icc[prof])
            note(name)
            # Its pixels as they are: lossy ones as decoded, a CMYK one as Pillow makes RGB of it.
            pixels = Image.open(p(name))
            pixels.load()
            pixels = pixels.convert("L" if samples == "grey" else "RGB")
            look(p, name, pixels)

def icon_like(side, seed):
    """A rounded tile on transparency with a soft edge: an icon's picture."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:side, 0:side].astype(np.float32) / side
    d = np.maximum(np.abs(x - 0.5), np.abs(y - 0.5))
    alpha = np.clip((0.42 - d) * side / 3, 0, 1)
    c = rng.integers(40, 220, 3)
    rgb = np.stack([c[0] + 30 * x, c[1] + 30 * y, c[2] - 30 * x], -1)
    a = np.dstack([np.clip(rgb, 0, 255), alpha * 255]).astype(np.uint8)
    return Image.fromarray(a, "RGBA")


# Qt's Display P3 profile (QColorSpace(QColorSpace::DisplayP3).iccProfile()): 465 bytes, an odd length.
QT_DISPLAY_P3 = (
    "AAAB0QAAAAACQAAAbW50clJHQiBYWVogAAAAAAAAAAAAAAAAYWNzcAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAEAAPbW"
    "AAEAAAAA0y1RdAYEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAJclhZWgAAAPAAAAAU"
    "Z1hZWgAAAQQAAAAUYlhZWgAAARgAAAAUd3RwdAAAASwAAAAUY3BydAAAAUAAAAAMclRSQwAAAUwAAAAgZ1RSQwAAAUwAAAAg"
    "YlRSQwAAAUwAAAAgZGVzYwAAAWwAAABlWFlaIAAAAAAAAIPdAAA9vv///7xYWVogAAAAAAAASr8AALE3AAAKuVhZWiAAAAAA"
    "AAAoOwAAEQsAAMjLWFlaIAAAAAAAAPNPAAEAAAABFsJ0ZXh0AAAAAE4vQQBwYXJhAAAAAAADAAAAAmZmAADypwAADVkAABPQ"
    "AAAKW2Rlc2MAAAAAAAAAC0Rpc3BsYXkgUDMAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
)


def misread_pictures(p, note, icc):
    """Good files ImageMagick or Qt reads wrong, BMPs naming a colour profile, pictures
    carrying Qt's Display P3 profile (of odd length), and profiles of other samples than
    the picture's, each kind written out here."""
    import base64
    p3 = base64.b64decode(QT_DISPLAY_P3)
    w, h = scaled(1200, 900)
    im = photo(w, h, 51)

    # Grey and alpha TGA, image types 3 and 11 (16 bits a pixel), from either origin.
    la = im.convert("L")
    la.putalpha(Image.linear_gradient("L").resize((w, h)))
    for rle in (False, True):
        for origin, orientation in (("bottom", -1), ("top", 1)):
            name = f"tga-grey-alpha-{origin}{'-rle' if rle else ''}.tga"
            la.save(p(name), "TGA", rle=rle, orientation=orientation)
            note(name)

    def tiff(path, entries, data):
        """A classic little-endian TIFF by hand: entries (tag, type, count, value or bytes),
        the data where StripOffsets (and JPEGInterchangeFormat) point."""
        entries = sorted(entries)
        start = 8 + 2 + 12 * len(entries) + 4
        table, extra = struct.pack("<H", len(entries)), b""
        for tag, kind, count, value in entries:
            if tag in (273, 513):   # one strip, or one a plane of equal size
                value = start if count == 1 else struct.pack(f"<{count}I", *[start + i * len(data) // count
                                                                             for i in range(count)])
            if isinstance(value, tuple):   # two shorts, held in the entry itself
                table += struct.pack("<HHI2H", tag, kind, count, *value)
            elif isinstance(value, bytes):
                table += struct.pack("<HHII", tag, kind, count, start + len(data) + len(extra))
                extra += value + b"\0" * (len(value) % 2)
            else:
                table += struct.pack("<HHI", tag, kind, count) + struct.pack("<H2x" if kind == 3 else "<I", value)
        with open(path, "wb") as f:
            f.write(b"II*\0" + struct.pack("<I", 8) + table + struct.pack("<I", 0) + data + extra)

    rgb8 = (258, 3, 3, struct.pack("<3H", 8, 8, 8))
    # Min-is-white greys of 2 and 4 bits, uncompressed.
    grey = np.asarray(la.convert("L"), np.uint16)
    for bits in (2, 4):
        levels = (255 - grey) >> (8 - bits)
        per = 8 // bits
        padded = np.zeros((h, (w + per - 1) // per * per), np.uint16)
        padded[:, :w] = levels
        packed = np.zeros((h, padded.shape[1] // per), np.uint16)
        for k in range(per):
            packed |= padded[:, k::per] << (8 - bits * (k + 1))
        data = packed.astype(np.uint8).tobytes()
        name = f"tiff-min-is-white-{bits}.tif"
        tiff(p(name), [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, bits), (259, 3, 1, 1), (262, 3, 1, 0),
                       (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, h), (279, 4, 1, len(data))], data)
        note(name)
    # One uncompressed strip without RowsPerStrip.
    data = im.tobytes()
    tiff(p("tiff-no-rowsperstrip.tif"), [(256, 4, 1, w), (257, 4, 1, h), rgb8, (259, 3, 1, 1), (262, 3, 1, 2),
                                         (273, 4, 1, 0), (277, 3, 1, 3), (279, 4, 1, len(data))], data)
    note("tiff-no-rowsperstrip.tif")
    # Old-style JPEG: the strip a whole JFIF stream (4:2:0), JPEGInterchangeFormat pointing at it.
    buf = io.BytesIO()
    im.save(buf, "JPEG", quality=90, subsampling=2)
    jfif = buf.getvalue()
    tiff(p("tiff-old-jpeg.tif"), [(256, 4, 1, w), (257, 4, 1, h), rgb8, (259, 3, 1, 6), (262, 3, 1, 6),
                                  (273, 4, 1, 0), (277, 3, 1, 3), (278, 4, 1, h), (279, 4, 1, len(jfif)),
                                  (513, 4, 1, 0), (514, 4, 1, len(jfif)),
                                  (530, 3, 2, struct.pack("<2H", 2, 2))], jfif)
    note("tiff-old-jpeg.tif")

    # A palette BMP whose pixels start 100 bytes past its palette.
    buf = io.BytesIO()
    im.quantize(200).save(buf, "BMP")
    bmp = buf.getvalue()
    start = struct.unpack_from("<I", bmp, 10)[0]
    bmp = bmp[:2] + struct.pack("<I", len(bmp) + 100) + bmp[6:10] + struct.pack("<I", start + 100) + bmp[14:start] \
        + b"\x5a" * 100 + bmp[start:]
    with open(p("bmp-palette-gap.bmp"), "wb") as f:
        f.write(bmp)
    note("bmp-palette-gap.bmp")

    # 24-bit BMPs with a version 5 header naming Display P3: embedded, and linked (a file name).
    for name, kind, profile in (("bmp-p3-embedded.bmp", b"MBED", p3),
                                ("bmp-p3-linked.bmp", b"LINK", os.path.abspath(p("bmp-p3.icc")).encode() + b"\0")):
        bmp_with_profile(im, p(name), profile, kind)
        note(name)

    # Large enough for the resize and crop rows, in a quick run too.
    libtiff_kinds(p, note, tiff, photo(*scaled(2400, 1800), 52), icc)

    # Pictures carrying Qt's Display P3 profile, as PNG and TIFF.
    im.save(p("png-qt-p3.png"), icc_profile=p3)
    im.save(p("tiff-qt-p3.tif"), "TIFF", compression="tiff_lzw", icc_profile=p3)
    note("png-qt-p3.png")
    note("tiff-qt-p3.tif")


# ---------------------------------------------------------------- TIFF kinds
#
# TIFF pages over what the readings of a page branch on, as bench/tiff_kinds.py writes
# them: Photometric, bits, sample format, extra samples, planes, strips with or without
# RowsPerStrip, tiles, Orientation. Not its whole list (some 2450 pages): a set that
# holds every pair of values of those axes that its list holds, and the kinds readings
# went wrong on before; named tiffk-<its name>, and listed with their looks' origin in
# .looks/tiffk.tsv.

def tiff_kind_pages(size, planes):
    """Every page tiff_kinds.py lists (with the Orientation it gives each), by its name."""
    import tiff_kinds as tk
    pages, n = {}, 0
    for photometric, bits, fmt in tk.kinds():
        for extra in tk.EXTRAS:
            if photometric == "ycbcr" and extra != "none":
                continue
            for layout in tk.LAYOUTS:
                if photometric in ("logl", "logluv") and ("planar" in layout):
                    continue
                orientation = tk.ORIENTATIONS[n % len(tk.ORIENTATIONS)]
                pages.setdefault(("%s_%s%d_%s_%s" % (photometric, fmt, bits, extra, layout)),
                                 tk.Page(photometric, bits, fmt, extra, layout, orientation, size, planes))
                n += 1
    for photometric, bits, fmt in [("rgb", 8, "u"), ("black", 16, "u"), ("rgb", 16, "u"), ("white", 1, "u"),
                                   ("rgb", 32, "f"), ("black", 8, "s")]:
        for extra in ("none", "unassoc"):
            for orientation in tk.ORIENTATIONS:
                page = tk.Page(photometric, bits, fmt, extra, "contig-rows" if bits != 16 else "contig-norows",
                               orientation, size, planes)
                pages.setdefault(tk.name_of(page), page)
    return {tk.name_of(p): p for p in pages.values()}


def tiff_kind_choice(pages):
    """Names of pages holding every pair of values (Photometric, bits, format, extra
    samples, layout, Orientation) that the pages hold: each next one the page that holds
    most pairs not held yet."""
    axes = lambda p: (("ph", p.photometric), ("b", p.bits), ("f", p.fmt), ("x", p.extra), ("l", p.layout),
                      ("o", p.orientation))
    pairs_of = {name: {(a, b) for i, a in enumerate(axes(p)) for b in axes(p)[i + 1:]} for name, p in pages.items()}
    wanted = set().union(*pairs_of.values())
    chosen = []
    while wanted:
        best = max(sorted(pairs_of), key=lambda name: len(pairs_of[name] & wanted))
        chosen.append(best)
        wanted -= pairs_of[best]
    return chosen


# Kinds the readings went wrong on before, whatever the pairs hold: one strip with and
# without RowsPerStrip, signed samples of other kinds, two extra samples in planes.
TIFF_KINDS_ALWAYS = [
    "rgb_u8_extra0_contig-rows", "rgb_u8_extra0_contig-norows", "rgb_u16_extra0_contig-rows",
    "rgb_u16_extra0_contig-norows", "rgb_u8_extra0_planar-norows", "white_u32_none_contig-rows",
    "white_u32_none_contig-norows", "black_u32_none_contig-rows", "black_u32_none_contig-norows",
    "separated_s8_none_contig-rows", "separated_s16_none_contig-rows", "separated_s8_none_contig-norows",
    "cielab_s8_none_contig-rows", "cielab_s16_none_contig-rows", "logl_s16_none_contig-rows",
    "logluv_s16_none_contig-rows", "logluv_s16_none_tiles-contig", "rgb_u8_two_planar-rows", "rgb_u16_two_planar-rows",
    "rgb_u8_two_planar-norows", "rgb_u16_two_planar-norows", "rgb_u8_two_contig-rows", "black_u8_two_planar-rows",
]


def libtiff_defines(page):
    """Whether a page's look is libtiff's RGBA reading of it (tiff2rgba): where libtiff says
    what the samples mean (palette, CMYK, YCbCr, CIELab, LogL and LogLuv, RGB with extra
    samples other than one of alpha). Grey and RGB with or without one alpha look as the
    picture their samples were made of: libtiff's RGBA reading straightens or inverts a
    grey one's alpha by its layout, reads some 16-bit grey tiles wrong at their edge, and
    reads no signed samples nor those of 32 bits."""
    if page.photometric in ("white", "black", "none"):
        return False
    if page.photometric == "rgb" and page.extra in ("none", "assoc", "unassoc"):
        return False
    return page.fmt == "u" and page.bits <= 16 or page.photometric in ("logl", "logluv")


def made_of(page):
    """The picture a grey or RGB page's samples were made of (tiff_kinds.py's pattern), as
    a viewer shows it: quantized to its bits, min-is-white inverted, signed samples from
    the lowest (darkest) up, floats above 1 as 1, the first extra sample alpha where it is
    one (colours straight)."""
    w, h = page.width, page.height
    i = np.arange(w * h, dtype=np.int64).reshape(h, w)
    fraction = lambda s: ((i * 37 + s * 91 + 11) % 256) / 255.0
    alpha = np.where(i % 5 == 0, 1.0, 0.25 + ((i * 53) % 192) / 255.0)
    top = (1 << page.bits) - 1

    def level(v):
        if page.fmt == "f":
            return np.clip(v.astype(np.float16 if page.bits == 16 else np.float32).astype(np.float64), 0, 1)
        return np.round(v * top) / top
    colours = []
    premultiplied = page.extras[:1] == [1]
    for s in range(page.colours):
        v = fraction(s) * (alpha if premultiplied else 1)
        if page.fmt == "f":
            v = np.where(i == 3, 1.5, v)
        v = level(v)
        if premultiplied:
            a = level(alpha)
            v = np.where(a > 0, np.clip(v / np.where(a > 0, a, 1), 0, 1), 0)
        colours.append(1 - v if page.photometric == "white" else v)
    if page.extras[:1] in ([1], [2]):
        colours.append(level(alpha))
    mode = {1: "L", 2: "LA", 3: "RGB", 4: "RGBA"}[len(colours)]
    return Image.fromarray(np.clip(np.dstack(colours) * 255 + 0.5, 0, 255).astype(np.uint8).squeeze(), mode)


def oriented(im, orient):
    """A picture as a viewer shows it under a TIFF Orientation (0 and none: as stored)."""
    steps = {2: [Image.FLIP_LEFT_RIGHT], 3: [Image.ROTATE_180], 4: [Image.FLIP_TOP_BOTTOM], 5: [Image.TRANSPOSE],
             6: [Image.ROTATE_270], 7: [Image.TRANSVERSE], 8: [Image.ROTATE_90]}.get(orient or 1, [])
    for s in steps:
        im = im.transpose(s)
    return im


def libtiff_look(src):
    """The page as libtiff's RGBA reading (tiff2rgba) shows it; None where that reading
    refuses it."""
    if not shutil.which("tiff2rgba"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        dst = os.path.join(tmp, "out.tif")
        r = subprocess.run(["tiff2rgba", "-c", "none", src, dst], capture_output=True, timeout=120)
        if r.returncode != 0 or not os.path.exists(dst):
            return None
        im = Image.open(dst)
        im.load()
        im = im.convert("RGBA")
        if np.asarray(im.getchannel("A")).min() == 255:
            im = im.convert("RGB")
        return im


def tiff_kinds(p, note):
    """The chosen pages, each with its look (libtiff_defines), turned by its Orientation;
    pages of many planes a quarter a side; and grey ones of 4000 planes (as a user's 53 KB
    page), in planes and side by side, with and without RowsPerStrip."""
    import copy
    import tiff_kinds as tk
    size = (203, 151) if SMALL else (406, 302)   # odd: packed rows end within a byte, tiles overhang
    pages = tiff_kind_pages(size, 300)
    chosen = tiff_kind_choice(pages)
    for stem in TIFF_KINDS_ALWAYS:
        chosen += [n for n in pages if n.rsplit("_", 1)[0] == stem and n not in chosen][:1]
    # Besides the pairs: each Photometric, bits and format in every layout, and with every
    # extra samples in one strip without RowsPerStrip (libtiff's way in our sips).
    chosen += [n for n, page in pages.items() if (page.extra == "none" or page.layout == "contig-norows")
               and n not in chosen]
    todo = [pages[n] for n in chosen]
    # Pages of 4000 planes as tiff_kinds.py --big writes them (all extra samples of no stated
    # kind; in planes 400x300, one Deflate strip a plane), and 8-bit ones whose first extra
    # sample is alpha (read by our sips's own sample reading, not libtiff's RGBA reading).
    for bits in (8, 16):
        for layout in ("planar-norows", "planar-rows", "contig-norows", "contig-rows"):
            page = tk.Page("black", bits, "u", "many", layout, 1, (400, 300) if layout.startswith("planar") else (40, 30),
                           4000)
            page.extras, page.spp, page.big = [0] * 3999, 4000, 4000
            todo.append(page)
    for layout in ("planar-norows", "contig-norows"):
        todo.append(tk.Page("black", 8, "u", "many", layout, 1, (400, 300) if layout.startswith("planar") else (40, 30),
                            4000))
    os.makedirs(p(".looks"), exist_ok=True)
    listing = []
    for page in todo:
        if page.extra == "many" and page.width > 60 and page.spp <= 300:
            page.width, page.height = page.width // 4, page.height // 4
        name = "tiffk-" + tk.name_of(page) + (f"_{page.spp}planes{'-alpha' if page.extras[0] else ''}"
                                              if page.extra == "many" and page.spp > 300 else "") + ".tif"
        size_written = page.write(p(name))
        origin, seen = "none", None
        if libtiff_defines(page):
            # tiff2rgba turns some orientations only: it reads the page without its tag.
            plain = copy.copy(page)
            plain.orientation = None
            with tempfile.TemporaryDirectory() as tmp:
                plain.write(os.path.join(tmp, "plain.tif"))
                seen = libtiff_look(os.path.join(tmp, "plain.tif"))
            origin = "tiff2rgba" if seen is not None else origin
        elif page.photometric in ("white", "black", "none", "rgb"):
            seen, origin = made_of(page), "samples"
        if seen is not None:
            oriented(seen, page.orientation).save(os.path.join(p(".looks"), name + ".png"))
        listing.append("\t".join([name, page.photometric, f"{page.fmt}{page.bits}", page.extra, page.layout,
                                  "none" if page.orientation is None else str(page.orientation), str(page.spp),
                                  origin, str(size_written)]))
        note(name)
    with open(os.path.join(p(".looks"), "tiffk.tsv"), "w") as f:
        f.write("name\tphotometric\tsamples\textra\tlayout\torientation\tsamples a pixel\tlook\tbytes\n")
        f.write("\n".join(listing) + "\n")

def generate(folder, driver, profiles, warnings):
    os.makedirs(folder, exist_ok=True)
    icc = {n: open(os.path.join(profiles, n + ".icc"), "rb").read()
           for n in ("wide", "adobe", "srgb", "cmyk", "grey", "lab")}
    p = lambda name: os.path.join(folder, name)
    made = []

    def note(name):
        made.append(name)
        print("  " + name, flush=True)

    def can(program, name, ready=True):
        """Whether a writer the sweep runs is here; a picture it would make is left out."""
        if shutil.which(program) and ready:
            return True
        print(f"sweep.py: no {program}: {name} left out", file=sys.stderr, flush=True)
        return False

    # Camera JPEGs: 12 and 48 MP in every orientation, some with profiles.
    for mp, (w, h) in (("12", scaled(4000, 3000)), ("48", scaled(8000, 6000))):
        im = photo(w, h, int(mp))
        for o in range(1, 9):
            im.save(p(f"cam{mp}-o{o}.jpg"), "JPEG", quality=90, exif=exif_bytes(o))
            note(f"cam{mp}-o{o}.jpg")
        for o, prof in (("6", "srgb"), ("1", "adobe"), ("8", "wide")):
            if mp == "48" and prof != "wide":
                continue
            im.save(p(f"cam{mp}-o{o}-{prof}.jpg"), "JPEG", quality=90, exif=exif_bytes(int(o)), icc_profile=icc[prof])
            note(f"cam{mp}-o{o}-{prof}.jpg")
    if can("jpegtran", "cam12-o6-restarts.jpg"):
        photo(*scaled(4000, 3000), 12).save(p("cam12.jpg"), "JPEG", quality=90, exif=exif_bytes(6))
        with_restarts(p("cam12.jpg"), p("cam12-o6-restarts.jpg"))
        os.remove(p("cam12.jpg"))
        note("cam12-o6-restarts.jpg")
    # Zero bytes before the end marker, as frames cut from camera and webcam streams have.
    for count in (4, 16, 64):
        padded(p("cam12-o1.jpg"), p(f"cam12-o1-pad{count}.jpg"), count)
        note(f"cam12-o1-pad{count}.jpg")

    # PNGs as each writer marks them.
    w, h = 1200, 900
    im = photo(w, h, 3)
    im.save(p("src.ppm"))
    subprocess.run(["convert", p("src.ppm"), p("png-im.png")], check=True)                 # sRGB + gAMA + cHRM
    os.remove(p("src.ppm"))
    # The sRGB chunk beside gAMA 1/2.2 and cHRM, as ImageMagick and many editors mark sRGB.
    chrm = struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)
    png_with_chunks(im, p("png-srgb.png"), [(b"sRGB", b"\0"), (b"gAMA", struct.pack(">I", 45455)), (b"cHRM", chrm)])
    png_with_chunks(im, p("png-gama22.png"), [(b"gAMA", struct.pack(">I", 45455))])        # gAMA 1/2.2 only
    png_with_chunks(im, p("png-gama18.png"), [(b"gAMA", struct.pack(">I", 55556))])        # gAMA 1/1.8 only
    im.save(p("png-pil.png"))
    im.save(p("png-iccp-wide.png"), icc_profile=icc["wide"])
    im.convert("L").save(p("png-grey.png"))
    Image.fromarray((np.asarray(im.convert("L"), np.uint16) * 257).astype(np.uint16)).save(p("png-grey16.png"))
    im.quantize(64).save(p("png-palette.png"), transparency=0)
    rgba = im.convert("RGBA")
    rgba.putalpha(Image.linear_gradient("L").resize((w, h)))
    rgba.save(p("png-rgba.png"))
    for n in ("png-im.png", "png-srgb.png", "png-gama22.png", "png-gama18.png", "png-pil.png", "png-iccp-wide.png", "png-grey.png",
              "png-grey16.png", "png-palette.png", "png-rgba.png"):
        note(n)
    subprocess.run([driver, "generate-qt", folder, str(w)], check=True, stderr=subprocess.DEVNULL)
    for n in ("qt.png", "qt-grey.png", "qt.pdf"):
        os.rename(p(n), p(n.replace("qt", "png-qt", 1) if n.endswith("png") else "pdf-qt.pdf"))
        note(n.replace("qt", "png-qt", 1) if n.endswith("png") else "pdf-qt.pdf")

    # 16-bit and CMYK pictures of 6 MP.
    w6, h6 = (600, 400) if SMALL else (3000, 2000)
    big = photo(w6, h6, 6)
    # Noise in the low byte, clipped: a light sample must not wrap round to black.
    wide16 = np.clip(np.asarray(big, np.int32) * 257 + np.random.default_rng(7).integers(0, 200, (h6, w6, 3)),
                     0, 65535).astype(">u2")
    with open(p("src16.ppm"), "wb") as f:
        f.write(b"P6\n%d %d\n65535\n" % (w6, h6) + wide16.tobytes())
    subprocess.run(["convert", p("src16.ppm"), "-depth", "16", p("png-16.png")], check=True)
    os.remove(p("src16.ppm"))
    note("png-16.png")
    to_cmyk = ImageCms.buildTransform(ImageCms.ImageCmsProfile(io.BytesIO(icc["srgb"])),
                                      ImageCms.ImageCmsProfile(io.BytesIO(icc["cmyk"])), "RGB", "CMYK")
    cmyk = ImageCms.applyTransform(big, to_cmyk)
    cmyk.save(p("cmyk.jpg"), "JPEG", quality=90, icc_profile=icc["cmyk"])
    cmyk.save(p("cmyk.tif"), "TIFF", compression="tiff_lzw", icc_profile=icc["cmyk"])
    stray_byte(p("cmyk.jpg"), p("cmyk-stray.jpg"))
    note("cmyk.jpg")
    note("cmyk.tif")
    note("cmyk-stray.jpg")

    # Transparent GIFs.
    im.quantize(128).save(p("gif-pil.gif"), transparency=5)
    subprocess.run(["convert", p("png-rgba.png"), p("gif-im.gif")], check=True)
    note("gif-pil.gif")
    note("gif-im.gif")

    # Multi-page TIFFs of mixed pages.
    pages = [photo(800, 600, 11), photo(400, 300, 12).convert("L"), photo(300, 300, 13).quantize(32),
             ImageCms.applyTransform(photo(500, 400, 14), to_cmyk), icon_like(200, 15)]
    pages[0].save(p("tiff-pil.tif"), "TIFF", save_all=True, append_images=pages[1:], compression="tiff_lzw")
    subprocess.run(["convert", p("png-im.png"), p("png-grey.png"), p("png-rgba.png"), p("tiff-im.tif")], check=True)
    note("tiff-pil.tif")
    note("tiff-im.tif")
    if can("tiffcp", "tiff-float32.tif"):
        float_tiff(photo(w6, h6, 16), p("tiff-float32.tif"))
        note("tiff-float32.tif")

    # PDFs from other writers.
    Image.open(p("png-pil.png")).save(p("pdf-pil.pdf"), "PDF", resolution=150)
    hand_pdf(p("pdf-hand.pdf"))
    note("pdf-pil.pdf")
    note("pdf-hand.pdf")
    libreoffice_form(p("pdf-libreoffice-form.pdf"))
    note("pdf-libreoffice-form.pdf")
    if can("gs", "pdf-gs-linearized.pdf"):
        ghostscript_pdf(folder, p("pdf-gs-linearized.pdf"))
        note("pdf-gs-linearized.pdf")
    # pdftex without its format (texlive-base) writes nothing.
    formats = shutil.which("kpsewhich") and subprocess.run(["kpsewhich", "-engine=pdftex", "pdftex.fmt"],
                                                           capture_output=True).stdout.strip()
    if can("pdftex", "pdf-pdftex-links.pdf", formats):
        pdftex_pdf(p("pdf-pdftex-links.pdf"))
        note("pdf-pdftex-links.pdf")

    # BMP and TGA variants.
    small = photo(1000, 750, 21)
    small.save(p("bmp-24.bmp"))
    for kind in ("555", "1555", "565", "32", "fields32"):
        bmp(small, p(f"bmp-{kind}.bmp"), kind)
    for n in ("bmp-24.bmp", "bmp-555.bmp", "bmp-1555.bmp", "bmp-565.bmp", "bmp-32.bmp", "bmp-fields32.bmp"):
        note(n)
    for rle in (False, True):
        for origin, orientation in (("bottom", -1), ("top", 1)):
            name = f"tga-{origin}{'-rle' if rle else ''}.tga"
            small.save(p(name), "TGA", rle=rle, orientation=orientation)
            note(name)
    tga16(small, p("tga-16.tga"))
    note("tga-16.tga")

    # Damaged pictures ("bad-"), which every tool should refuse.
    for n in damaged_pdfs(p):
        note(n)
    bad_huffman(photo(1000, 750, 41), p("bad-jpeg-huffman.jpg"), warnings)
    note("bad-jpeg-huffman.jpg")
    # Coded data left over before the end marker, and before a restart marker.
    photo(1000, 750, 42).save(p("left-over.jpg"), "JPEG", quality=90)
    left_over(p("left-over.jpg"), p("bad-jpeg-left-over-end.jpg"), warnings, 0xD9)
    note("bad-jpeg-left-over-end.jpg")
    if can("jpegtran", "bad-jpeg-left-over-restart.jpg"):
        with_restarts(p("left-over.jpg"), p("left-over-restarts.jpg"))
        left_over(p("left-over-restarts.jpg"), p("bad-jpeg-left-over-restart.jpg"), warnings, 0xD0)
        os.remove(p("left-over-restarts.jpg"))
        note("bad-jpeg-left-over-restart.jpg")
    os.remove(p("left-over.jpg"))
    bad = photo(1000, 750, 43)
    stray_and_flip(bad, p("bad-jpeg-stray-flip.jpg"), warnings)
    progressive_left_over(bad, p("bad-jpeg-progressive-left-over.jpg"), warnings)
    note("bad-jpeg-stray-flip.jpg")
    note("bad-jpeg-progressive-left-over.jpg")

    # Whole pictures made hard to read ("hostile-"): refused with a reason, or written.
    # Empty comment segments before the frame of a 640 x 480 JPEG, at any size.
    for count in (40000, 100000) + (() if SMALL else (500000,)):
        with_comments(photo(640, 480, 44), p(f"hostile-jpeg-comments-{count}.jpg"), count)
        note(f"hostile-jpeg-comments-{count}.jpg")

    # Black-and-white photos with an RGB wide-gamut profile.
    bw = photo(*scaled(4000, 3000), 31, grey=True)
    bw.save(p("bw-wide.jpg"), "JPEG", quality=90, icc_profile=icc["wide"])
    bw.save(p("bw-adobe.png"), icc_profile=icc["adobe"])
    bw.save(p("bw-wide.tif"), "TIFF", compression="tiff_lzw", icc_profile=icc["wide"])
    for n in ("bw-wide.jpg", "bw-adobe.png", "bw-wide.tif"):
        note(n)

    misread_pictures(p, note, icc)
    profile_pairs(p, note, icc, to_cmyk)
    jpeg_kinds(p, note, can, icc, profiles)
    tiff_kinds(p, note)

    # Squares for the icon tools.
    for side in (512, 128):
        icon_like(side, side).save(p(f"sq{side}.png"))
        photo(side, side, side).save(p(f"sq{side}.jpg"), "JPEG", quality=92, exif=exif_bytes(6))
        note(f"sq{side}.png")
        note(f"sq{side}.jpg")


# ---------------------------------------------------------------- cases

# The rows of each tool: (row name, options, transform for the source comparison).
RW, RH = (200, 150) if SMALL else (800, 600)   # Resize takes pictures at least this large
FORMATS = ["BMP", "GIF", "JPEG", "JPEG2", "PICT", "PNG", "PSD", "SGI", "TGA", "TIFF"]
GENERAL_ROWS = (
    [("A-" + f, "fmt=%s%s" % (f, ";q=Hight quality (86%)" if f == "JPEG" else ""), ["none"]) for f in FORMATS]
    + [(f"B-{RW}x{RH}-PNG", f"fmt=PNG;w={RW};h={RH}", ["resize", RW, RH]),
       (f"B-{RW}x{RH}-BMP", f"fmt=BMP;w={RW};h={RH}", ["resize", RW, RH]),
       ("C-90-PNG", "fmt=PNG;deg=90;flip=No flipping", ["rotate", 90, ""]),
       ("C-45-PNG", "fmt=PNG;deg=45;flip=No flipping", ["rotate", 45, ""]),
       ("C-45-PICT", "fmt=PICT;deg=45;flip=No flipping", ["rotate", 45, ""]),
       ("C-0-H-TIFF", "fmt=TIFF;deg=0;flip=Horizontal", ["rotate", 0, "h"]),
       ("C-180-V-JPEG", "fmt=JPEG;deg=180;flip=Vertical", ["rotate", 180, "v"]),
       ("D-mask", "", ["mask"]),
       ("E-200x150-TL-PNG32", "fmt=PNG;pos=Top-left;depth=32 bits;w=200;h=150", ["crop", 200, 150, "tl"]),
       ("E-200x150-BR-BMP8", "fmt=BMP;pos=Bottom-right;depth=8 bits;w=200;h=150", ["crop", 200, 150, "br"]),
       # The stamp's batch (its own box left out of the difference from the source).
       ("Z-stamp-PNG", "fmt=PNG", ["stamp"])])
SQUARE_ROWS = {
    512: [("F-PNG", "fmt=PNG", ["square"]), ("F-TIFF", "fmt=TIFF", ["square"]),
          ("H-icon", "name=icon", ["square"]), ("K-favicon", "name=favicon", ["square"])],
    128: [("G-icon", "name=icon", ["square"]), ("K-favicon", "name=favicon", ["square"])],
}
TIFF_ROWS = [("J-pages", "name=Pages", ["page"])]


def cases(folder, out):
    """Every row on its pictures; ROWS and SOURCES (shell patterns, space-separated) keep
    some only."""
    rows_filter = os.environ.get("ROWS", "").split()
    sources_filter = os.environ.get("SOURCES", "").split()
    keep = lambda name, pats: not pats or any(fnmatch.fnmatch(name, p) for p in pats)
    lines = []
    for name in sorted(os.listdir(folder)):
        # The sweep's own: its made-by marker and the profiles folder.
        if name.startswith(".") or not keep(name, sources_filter):
            continue
        path = os.path.abspath(os.path.join(folder, name))
        if name.startswith("sq"):
            rows = SQUARE_ROWS[512 if name.startswith("sq512") else 128]
        else:
            rows = list(GENERAL_ROWS) + (TIFF_ROWS if name.endswith(".tif") else [])
        for row, options, transform in rows:
            if keep(row, rows_filter):
                lines.append((f"{name}~{row}", row[0], options, path, transform))
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "cases.tsv"), "w") as f:
        for case_id, letter, options, path, transform in lines:
            f.write("\t".join([case_id, letter, options, path, json.dumps(transform)]) + "\n")
    print(f"{len(lines)} cases")


def read_cases(out):
    with open(os.path.join(out, "cases.tsv")) as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


# ---------------------------------------------------------------- runs


def shards(all_cases, jobs):
    """The cases shared out so that each driver has about as many pixels to do."""
    load = [0] * jobs
    shares = [[] for _ in range(jobs)]
    cost = lambda c: os.path.getsize(c[3])
    for c in sorted(all_cases, key=cost, reverse=True):
        i = load.index(min(load))
        shares[i].append(c)
        load[i] += cost(c) + 200000
    return [p for p in shares if p]


def run_shard(side, driver, out, index, share, total, done, timeout):
    """One driver over its cases; a driver that ends before its last case (a crash, or a
    case past its time) is followed by another from the case after."""
    manifest = os.path.join(out, side, f"shard{index}.tsv")
    results = os.path.join(out, side, f"results{index}.tsv")
    with open(manifest, "w") as f:
        for c in share:
            f.write("\t".join(c[:4]) + "\n")
    open(results, "w").close()
    first = 0
    while first < len(share):
        proc = subprocess.run([driver, "run", manifest, os.path.join(out, side), results, str(first), str(timeout)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        recorded = sum(1 for _ in open(results))
        done[side] += recorded - first
        if recorded < len(share) and proc.returncode != 3:
            # The driver ended during case `recorded`: that case crashed it.
            why = proc.stderr.decode(errors="replace").strip().splitlines()[-1:] or [""]
            with open(results, "a") as f:
                f.write("\t".join([share[recorded][0], "crashed", "", f"driver ended ({proc.returncode}) {why[0]}"[:300], "0"]) + "\n")
            recorded += 1
            done[side] += 1
        first = recorded
        print(f"  {side}: {done[side]}/{total}", flush=True)


def run(side, driver, out, jobs, timeout=600):
    all_cases = read_cases(out)
    os.makedirs(os.path.join(out, side), exist_ok=True)
    shares = shards(all_cases, jobs)
    done = {side: 0}
    with ThreadPoolExecutor(len(shares)) as pool:
        for f in [pool.submit(run_shard, side, driver, out, i, share, len(all_cases), done, timeout)
                  for i, share in enumerate(shares)]:
            f.result()
    with open(os.path.join(out, f"{side}.tsv"), "w") as merged:
        for i in range(len(shares)):
            merged.write(open(os.path.join(out, side, f"results{i}.tsv")).read())


# ---------------------------------------------------------------- comparison

SRGB = ImageCms.createProfile("sRGB")


def bmp16(path):
    """A 16-bit BMP with each channel widened to 8 bits by repeating its high bits, as
    most readers do (Pillow leaves the low bits 0); None for other BMPs."""
    data = open(path, "rb").read()
    if data[:2] != b"BM" or struct.unpack_from("<H", data, 28)[0] != 16:
        return None
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    masks = (0x7C00, 0x03E0, 0x001F)
    if struct.unpack_from("<I", data, 30)[0] == 3:
        masks = struct.unpack_from("<III", data, 54)   # after a 40-byte header, or within a longer one
    stride = (w * 2 + 3) & ~3
    rows = np.frombuffer(data, np.uint8, stride * abs(h), offset).reshape(abs(h), stride)[:, : w * 2]
    px = rows.copy().view("<u2").astype(np.uint32)
    if h > 0:
        px = px[::-1]
    out = []
    for m in masks:
        shift = (m & -m).bit_length() - 1
        bits = bin(m).count("1")
        v = (px & m) >> shift
        out.append(((v << (8 - bits)) | (v >> (2 * bits - 8) if bits * 2 >= 8 else 0)).astype(np.float32))
    return np.dstack(out)


def open_picture(path, page=0):
    """A picture's page as Pillow reads it. Formats it does not read (TIFFs of
    floating-point samples), and JPEG 2000, whose samples of more than 8 bits it reads
    wrong, go through ImageMagick."""
    # A picture the readers here read wrong comes with its look.
    looks = os.path.join(os.path.dirname(path), ".looks", os.path.basename(path) + ".png")
    if page == 0 and os.path.exists(looks):
        path = looks
    try:
        if path.lower().endswith(".jp2"):
            raise ValueError("JPEG 2000")
        im = Image.open(path)
        im.seek(page)
        im.load()
    except Exception:
        with tempfile.TemporaryDirectory() as tmp:
            png = os.path.join(tmp, "p.png")
            subprocess.run(["convert", f"{path}[{page}]", png], check=True, capture_output=True)
            im = Image.open(png)
            im.load()
    return im


def decode(path, page=0):
    """A picture as a colour-managed viewer shows it: EXIF turn applied, through its
    profile to sRGB, on white."""
    if path.lower().endswith(".bmp"):
        widened = bmp16(path)
        if widened is not None:
            return widened
    im = open_picture(path, page)
    if path.lower().endswith((".jpg", ".jpeg", ".png", ".tif", ".tiff")):
        im = ImageOps.exif_transpose(im)
    if im.mode in ("I;16", "I;16B", "I"):
        im = Image.fromarray((np.asarray(im, np.uint32) >> 8).astype(np.uint8), "L")
    alpha = None
    if im.mode in ("RGBA", "LA", "PA", "P", "1") or "transparency" in im.info:
        rgba = im.convert("RGBA")
        alpha = rgba.getchannel("A")
    icc = im.info.get("icc_profile")
    # A profile counts only where its data are the picture's samples (RGB, grey, CMYK).
    data_space = {"RGB": b"RGB ", "RGBA": b"RGB ", "L": b"GRAY", "CMYK": b"CMYK"}.get(im.mode)
    if icc and data_space and icc[16:20] == data_space:
        try:
            profile = ImageCms.ImageCmsProfile(io.BytesIO(icc))
            mode = {"RGBA": "RGB"}.get(im.mode, im.mode)
            src = im.convert(mode) if mode != im.mode else im
            im = ImageCms.profileToProfile(src, profile, SRGB, outputMode="RGB")
        except Exception:
            im = im.convert("RGB")
    else:
        im = im.convert("RGB")
    rgb = np.asarray(im, np.float32)
    if alpha is not None:
        a = np.asarray(alpha, np.float32)[..., None] / 255
        rgb = rgb * a + 255 * (1 - a)
    return rgb


def source_picture(path, size_hint):
    if path.lower().endswith(".pdf"):
        if not shutil.which("pdftoppm"):
            return None
        with tempfile.TemporaryDirectory() as tmp:
            # poppler's remarks on pages it draws whole (form fields, hint tables) are not the sweep's.
            subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-singlefile", "-png", "-scale-to-x", str(size_hint[0]),
                            "-scale-to-y", str(size_hint[1]), path, os.path.join(tmp, "page")], check=True,
                           stderr=subprocess.DEVNULL)
            return decode(os.path.join(tmp, "page.png"))
    return decode(path)


def alpha_of(path):
    im = ImageOps.exif_transpose(open_picture(path))
    return np.asarray(im.convert("RGBA").getchannel("A"), np.float32)


# The stamp bench_sweep types into the palette: its text, font, size in pixels, and its
# margins from the bottom-right corner.
STAMP = {"text": "Sweep 2026", "font": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "size": 24, "margin": 10}


@functools.lru_cache(None)
def stamp_ink():
    """The stamp's ink, width and height in pixels: drawn at 1000 pixels, as the app makes
    its outline (unhinted, then scaled down), and measured."""
    font = ImageFont.truetype(STAMP["font"], 1000)
    box = font.getbbox(STAMP["text"])
    canvas = Image.new("L", (box[2] + 200, box[3] + 200))
    ImageDraw.Draw(canvas).text((100, 100), STAMP["text"], font=font, fill=255)
    l, t, r, b = canvas.getbbox()
    return (r - l) * STAMP["size"] / 1000, (b - t) * STAMP["size"] / 1000


def stamp_box(w, h):
    """The box the stamp is drawn in on a picture of w x h (left, top, right, bottom): its
    ink's outer corner at the bottom-right corner less the margins, as the app places it,
    two pixels more each side for the edge's shading."""
    iw, ih = stamp_ink()
    right, bottom = w - STAMP["margin"], h - STAMP["margin"]
    return (math.floor(right - iw) - 2, math.floor(bottom - ih) - 2, math.ceil(right) + 2, math.ceil(bottom) + 2)


def expected(source, transform, output_path, out_shape):
    """The source as Pillow shows it with the tool's own change applied; and a mask of
    the pixels that count (a turn's new corners do not)."""
    kind = transform[0]
    oh, ow = out_shape[:2]
    if kind == "page":
        page = int(os.path.basename(output_path).rsplit(".", 1)[0].rsplit("_", 1)[-1])
        pic = decode(source, page)
        return pic, None
    if source.lower().endswith(".pdf"):
        # A page's size in pixels is the app's to choose: known only where the output shows it.
        if kind == "crop" or (kind == "rotate" and transform[1] % 90):
            return None, None
        turned = kind == "rotate" and transform[1] % 180 == 90
        pic = source_picture(source, (oh, ow) if turned else (ow, oh))
    else:
        pic = source_picture(source, (ow, oh))
    if pic is None:
        return None, None
    if kind == "stamp":
        # All but the stamp's own box is the source's.
        mask = np.ones(pic.shape[:2], bool)
        (x0, y0, x1, y1) = stamp_box(pic.shape[1], pic.shape[0])
        mask[max(0, y0):max(0, y1), max(0, x0):max(0, x1)] = False
        return pic, mask
    if kind == "mask":
        a = alpha_of(source) if not source.lower().endswith(".pdf") else np.full(pic.shape[:2], 255, np.float32)
        v = 255 - a
        return np.repeat(v[..., None], 3, axis=2), None
    im = Image.fromarray(np.clip(pic + 0.5, 0, 255).astype(np.uint8))
    mask = None
    if kind in ("resize", "square"):
        size = (transform[1], transform[2]) if kind == "resize" else (ow, oh)
        im = im.resize(size, Image.LANCZOS)
    elif kind == "rotate":
        deg, flip = transform[1], transform[2]
        if deg % 90:
            m = Image.new("L", im.size, 255).rotate(-deg, expand=True, resample=Image.BILINEAR)
            m = m.point(lambda v: 255 if v == 255 else 0)
            mask = m
        im = im.rotate(-deg, expand=True, resample=Image.BICUBIC, fillcolor=(255, 255, 255))
        if flip == "h":
            im, mask = ImageOps.mirror(im), mask and ImageOps.mirror(mask)
        elif flip == "v":
            im, mask = ImageOps.flip(im), mask and ImageOps.flip(mask)
    elif kind == "crop":
        w, h, pos = transform[1], transform[2], transform[3]
        x = 0 if pos[1] == "l" else im.width - w
        y = 0 if pos[0] == "t" else im.height - h
        im = im.crop((x, y, x + w, y + h))
    pic = np.asarray(im, np.float32)
    if mask is not None:
        # Leave the edges out: the turned edge is drawn a little differently by each.
        mask = np.asarray(mask.filter(ImageFilter.MinFilter(5)), np.uint8) > 0
    return pic, mask


def fit(a, b, mask=None):
    """Both at one size: a size a turn gives one or two pixels apart is cut to the
    smaller from the middle; another is noted and the first scaled to the second."""
    note = ""
    if a.shape != b.shape:
        (ah, aw), (bh, bw) = a.shape[:2], b.shape[:2]
        if abs(ah - bh) <= 2 and abs(aw - bw) <= 2:
            h, w = min(ah, bh), min(aw, bw)
            cut = lambda x: x[(x.shape[0] - h) // 2:(x.shape[0] - h) // 2 + h, (x.shape[1] - w) // 2:(x.shape[1] - w) // 2 + w]
            a, b = cut(a), cut(b)
            mask = cut(mask) if mask is not None else None
        else:
            note = f"size {aw}x{ah} vs {bw}x{bh}"
            a = np.asarray(Image.fromarray(np.clip(a + 0.5, 0, 255).astype(np.uint8)).resize((bw, bh), Image.BILINEAR), np.float32)
    return a, b, mask, note


def difference(a, b, mask=None):
    """Max and RMSE in levels 0..255, and how many pixels differ at all."""
    d = np.abs(a - b).max(axis=2) if a.ndim == 3 else np.abs(a - b)
    sq = ((a - b) ** 2).mean(axis=2) if a.ndim == 3 else (a - b) ** 2
    if mask is not None:
        d, sq = d[mask], sq[mask]
    if d.size == 0:
        return 0.0, 0.0, 0
    return float(d.max()), float(math.sqrt(sq.mean())), int((d >= 1).sum())


def source_difference(source, transform, path, side, rel, notes):
    try:
        pic = decode(path)
        exp, mask = expected(source, transform, path, pic.shape)
        if exp is None:
            return None
        pic, exp, mask, note = fit(pic, exp, mask)
        if note:
            notes.append(f"{side} {rel}: {note}")
        return difference(pic, exp, mask)
    except Exception as e:
        notes.append(f"{side} {rel}: unreadable ({str(e)[:80]})")
        return (255.0, 255.0, -1)


def same_bytes(a, b):
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def damaged(source):
    """A damaged picture ("bad-"), which every tool should refuse."""
    return os.path.basename(source).startswith("bad-")


def hostile(source):
    """A whole picture made hard to read ("hostile-"): written is right, and so is refused
    with its reason."""
    return os.path.basename(source).startswith("hostile-")


def verdict(result):
    return result[1] if result else "missing"


def on_purpose(source, result):
    """A refusal that is right: a damaged picture refused, a hostile one refused with a
    message that says why (not a beep alone, not nothing)."""
    return verdict(result) == "refused" and (
        damaged(source) or (hostile(source) and result[3] not in ("", "beep", "nothing said")))


def compare_case(args):
    case, base, other, out, base_side, other_side = args
    case_id, letter, options, source, transform = case
    transform = json.loads(transform)
    row = {"base": base, "other": other}
    notes = ["damaged: should be refused"] if damaged(source) else ["hostile: written, or refused with a reason"] \
        if hostile(source) else []
    outs = {s: [o for o in r[2].split(";") if o] if r else [] for s, r in (("base", base), ("other", other))}
    # The pixel difference between the two sides, over the outputs both wrote.
    worst = None
    same = set()
    for rel in sorted(set(outs["base"]) & set(outs["other"])):
        if same_bytes(os.path.join(out, base_side, case_id, rel), os.path.join(out, other_side, case_id, rel)):
            same.add(rel)
            worst = worst or (0.0, 0.0, 0)
            continue
        try:
            a = decode(os.path.join(out, base_side, case_id, rel))
            b = decode(os.path.join(out, other_side, case_id, rel))
            a, b, _, note = fit(a, b)
            if note:
                notes.append(f"{rel}: {note}")
            d = difference(a, b)
        except Exception as e:
            notes.append(f"{rel}: unreadable ({str(e)[:80]})")
            d = (255.0, 255.0, -1)
        worst = d if worst is None or d[1] > worst[1] else worst
    if set(outs["base"]) != set(outs["other"]) and outs["base"] and outs["other"]:
        notes.append("outputs named differently")
    row["diff"] = worst
    # Each side's output against its source; an output the same as the base's is measured once.
    measured = {}
    for side, sidename in (("base", base_side), ("other", other_side)):
        worst = None
        for rel in outs[side]:
            if side == "other" and rel in same and rel in measured:
                d = measured[rel]
            else:
                d = source_difference(source, transform, os.path.join(out, sidename, case_id, rel), side, rel, notes)
                measured[rel] = d
            if d is not None:
                worst = d if worst is None or d[1] > worst[1] else worst
        row[side + "_src"] = worst
    row["notes"] = "; ".join(notes)
    return case_id, row


def read_results(path):
    results = {}
    if os.path.exists(path):
        for line in open(path):
            f = line.rstrip("\n").split("\t")
            if len(f) == 5:
                results[f[0]] = f
    return results


def compare(out, base_side, other_side, jobs):
    all_cases = read_cases(out)
    base = read_results(os.path.join(out, base_side + ".tsv"))
    other = read_results(os.path.join(out, other_side + ".tsv"))
    work = [(c, base.get(c[0]), other.get(c[0]), out, base_side, other_side) for c in all_cases]
    rows = {}
    with ProcessPoolExecutor(jobs) as pool:
        for n, (case_id, row) in enumerate(pool.map(compare_case, work, chunksize=1), 1):
            rows[case_id] = row
            if n % 25 == 0 or n == len(work):
                print(f"  compared {n}/{len(work)}", flush=True)
    fmt = lambda d: ("", "", "") if d is None else (f"{d[0]:.0f}", f"{d[1]:.2f}", str(d[2]))
    threshold = float(os.environ.get("THRESHOLD", "1.0"))
    table = os.path.join(out, "sweep.tsv")
    with open(table, "w") as f:
        f.write("\t".join(["case", "tool", "source", f"{base_side}", f"{base_side} reason", f"{base_side} ms",
                           f"{other_side}", f"{other_side} reason", f"{other_side} ms",
                           "sides max", "sides rmse", "sides changed px",
                           f"{base_side} vs source max", f"{base_side} vs source rmse",
                           f"{other_side} vs source max", f"{other_side} vs source rmse", "notes"]) + "\n")
        for c in all_cases:
            r = rows[c[0]]
            b, o = r["base"], r["other"]
            f.write("\t".join([c[0], c[1], os.path.basename(c[3]), verdict(b), b[3] if b else "", b[4] if b else "",
                               verdict(o), o[3] if o else "", o[4] if o else "", *fmt(r["diff"]),
                               *fmt(r["base_src"])[:2], *fmt(r["other_src"])[:2], r["notes"]]) + "\n")

    # The summary.
    count = lambda side, v: sum(1 for c in all_cases if verdict(rows[c[0]][side]) == v)
    kinds = ("written", "refused", "crashed", "timeout", "not-ready", "missing")
    print()
    print(f"{len(all_cases)} cases; table: {table}")
    for side, name in (("base", base_side), ("other", other_side)):
        print(f"  {name:>10}: " + ", ".join(f"{count(side, k)} {k}" for k in kinds if count(side, k)))
    # A refusal on purpose is right on either side; a damaged picture written is listed on its own.
    regressions = [c for c in all_cases if verdict(rows[c[0]]["base"]) == "written" and verdict(rows[c[0]]["other"]) != "written"
                   and not on_purpose(c[3], rows[c[0]]["other"])]
    mended = [c for c in all_cases if verdict(rows[c[0]]["base"]) != "written" and verdict(rows[c[0]]["other"]) == "written"
              and not damaged(c[3])]
    print(f"\nREGRESSIONS: written on {base_side}, not on {other_side} ({len(regressions)}):")
    for c in regressions:
        o = rows[c[0]]["other"]
        print(f"  {c[0]:<44} {verdict(o):<8} {(o[3] if o else '')[:150]}")
    print(f"\nwritten on {other_side}, not on {base_side} ({len(mended)}):")
    for c in mended:
        b = rows[c[0]]["base"]
        print(f"  {c[0]:<44} {verdict(b):<8} {(b[3] if b else '')[:150]}")
    ordinary = [c for c in all_cases if not damaged(c[3]) and not hostile(c[3]) and verdict(rows[c[0]]["other"]) != "written"]
    print(f"\nordinary pictures not written on {other_side}, on either side ({len(ordinary)}):")
    for c in ordinary:
        o = rows[c[0]]["other"]
        print(f"  {c[0]:<44} {verdict(o):<8} {(o[3] if o else '')[:150]}")
    bad = {}
    for c in all_cases:
        if damaged(c[3]):
            bad.setdefault(os.path.basename(c[3]), []).append(c)
    written = lambda side, cs: [c for c in cs if verdict(rows[c[0]][side]) == "written"]
    print(f"\nDAMAGED pictures (bad-*), which every tool should refuse: written on {base_side} "
          f"{sum(len(written('base', cs)) for cs in bad.values())}, on {other_side} "
          f"{sum(len(written('other', cs)) for cs in bad.values())}, of {sum(map(len, bad.values()))} cases:")
    for name, cs in bad.items():
        on_base, on_other = written("base", cs), written("other", cs)
        if on_base or on_other:
            print(f"  {name:<28} written on {base_side} {len(on_base)} of {len(cs)}, on {other_side} {len(on_other)}"
                  + (": " + " ".join(c[0].split("~", 1)[1] for c in on_other) if on_other else ""))
    purpose = [c for c in all_cases if on_purpose(c[3], rows[c[0]]["other"])]
    print(f"\nrefused on purpose on {other_side} (bad-* refused, hostile-* refused with a reason): {len(purpose)} cases,"
          f" of which written on {base_side} {len(written('base', purpose))}")
    tough = {}
    for c in all_cases:
        if hostile(c[3]):
            tough.setdefault(os.path.basename(c[3]), []).append(c)
    if tough:
        print(f"\nHOSTILE pictures (hostile-*), written or refused with a reason (longest ms; {other_side}'s first reason):")
    for name, cs in tough.items():
        tally = lambda side: ", ".join(f"{n} {k}" for k in kinds
                                       for n in [sum(1 for c in cs if verdict(rows[c[0]][side]) == k)] if n)
        longest = lambda side: max((int(rows[c[0]][side][4]) for c in cs
                                    if rows[c[0]][side] and rows[c[0]][side][4].isdigit()), default=0)
        reasons = [rows[c[0]]["other"][3] for c in cs if verdict(rows[c[0]]["other"]) == "refused"]
        print(f"  {name:<36} {base_side}: {tally('base')} ({longest('base')} ms); {other_side}: {tally('other')}"
              f" ({longest('other')} ms)" + (f"  {reasons[0][:120]}" if reasons else ""))
    differ = [c for c in all_cases if rows[c[0]]["diff"] and rows[c[0]]["diff"][1] > threshold]
    print(f"\noutputs that differ between the sides by RMSE > {threshold} levels ({len(differ)}):")
    for c in sorted(differ, key=lambda c: -rows[c[0]]["diff"][1]):
        d = rows[c[0]]["diff"]
        bs, os_ = rows[c[0]]["base_src"], rows[c[0]]["other_src"]
        src = f"vs source {bs[1]:.2f} -> {os_[1]:.2f}" if bs and os_ else ""
        print(f"  {c[0]:<44} max {d[0]:.0f} rmse {d[1]:.2f} changed {d[2]}  {src}")
    far = [c for c in all_cases if rows[c[0]]["other_src"] and rows[c[0]]["other_src"][1] > float(os.environ.get("SOURCE_THRESHOLD", "12"))]
    print(f"\n{other_side} outputs far from their source (RMSE > {os.environ.get('SOURCE_THRESHOLD', '12')} levels) ({len(far)}):")
    for c in sorted(far, key=lambda c: -rows[c[0]]["other_src"][1]):
        bs, os_ = rows[c[0]]["base_src"], rows[c[0]]["other_src"]
        print(f"  {c[0]:<44} rmse {os_[1]:.2f}" + (f" ({base_side} {bs[1]:.2f})" if bs else "") +
              (f"  {rows[c[0]]['notes'][:100]}" if rows[c[0]]["notes"] else ""))
    ms = lambda r: int(r[4]) if r and r[4].isdigit() else 0
    print(f"\nslowest cases ({other_side} ms, {base_side} ms):")
    for c in sorted(all_cases, key=lambda c: -ms(rows[c[0]]["other"]))[:12]:
        print(f"  {c[0]:<44} {ms(rows[c[0]]['other']):>8} {ms(rows[c[0]]['base']):>8}")
    total = lambda side: sum(ms(rows[c[0]][side]) for c in all_cases) / 1000
    print(f"\ntime of all cases: {base_side} {total('base'):.0f} s, {other_side} {total('other'):.0f} s")


if __name__ == "__main__":
    a = sys.argv[1:]
    if a[:1] == ["generate"] and len(a) == 5:
        generate(a[1], a[2], a[3], a[4])
    elif a[:1] == ["cases"] and len(a) == 3:
        cases(a[1], a[2])
    elif a[:1] == ["run"] and len(a) in (5, 6):
        run(a[1], a[2], a[3], int(a[4]), int(a[5]) if len(a) == 6 else 600)
    elif a[:1] == ["compare"] and len(a) == 5:
        compare(a[1], a[2], a[3], int(a[4]))
    else:
        sys.exit(__doc__)
