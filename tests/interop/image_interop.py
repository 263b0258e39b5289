#!/usr/bin/python3
"""Image files written by tl64 open in Pillow and ImageMagick with the right size, mode and
pixels; files written by Pillow read back in tl64 with the right pixels and palettes.

Usage: image_interop.py TL64. Array row 0 is the picture's bottom row except for TIFF and ORDER.
"""
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

TL64 = os.path.abspath(sys.argv[1])
failures = []


def check(label, ok, detail=""):
    if not ok:
        failures.append(f"{label}: {detail}")


def run_tl(work, lines):
    script = os.path.join(work, "run.pro")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    env = dict(os.environ, HOME=work)
    out = subprocess.run([TL64, "run.pro"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=300)
    if "% Error" in out.stdout or "% Error" in out.stderr:
        failures.append("tl64 reported an error:\n" + out.stdout + out.stderr)
    # The libraries' own warnings never reach the terminal.
    for word in ("libpng", "TIFF", "Unknown field", "warning", "Warning"):
        if word in out.stdout or word in out.stderr:
            failures.append(f"library text ({word}) on the terminal:\n" + out.stdout + out.stderr)
    return out.stdout


TYPES = {1: np.uint8, 2: np.int16, 3: np.int32, 4: np.float32, 5: np.float64, 12: np.uint16,
         13: np.uint32, 14: np.int64, 15: np.uint64}


def dump(var, name):
    """tl64 statements writing SIZE(var) and its bytes to name.raw."""
    return (f"openw, 9, '{name}.raw' & writeu, 9, long(n_elements(size({var}))), size({var}, /l64) & "
            f"writeu, 9, {var} & close, 9")


def load(work, name):
    with open(os.path.join(work, name + ".raw"), "rb") as f:
        data = f.read()
    (count,) = struct.unpack_from("<i", data, 0)
    size = struct.unpack_from(f"<{count}q", data, 4)
    ndims, dims, type_code = size[0], size[1:1 + size[0]], size[1 + size[0]]
    values = np.frombuffer(data[4 + 8 * count:], dtype=TYPES[type_code])
    # First dimension fastest: reverse for NumPy's row-major order.
    return values.reshape(tuple(reversed(dims)) if ndims else ())


def flip(a):
    """Array rows in picture order (row 0 at the top)."""
    return a[::-1]


def tamrel_writes(work):
    lines = [
        "write_png, 'g.png', bindgen(5, 3) * 10b",
        "r = [0b, 255, 10, 20] & g = [0b, 0, 200, 30] & b = [0b, 0, 100, 40]",
        "write_png, 'p.png', bindgen(4, 2) mod 4b, r, g, b, transparent=[0, 128]",
        "write_png, 'c.png', bindgen(3, 4, 2)",
        "write_png, 'res.png', bindgen(2, 2), xresolution=72",
        "write_png, 'nores.png', bindgen(640, 480)",
        "write_jpeg, 'g.jpg', bindgen(16, 8) * 2b",
        "write_jpeg, 'c.jpg', bindgen(3, 16, 8), true=1",
        "write_tiff, 't8.tif', bindgen(5, 3)",
        "write_tiff, 't16.tif', uindgen(5, 3) * 1000us, /short",
        "write_tiff, 't32.tif', ulindgen(5, 3) * 100000ul, /long",
        "write_tiff, 'tf.tif', findgen(5, 3) / 3, /float",
        "write_tiff, 'tplanes.tif', bindgen(3, 4, 2), planarconfig=2",
        "write_tiff, 'trgb.tif', bindgen(3, 4, 2)",
        "for c = 0, 4 do write_tiff, 'tc' + strtrim(c, 2) + '.tif', bindgen(16, 8), compression=c",
        "write_gif, 'm2.gif', bindgen(4, 2) mod 2b, [0, 255], [0, 255], [0, 255]",
        "write_gif, 'm5.gif', bindgen(4, 2) mod 5b, bindgen(5) * 50b, bindgen(5), bindgen(5)",
        "write_gif, 'm256.gif', bindgen(16, 16), bindgen(256), reverse(bindgen(256)), bindgen(256)",
        "for k = 0, 2 do write_gif, 'anim.gif', bindgen(4, 3) + byte(k), /multiple, repeat_count=4096, delay_time=50",
        "write_gif, /close",
        "write_bmp, 'b8.bmp', bindgen(5, 3) * 10b",
        "write_bmp, 'b24.bmp', bindgen(3, 5, 3)",
        "write_tiff, 'big.tif', bytarr(1000, 1000)",
    ]
    run_tl(work, lines)
    p = lambda name: os.path.join(work, name)

    im = Image.open(p("g.png"))
    a = np.arange(15, dtype=np.uint8).reshape(3, 5) * 10
    check("PNG grey", im.mode == "L" and im.size == (5, 3) and np.array_equal(np.asarray(im), flip(a)))
    check("PNG grey without resolution has no pHYs", "dpi" not in im.info, str(im.info))
    im = Image.open(p("p.png"))
    idx = (np.arange(8, dtype=np.uint8) % 4).reshape(2, 4)
    check("PNG palette", im.mode == "P" and np.array_equal(np.asarray(im), flip(idx)))
    check("PNG palette entries", im.getpalette()[:12] == [0, 0, 0, 255, 0, 0, 10, 200, 100, 20, 30, 40],
          str(im.getpalette()[:12]))
    check("PNG tRNS", im.info.get("transparency") == b"\x00\x80\xff\xff", repr(im.info.get("transparency")))
    im = Image.open(p("c.png"))
    rgb = np.arange(24, dtype=np.uint8).reshape(2, 4, 3)
    check("PNG RGB", im.mode == "RGB" and np.array_equal(np.asarray(im), flip(rgb)))
    im = Image.open(p("res.png"))
    dpi = im.info.get("dpi", (0, 0))
    check("PNG pHYs from one resolution", abs(dpi[0] - 72) < 0.1 and abs(dpi[1] - 72) < 0.1, str(dpi))
    check("PNG no pHYs", "dpi" not in Image.open(p("nores.png")).info)

    im = Image.open(p("g.jpg"))
    g = (np.arange(128, dtype=np.uint8) * 2).reshape(8, 16)
    check("JPEG grey", im.mode == "L" and im.size == (16, 8) and
          np.abs(np.asarray(im).astype(int) - flip(g)).max() <= 8)
    im = Image.open(p("c.jpg"))
    check("JPEG colour", im.mode == "RGB" and im.size == (16, 8))

    expect = np.arange(15, dtype=np.uint8).reshape(3, 5)
    im = Image.open(p("t8.tif"))
    check("TIFF 8-bit", im.mode == "L" and np.array_equal(np.asarray(im), expect))
    im = Image.open(p("t16.tif"))
    check("TIFF 16-bit", np.array_equal(np.asarray(im).astype(np.int64), expect.astype(np.int64) * 1000),
          f"{im.mode} {np.asarray(im)}")
    tags = Image.open(p("big.tif")).tag_v2
    check("TIFF strips of a 1000 x 1000 image", tags.get(278) == 65 and len(tags.get(273)) == 16,
          f"{tags.get(278)} {len(tags.get(273))}")
    im = Image.open(p("tf.tif"))
    check("TIFF float", im.mode == "F" and
          np.allclose(np.asarray(im), np.arange(15, dtype=np.float32).reshape(3, 5) / 3))
    for name in ("tplanes.tif", "trgb.tif"):
        im = Image.open(p(name))
        check("TIFF " + name, im.mode == "RGB" and np.array_equal(np.asarray(im), rgb))
    ramp = np.arange(128, dtype=np.uint8).reshape(8, 16)
    for c in range(5):
        im = Image.open(p(f"tc{c}.tif"))
        diff = np.abs(np.asarray(im).astype(int) - ramp).max()
        check(f"TIFF compression {c}", diff <= (8 if c == 3 else 0), f"difference {diff}")
    try:
        im = Image.open(p("t32.tif"))
        check("TIFF 32-bit", np.array_equal(np.asarray(im).astype(np.int64),
                                            expect.astype(np.int64) * 100000), im.mode)
    except Exception as e:  # Pillow's own limit on unsigned 32-bit samples
        check("TIFF 32-bit opens", "cannot" in str(e), str(e))

    for name, n, w in (("m2.gif", 2, 4), ("m5.gif", 8, 4), ("m256.gif", 256, 16)):
        im = Image.open(p(name))
        check("GIF map " + name, im.mode == "P" and len(im.getpalette()) // 3 == n,
              f"{len(im.getpalette()) // 3}")
    im = Image.open(p("m5.gif"))
    check("GIF pixels", np.array_equal(np.asarray(im), flip((np.arange(8) % 5).reshape(2, 4))))
    check("GIF map entries", im.getpalette()[:15] == [0, 0, 0, 50, 1, 1, 100, 2, 2, 150, 3, 3, 200, 4, 4])
    im = Image.open(p("anim.gif"))
    check("GIF frames", im.n_frames == 3 and im.info.get("loop") == 4096, f"{im.n_frames} {im.info}")
    for k in range(3):
        im.seek(k)
        frame = np.asarray(im.convert("L"))
        check(f"GIF frame {k} delay", im.info.get("duration") == 500, str(im.info))
        check(f"GIF frame {k}", frame[0, 0] == 8 + k, str(frame))
    ident = subprocess.run(["identify", p("anim.gif")], capture_output=True, text=True).stdout
    check("identify sees three frames", ident.count("GIF 4x3") == 3, ident)

    im = Image.open(p("b8.bmp"))
    check("BMP 8-bit", im.size == (5, 3) and np.array_equal(np.asarray(im.convert("L")), flip(a)))
    im = Image.open(p("b24.bmp"))
    bgr = np.arange(45, dtype=np.uint8).reshape(3, 5, 3)
    check("BMP 24-bit", im.mode == "RGB" and np.array_equal(np.asarray(im), flip(bgr)[:, :, ::-1]))
    for name in ("g.png", "c.jpg", "t16.tif", "b24.bmp"):
        out = subprocess.run(["identify", p(name)], capture_output=True, text=True)
        check("identify " + name, out.returncode == 0, out.stderr)


def tiff_bytes(width, height, bits, data, photometric=1, colormap=None, extra=()):
    """A little-endian single-strip TIFF made by hand (for depths Pillow does not write)."""
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, bits), (259, 3, 1, 1),
               (262, 3, 1, photometric), (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, height),
               (279, 4, 1, len(data))] + list(extra)
    extra = b""
    if colormap is not None:
        entries.append((320, 3, len(colormap), 0))
    entries.sort()
    ifd_size = 2 + 12 * len(entries) + 4
    data_at = 8 + ifd_size
    cmap_at = data_at + len(data)
    out = bytearray(b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(entries)))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = data_at
        if tag == 320:
            value = cmap_at
            extra = struct.pack(f"<{len(colormap)}H", *colormap)
        if kind == 3 and count == 1:
            out += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, count, value)
    out += struct.pack("<I", 0) + data + extra
    return bytes(out)


