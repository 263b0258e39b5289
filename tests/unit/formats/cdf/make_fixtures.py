#!/usr/bin/env python3
"""Packs the reader fixtures with struct, field by field from the internal format description, so
the reader is tested against files our writer did not make. Run once; the files are kept."""
import math
import struct
import sys
import os

out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def pack_file(v3, encoding, row_major, zvars, attrs, multi_file=False):
    """zvars: (name, type, dims, varys, records as bytes list, pad or None, record numbers[, sparse
    records: 1 pad, 2 previous]).
    attrs: (name, scope, [(entry number, type, n, bytes)]). A multi-file CDF keeps no records:
    each variable's records go, one after another, into a file of its own, which the caller
    writes (returned beside the header as a list)."""
    o = "Q" if v3 else "I"
    ow = 8 if v3 else 4
    name_len = 256 if v3 else 64
    recs = []  # (offset-fixup aware) built as a list of bytearrays appended in order
    image = bytearray(struct.pack(">II", 0xCDF30001 if v3 else 0xCDF26002, 0x0000FFFF))

    def add(body_fields, rtype):
        at = len(image)
        size = ow + 4 + len(body_fields)
        image.extend(struct.pack(">" + o + "i", size, rtype) + body_fields)
        return at

    def patch(at, value):
        image[at:at + ow] = struct.pack(">" + o, value)

    # CDR: GDR offset, version, release, encoding, flags, rfuA, rfuB, increment, identifier, rfuE, copyright.
    flags = (1 if row_major else 0) | (0 if multi_file else 2)
    variable_files = []
    cdr = add(struct.pack(">" + o + "iiiiiiiii", 0, 3 if v3 else 2, 9 if v3 else 7, encoding, flags, 0, 0, 0, -1, -1)
              + b"fixture".ljust(256, b"\0"), 1)
    gdr = add(struct.pack(">" + o * 4 + "iiiii" + o + "iii", 0, 0, 0, 0, 0, len(attrs), -1, 0, len(zvars), 0, 0, 0, -1),
              2)
    patch(cdr + ow + 4, gdr)
    heads = gdr + ow + 4
    # Attributes.
    link = heads + 2 * ow
    for ai, (name, scope, entries) in enumerate(attrs):
        adr = add(struct.pack(">" + o + o + "iiiii" + o + "iii", 0, 0, scope, ai, len(entries),
                              max(e[0] for e in entries), 0, 0, 0, -1, -1) + name.encode().ljust(name_len, b"\0"), 4)
        patch(link, adr)
        link = adr + ow + 4
        elink = adr + 2 * ow + 4
        for num, etype, n, data in entries:
            aedr = add(struct.pack(">" + o + "iiiiiiiii", 0, ai, etype, num, n, 0, 0, 0, -1, -1) + data, 5)
            patch(elink, aedr)
            elink = aedr + ow + 4
    # zVariables.
    link = heads + ow
    for vi, (name, vtype, dims, varys, records, pad, numbers, *sparse) in enumerate(zvars):
        body = struct.pack(">" + o + "ii" + o + o + "iiiiiii" + o + "i", 0, vtype, max(numbers) if numbers else -1, 0, 0,
                           1 | (2 if pad is not None else 0), sparse[0] if sparse else 0, 0, -1, -1, 1, vi,
                           (1 << (8 * ow)) - 1, 0)
        body += name.encode().ljust(name_len, b"\0") + struct.pack(">i", len(dims))
        body += b"".join(struct.pack(">i", d) for d in dims) + b"".join(struct.pack(">i", v) for v in varys)
        if pad is not None:
            body += pad
        vdr = add(body, 8)
        patch(link, vdr)
        link = vdr + ow + 4
        if multi_file:
            variable_files.append(b"".join(records))
        elif numbers:
            n = len(numbers)
            vxr = add(struct.pack(">" + o + "ii", 0, n, n) + b"".join(struct.pack(">i", r) for r in numbers) * 2
                      + b"\0" * (ow * n), 6)
            patch(vdr + 2 * ow + 4 + 8, vxr)
            patch(vdr + 3 * ow + 4 + 8, vxr)
            for i, data in enumerate(records):
                vvr = add(data, 7)
                patch(vxr + 2 * ow + 4 + 8 + 8 * n + ow * i, vvr)
    patch(heads + 3 * ow, len(image))
    return (bytes(image), variable_files) if multi_file else bytes(image)


def write(name, data):
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(data)


big = ">"
little = "<"
# A 3.x file, big-endian (NETWORK), column major: INT2 values 2 x 3 per record, records 0 and 2
# written (record 1 virtual, read as the pad -9), and a global text entry.
def int2_records(endian, start):
    return [struct.pack(endian + "6h", *range(s, s + 6)) for s in start]


write("network_column.cdf", pack_file(True, 1, False,
                                      [("m", 2, [2, 3], [-1, -1], int2_records(big, [0, 20]),
                                        struct.pack(">h", -9), [0, 2])],
                                      [("title", 1, [(0, 51, 5, b"hello")])]))
