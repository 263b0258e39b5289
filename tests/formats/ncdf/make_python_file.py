"""Writes python.nc with python3-netcdf4 for Tamrel to read: strings, the unsigned and 64-bit
types, nested groups, a grid for hyperslab reads and an empty string record variable."""
import netCDF4
import numpy as np

with netCDF4.Dataset("python.nc", "w", format="NETCDF4") as ds:
    ds.createDimension("x", 5)
    ds.createDimension("y", 4)
    ds.createDimension("rec", None)
    grid = ds.createVariable("grid", "i4", ("y", "x"))
    grid[:] = np.arange(20, dtype="i4").reshape(4, 5)
    for name, kind, values in [("u1", "u1", [0, 200]), ("u2", "u2", [1, 65000]), ("u4", "u4", [2, 4000000000]),
                               ("u8", "u8", [3, 2**63 + 5]), ("i8", "i8", [-(2**62), 2**62])]:
        v = ds.createVariable(name, kind, ("x",))
        v[:2] = np.array(values, dtype=kind)
    text = ds.createVariable("text", str, ("y",))
    text[:] = np.array(["alpha", "", "gamma delta", "e"], dtype=object)
    ds.createVariable("nothing", str, ("rec",))
    ds.setncattr_string("label", "made by python")
    ds.setncattr_string("labels", ["p", "qr"])
    ds.setncattr("shorts", np.array([1, -2], dtype="i2"))
    a = ds.createGroup("a")
    b = a.createGroup("b")
    c = b.createGroup("c")
    c.createDimension("k", 2)
    deep = c.createVariable("deep", "f8", ("k",))
    deep[:] = [1.25, -1.25]
    deep.setncattr_string("where", "a/b/c")