def pillow_writes(work):
    p = lambda name: os.path.join(work, name)
    rng = np.random.default_rng(7)
    grey = rng.integers(0, 256, (6, 9), dtype=np.uint8)
    Image.fromarray(grey).save(p("g8.png"))
    for bits in (1, 2, 4):
        vals = rng.integers(0, 2 ** bits, (5, 7), dtype=np.uint8)
        np.save(p(f"g{bits}.npy"), vals)
        # Grey at low depth through a palette-free mode: write with Pillow's bits option.
        Image.fromarray((vals * (255 // (2 ** bits - 1))).astype(np.uint8)).save(p(f"g{bits}.png"), bits=bits)
    g16 = rng.integers(0, 65536, (4, 5), dtype=np.uint16)
    Image.fromarray(g16).save(p("g16.png"))
    pal = Image.fromarray(rng.integers(0, 4, (3, 5), dtype=np.uint8), mode="P")
    pal.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
    pal.save(p("pal.png"))
    rgba = rng.integers(0, 256, (3, 4, 4), dtype=np.uint8)
    Image.fromarray(rgba, mode="RGBA").save(p("rgba.png"))
    rgb = rng.integers(0, 256, (5, 6, 3), dtype=np.uint8)
    Image.fromarray(rgb).save(p("rgb.tif"))
    Image.fromarray(g16).save(p("g16.tif"))
    fl = rng.random((3, 4), dtype=np.float32)
    Image.fromarray(fl, mode="F").save(p("f.tif"))
    bits1 = rng.integers(0, 2, (3, 10), dtype=np.uint8)
    Image.fromarray(bits1 * 255).convert("1").save(p("b1.tif"))
    nibbles = rng.integers(0, 16, (3, 6), dtype=np.uint8)
    packed = bytes(np.concatenate([(row[0::2] << 4) | row[1::2] for row in nibbles]))
    cmap = [i * 4096 for i in range(16)] + [65535 - i * 4096 for i in range(16)] + [0x1234] * 16
    with open(p("p4.tif"), "wb") as f:
        f.write(tiff_bytes(6, 3, 4, packed, photometric=3, colormap=cmap))
    # Files that make libtiff and libpng warn: an unknown tag, an ancillary chunk with a bad CRC.
    with open(p("warn.tif"), "wb") as f:
        f.write(tiff_bytes(9, 6, 8, grey.tobytes(), extra=[(65000, 3, 1, 7)]))
    png = bytearray(open(p("g8.png"), "rb").read())
    chunk = b"tEXt" + b"Comment\0hello"
    png[33:33] = struct.pack(">I", len(chunk) - 4) + chunk + b"\0\0\0\0"
    open(p("warn.png"), "wb").write(bytes(png))
    Image.fromarray(grey).save(p("two.tif"), save_all=True,
                               append_images=[Image.fromarray(255 - grey)])
    gif = Image.fromarray(rng.integers(0, 16, (4, 7), dtype=np.uint8), mode="P")
    gif.putpalette([i * 5 for i in range(48)])
    gif.save(p("pil.gif"))
    # An interlaced GIF: rows stored in the four passes' order, then the descriptor's interlace
    # flag set; the reader must give them back in display order.
    display = (np.arange(24 * 5, dtype=np.uint8) % 7).reshape(24, 5)
    order = list(range(0, 24, 8)) + list(range(4, 24, 8)) + list(range(2, 24, 4)) + list(range(1, 24, 2))
    tall = Image.fromarray(display[order], mode="P")
    tall.putpalette([i * 12 for i in range(21)])
    tall.save(p("tall.gif"), interlace=False)
    raw = bytearray(open(p("tall.gif"), "rb").read())
    at = raw.find(b"\x2c\x00\x00\x00\x00\x05\x00\x18\x00")
    raw[at + 9] |= 0x40
    open(p("tall.gif"), "wb").write(bytes(raw))
    for bits, mode in ((1, "1"), (4, "P"), (8, "P"), (24, "RGB")):
        if mode == "1":
            img = Image.fromarray(bits1 * 255).convert("1")
        elif mode == "P":
            img = Image.fromarray(nibbles if bits == 4 else grey, mode="P")
            img.putpalette([v for i in range(256) for v in (i, 255 - i, i // 2)])
        else:
            img = Image.fromarray(rgb)
        if bits == 4:
            # Pillow writes no 4-bit BMP: one made by hand, bottom-up, 16 entries.
            rows = b"".join(bytes((row[0::2] << 4) | row[1::2]) + b"\0" for row in nibbles[::-1])
            table = b"".join(bytes((i // 2, 255 - i, i, 0)) for i in range(16))
            with open(p("b4.bmp"), "wb") as f:
                f.write(b"BM" + struct.pack("<IHHI", 14 + 40 + 64 + len(rows), 0, 0, 14 + 40 + 64) +
                        struct.pack("<IiiHHIIiiII", 40, 6, 3, 1, 4, 0, len(rows), 0, 0, 16, 0) + table + rows)
            # The same rows top-down (negative height).
            rows = b"".join(bytes((row[0::2] << 4) | row[1::2]) + b"\0" for row in nibbles)
            with open(p("b4top.bmp"), "wb") as f:
                f.write(b"BM" + struct.pack("<IHHI", 14 + 40 + 64 + len(rows), 0, 0, 14 + 40 + 64) +
                        struct.pack("<IiiHHIIiiII", 40, 6, -3, 1, 4, 0, len(rows), 0, 0, 16, 0) + table + rows)
        else:
            img.save(p(f"b{bits}.bmp"))
    smooth = np.fromfunction(lambda y, x, c: 100 + 50 * np.sin(x / 9.0 + c) + 40 * np.cos(y / 7.0),
                             (32, 48, 3)).astype(np.uint8)
    Image.fromarray(smooth).save(p("smooth.jpg"), quality=90)
    Image.fromarray(grey).save(p("grey.jpg"), quality=90)

    lines = []
    for name in ("g8.png", "g1.png", "g2.png", "g4.png", "g16.png", "rgba.png", "rgb.tif", "g16.tif",
                 "f.tif", "b1.tif", "warn.tif", "warn.png", "b1.bmp", "b4.bmp", "b4top.bmp", "b8.bmp", "b24.bmp", "tall.gif"):
        var = "v_" + name.replace(".", "_")
        lines.append(f"{var} = read_image('{name}') & " + dump(var, name))
    lines.append("x = read_png('pal.png', r, g, b) & " + dump("x", "pal") + " & " + dump("r", "pal_r") +
                 " & " + dump("g", "pal_g"))
    lines.append("x = read_tiff('p4.tif', r, g, b) & " + dump("x", "p4") + " & " + dump("r", "p4_r") +
                 " & " + dump("g", "p4_g") + " & " + dump("b", "p4_b"))
    lines.append("x = read_tiff('two.tif', image_index=1) & " + dump("x", "two1"))
    lines.append("read_gif, 'pil.gif', x, r, g, b & " + dump("x", "gif") + " & " + dump("r", "gif_r"))
    lines.append("x = read_bmp('b4.bmp', r, g, b) & " + dump("r", "b4_r") + " & " + dump("b", "b4_b"))
    lines.append("read_jpeg, 'grey.jpg', x & " + dump("x", "grey_jpg"))
    lines.append("ok = query_png('g16.png', q) & pt = [ok, q.pixel_type, q.channels] & " + dump("pt", "g16_query"))
    lines.append("read_jpeg, 'smooth.jpg', x & " + dump("x", "smooth_jpg"))
    run_tl(work, lines)

    def same(label, name, expected):
        try:
            got = load(work, name)
        except OSError as e:
            check(label, False, str(e))
            return
        ok = got.shape == expected.shape and np.array_equal(got, expected)
        check(label, ok, f"got {got.shape} {got.dtype} {got.ravel()[:8]}, expected {expected.shape} "
                         f"{expected.ravel()[:8]}")

    same("PNG 8-bit grey", "g8.png", flip(grey))
    for bits in (1, 2, 4):
        vals = np.load(p(f"g{bits}.npy"))
        same(f"PNG {bits}-bit grey", f"g{bits}.png", flip(vals * (255 // (2 ** bits - 1))))
    same("PNG 16-bit grey", "g16.png", flip(g16))
    same("PNG RGBA", "rgba.png", flip(rgba))
    same("PNG 16-bit query", "g16_query", np.array([1, 2, 1], np.int32))
    same("PNG palette indices", "pal", flip(np.asarray(pal)))
    same("PNG palette red", "pal_r", np.array([0, 255, 0, 0], np.uint8))
    same("PNG palette green", "pal_g", np.array([0, 0, 255, 0], np.uint8))
    same("TIFF RGB", "rgb.tif", rgb)
    same("TIFF 16-bit", "g16.tif", g16)
    same("TIFF float", "f.tif", fl)
    same("TIFF 1-bit", "b1.tif", bits1)
    same("TIFF 4-bit palette indices", "p4", nibbles)
    same("TIFF 4-bit palette red", "p4_r", np.array([(i * 4096) >> 8 for i in range(16)], np.uint8))
    same("TIFF 4-bit palette green", "p4_g", np.array([(65535 - i * 4096) >> 8 for i in range(16)], np.uint8))
    same("TIFF 4-bit palette blue", "p4_b", np.full(16, 0x12, np.uint8))
    same("TIFF second page", "two1", 255 - grey)
    same("TIFF with an unknown tag", "warn.tif", grey)
    same("PNG with a damaged ancillary chunk", "warn.png", flip(grey))
    # Pillow may reorder the palette it writes: compare with its own reading of the file.
    pil_gif = Image.open(p("pil.gif"))
    same("GIF indices", "gif", flip(np.asarray(pil_gif)))
    red = pil_gif.getpalette()[0::3]
    same("GIF red", "gif_r", np.array(red + [0] * (256 - len(red)), np.uint8))
    same("BMP 1-bit", "b1.bmp", flip(bits1))
    same("BMP 4-bit", "b4.bmp", flip(nibbles))
    same("BMP 4-bit top-down", "b4top.bmp", flip(nibbles))
    same("GIF interlaced", "tall.gif", flip(display))
    same("BMP 4-bit palette red", "b4_r", np.array(list(range(16)) + [0] * 240, np.uint8))
    same("BMP 4-bit palette blue", "b4_b", np.array([i // 2 for i in range(16)] + [0] * 240, np.uint8))
    same("BMP 8-bit", "b8.bmp", flip(grey))
    same("BMP 24-bit", "b24.bmp", flip(rgb)[:, :, ::-1])
    same("JPEG grey as Pillow decodes it", "grey_jpg", flip(np.asarray(Image.open(p("grey.jpg")))))
    got = load(work, "smooth_jpg").astype(int) if os.path.exists(p("smooth_jpg.raw")) else np.zeros(0)
    want = flip(np.asarray(Image.open(p("smooth.jpg")))).astype(int)
    check("JPEG colour near Pillow's decoding", got.shape == want.shape and np.abs(got - want).max() <= 6,
          f"{got.shape} {np.abs(got - want).max() if got.shape == want.shape else ''}")


def main():
    work = tempfile.mkdtemp()
    try:
        tamrel_writes(work)
        pillow_writes(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    print(f"{'ok' if not failures else 'failures: ' + str(len(failures))}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
