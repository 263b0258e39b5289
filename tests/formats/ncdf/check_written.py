"""Reads the files that write_files.pro made with python3-netcdf4: values, types and attributes."""
import sys

import netCDF4
import numpy as np

failures = []


def expect(what, got, wanted):
    same = (np.array_equal(np.asarray(got), np.asarray(wanted)) if not isinstance(wanted, str) else got == wanted)
    if not same:
        failures.append(f"{what}: got {got!r}, expected {wanted!r}")


def check_var(ds, name, dtype, values):
    v = ds[name]
    v.set_auto_maskandscale(False)
    expect(f"{name} type", str(v.dtype), dtype)
    expect(f"{name} values", v[:], np.array(values, dtype=object if dtype == "str" else dtype))


with netCDF4.Dataset("classic.nc") as ds:
    expect("classic format", ds.data_model, "NETCDF3_CLASSIC")
    check_var(ds, "b", "int8", [1, 127, -1])
    check_var(ds, "s", "int16", [-3, 0, 3])
    check_var(ds, "l", "int32", [-100000, 0, 100000])
    check_var(ds, "f", "float32", [1.5, -2.25, 3e10])
    check_var(ds, "d", "float64", [0.1, -1e-300, 1e300])
    check_var(ds, "r", "float32", [[0, 1, 2], [3, 4, 5], [7, 8, 9]])
    c = ds["c"]
    c.set_auto_chartostring(False)
    expect("c values", b"".join(c[:].tolist()), b"abc")
    expect("title", ds.getncattr("title"), "classic file")
    expect("version", ds.getncattr("version"), np.int32(3))
    expect("f scale", ds["f"].getncattr("scale"), np.array([0.5, 2], dtype="float32"))
    expect("f scale type", str(ds["f"].getncattr("scale").dtype), "float32")
    expect("d valid", ds["d"].getncattr("valid"), np.array([-1.0, 1.0]))
    expect("record count", len(ds.dimensions["time"]), 3)

with netCDF4.Dataset("offset64.nc") as ds:
    expect("offset64 format", ds.data_model, "NETCDF3_64BIT_OFFSET")
    check_var(ds, "grid", "float64", [[0, 1, 2, 3], [4, 5, -1, -2], [8, 9, -3, -4]])
    expect("comment", ds["grid"].getncattr("comment"), "block at [2,1]")

with netCDF4.Dataset("nc4.nc") as ds:
    expect("nc4 format", ds.data_model, "NETCDF4")
    check_var(ds, "ub", "uint8", [0, 255])
    check_var(ds, "us", "uint16", [0, 65534])
    check_var(ds, "ul", "uint32", [1, 4294967294])
    check_var(ds, "u64", "uint64", [0, 18446744073709551615])
    check_var(ds, "i64", "int64", [-9223372036854775807, 9223372036854775807])
    expect("str values", list(ds["str"][:]), ["first", "second string"])
    packed = ds["packed"]
    expect("packed filters", (packed.filters()["zlib"], packed.filters()["shuffle"],
                              packed.filters()["complevel"]), (True, True, 5))
    expect("packed chunks", packed.chunking(), [4, 2])
    want = np.arange(10, dtype="float32").reshape(5, 2) / 4
    check_var(ds, "packed", "float32", np.vstack([want, [[100, 101]]]))
    expect("nc4 title", ds.getncattr("title"), "netCDF-4 file")
    expect("sizes", ds.getncattr("sizes"), np.array([1, 2, 3], dtype="uint64"))
    expect("sizes type", str(ds.getncattr("sizes").dtype), "uint64")
    expect("names", list(ds.getncattr("names")), ["one", "two"])
    sub = ds.groups["sub"]
    check_var(sub, "counts", "int32", [10, 20, 30])
    expect("level", sub.getncattr("level"), np.int16(1))
    deep = sub.groups["inner"]["deep"]
    expect("deep", deep[:], [0.5, 1.5, 2.5])
    expect("deep units", deep.getncattr("units"), "K")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