# The same in IBMPC encoding, row major.
write("ibmpc_row.cdf", pack_file(True, 6, True,
                                 [("m", 2, [2, 3], [-1, -1], int2_records(little, [0, 20]), struct.pack("<h", -9),
                                   [0, 2])],
                                 [("title", 1, [(0, 51, 5, b"hello")])]))
# Sparse records, IBMPC encoding: INT2 pairs (10 r, 10 r + 1) for the records written. v and p have
# records 0, 1, 5, 6 and 9, v of the previous kind (a missing record reads as the last one written
# before it) and p of the pad kind (as the pad, -9); w, of the previous kind, has only 2 and 4
# (records 0 and 1 have none before them: the pad, -1).
def pairs(numbers):
    return [struct.pack("<2h", 10 * r, 10 * r + 1) for r in numbers]


write("sparse.cdf", pack_file(True, 6, True,
                              [("v", 2, [2], [-1], pairs([0, 1, 5, 6, 9]), struct.pack("<h", -9), [0, 1, 5, 6, 9], 2),
                               ("p", 2, [2], [-1], pairs([0, 1, 5, 6, 9]), struct.pack("<h", -9), [0, 1, 5, 6, 9], 1),
                               ("w", 2, [2], [-1], pairs([2, 4]), struct.pack("<h", -1), [2, 4], 2)],
                              [("title", 1, [(0, 51, 6, b"sparse")])]))
# A 2.7 file: offsets of four bytes, names of 64.
write("v27.cdf", pack_file(False, 6, True,
                           [("d", 45, [], [], [struct.pack("<d", 2.5)], None, [0])],
                           [("units", 2, [(0, 51, 1, b"m")])]))


# VAX forms, packed from their description: sign, exponent (excess 128 for F and D, 1024 for G)
# and fraction of 0.1fff x 2^e, the hidden bit dropped; 16-bit words from the sign's down, each
# little-endian. Exponent 0 with the sign set is the reserved operand.
def vax_words(sign, exponent, fraction, exp_bits, bits):
    s = sign << (bits - 1) | exponent << (bits - 1 - exp_bits) | fraction
    return b"".join(struct.pack("<H", (s >> (bits - 16 * (i + 1))) & 0xFFFF) for i in range(bits // 16))


def vax(x, exp_bits, bits, bias):
    if x == 0:
        return vax_words(0, 0, 0, exp_bits, bits)
    m, e = math.frexp(abs(x))
    frac_bits = bits - 1 - exp_bits
    return vax_words(1 if x < 0 else 0, e + bias, int(m * 2 ** (frac_bits + 1)) - 2 ** frac_bits, exp_bits, bits)


def vax_f(x):
    return vax(x, 8, 32, 128)


def vax_d(x):
    return vax(x, 8, 64, 128)


def vax_g(x):
    return vax(x, 11, 64, 1024)


reserved_d = vax_words(1, 0, 0, 8, 64)
# VAX encoding: FLOAT and DOUBLE records (the last DOUBLE the reserved operand, read as NaN), a
# little-endian INT4, an EPOCH16 entry of two D values, and a DOUBLE pad value.
for name, code, double in (("vax.cdf", 3, vax_d), ("alphavmsg.cdf", 15, vax_g)):
    write(name, pack_file(True, code, True,
                          [("f", 21, [3], [-1], [b"".join(vax_f(x) for x in (1.0, -2.5, 0.15625))], None, [0]),
                           ("d", 22, [], [], [double(x) for x in (0.1, -1e30)] + [reserved_d if double is vax_d else
                                                                                 vax_words(1, 0, 0, 11, 64)],
                            double(-7.5), [0, 1, 2]),
                           ("i", 4, [2], [-1], [struct.pack("<2i", 70000, -2)], None, [0])],
                          [("e", 1, [(0, 32, 1, double(63e9) + double(5e5))])]))
# A multi-file CDF in NETWORK encoding: the header, and the records of its two zVariables in
# m.z0 and m.z1.
header, files = pack_file(True, 1, True,
                          [("a", 2, [3], [-1], [struct.pack(">3h", 1, 2, 3), struct.pack(">3h", 4, 5, 6)], None,
                            [0, 1]),
                           ("b", 45, [], [], [struct.pack(">d", x) for x in (0.5, 1.5, 2.5)], None, [0, 1, 2])],
                          [("title", 1, [(0, 51, 5, b"multi")])], multi_file=True)
write("multi.cdf", header)
for i, data in enumerate(files):
    write("multi.z%d" % i, data)

# The same bytes for the unit tests, which compile them in.
with open(os.path.join(os.path.dirname(out_dir), "cdf_fixtures.inc"), "w") as inc:
    inc.write("// Made by make_fixtures.py from the files in fixtures/: name, then the bytes.\n")
    for name in sorted(os.listdir(out_dir)):
        data = open(os.path.join(out_dir, name), "rb").read()
        inc.write('TL_CDF_FIXTURE("%s", %s)\n' % (name, ", ".join("0x%02x" % b for b in data)))
