#!/usr/bin/python3
"""Prints with pyhdf what a file holds: its attributes, then each data set's type, extents (the
library's order), values, attributes and dimensions. check_written.py PATH."""
import sys

from pyhdf.SD import SD, SDC

sd = SD(sys.argv[1], SDC.READ)
print('file', sorted(sd.attributes().items()))
for name, (dims, shape, kind, index) in sorted(sd.datasets().items(), key=lambda item: item[1][3]):
    sds = sd.select(name)
    data = sds[:]
    if kind == SDC.CHAR8:
        values = [bytes(row).rstrip(b'\0').decode() for row in data]
    else:
        values = data.ravel().tolist()
    print(name, kind, shape, values)
    for key, value in sorted(sds.attributes().items()):
        print('  attr', key, value)
    for i, dim_name in enumerate(dims):
        dim = sds.dim(i)
        info = dim.info()
        print('  dim', i, dim_name, info[1], dim.getscale() if info[2] else None, dim.attributes())
    sds.endaccess()
sd.end()
