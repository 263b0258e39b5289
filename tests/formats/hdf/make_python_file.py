#!/usr/bin/python3
"""Writes with pyhdf the content write_files.pro writes: make_python_file.py PATH."""
import sys

import numpy as np
from pyhdf.SD import SD, SDC

sd = SD(sys.argv[1], SDC.WRITE | SDC.CREATE | SDC.TRUNC)
sd.attr('title').set(SDC.CHAR8, 'Tamrel test file')
sd.attr('version').set(SDC.INT32, [1, 2])


DTYPES = {SDC.UINT8: np.uint8, SDC.INT8: np.int8, SDC.INT16: np.int16, SDC.UINT16: np.uint16,
          SDC.INT32: np.int32, SDC.UINT32: np.uint32, SDC.FLOAT32: np.float32, SDC.FLOAT64: np.float64}


def plain(name, kind, dims, values):
    sds = sd.create(name, kind, dims)
    sds[:] = np.asarray(values, dtype=DTYPES[kind]).reshape(dims)
    sds.endaccess()


# Extents in the library's order (the reverse of the engine's).
plain('v_uint8', SDC.UINT8, [4], np.arange(4) + 250)
plain('v_int8', SDC.INT8, [2, 2], [1, 2, -2, -1])
plain('v_int16', SDC.INT16, [2, 2, 2], np.arange(8) - 4)
plain('v_uint16', SDC.UINT16, [3], np.arange(3) + 65000)
plain('v_int32', SDC.INT32, [2, 3], np.arange(6) - 100000)
plain('v_uint32', SDC.UINT32, [2, 2, 1], np.arange(4, dtype=np.uint32) + 4000000000)
plain('v_float32', SDC.FLOAT32, [5], np.arange(5) / 4)
plain('v_float64', SDC.FLOAT64, [3, 2], np.arange(6) / 8)

sds = sd.create('two', SDC.INT16, [2, 3])
sds[:] = np.array([[1, 2, 3], [4, 5, 6]], dtype=np.int16)
sds.setfillvalue(-9)
sds.setrange(1, 6)
sds.setdatastrs('two label', 'counts', 'I3', 'grid')
sds.setcal(2.0, 0.25, 10.0, 0.5, SDC.INT16)
sds.attr('note').set(SDC.CHAR8, 'a data set attribute')
sds.attr('weights').set(SDC.FLOAT64, [0.5, 1.5, 2.5])
dim = sds.dim(1)
dim.setname('col')
dim.setscale(SDC.FLOAT32, [10.0, 20.0, 30.0])
dim.setstrs('column', 'm', 'F4.1')
dim.attr('dim_note').set(SDC.CHAR8, 'along columns')
dim = sds.dim(0)
dim.setname('row')
dim.setscale(SDC.INT32, [100, 200])
sds.endaccess()

plain('three', SDC.FLOAT32, [2, 3, 4], np.arange(24))
sds = sd.create('text', SDC.CHAR8, [2, 6])
sds[:] = np.frombuffer(b'alpha\0beta\0\0', dtype='S1').reshape(2, 6)
sds.endaccess()
sds = sd.create('rle', SDC.UINT8, [8, 8])
sds.setcompress(SDC.COMP_RLE)
sds[:] = np.full((8, 8), 3, dtype=np.uint8)
sds.endaccess()
sds = sd.create('deflated', SDC.INT32, [4, 16])
sds.setcompress(SDC.COMP_DEFLATE, 5)
sds[:] = np.arange(64, dtype=np.int32).reshape(4, 16)
sds.endaccess()
sd.end()
