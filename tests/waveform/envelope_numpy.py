#!/usr/bin/python3
"""numpy's min/max envelope and cursor volts of one channel's codes, for the envelope test.

    envelope_numpy.py CODES VIEW_FIRST VIEW_SCANS COLUMNS CODE_SPAN CODE_OFFSET VOLT_SPAN CURSOR...

CODES holds the channel's codes, oldest first, as little-endian 16-bit words. The view
is VIEW_SCANS scans from VIEW_FIRST shared out over COLUMNS columns, column x taking scans
x*V//W up to (x+1)*V//W and at least one. Prints one line per column, its lowest and
highest code ("-" when no code falls in it), then one line per cursor scan: its volts by
the window's rule, (code - offset) / span x volt span in double kept single, or "-".
"""
import sys

import numpy

codes = numpy.fromfile(sys.argv[1], dtype="<u2")
first, view, columns = (int(a) for a in sys.argv[2:5])
code_span, code_offset, volt_span = int(sys.argv[5]), int(sys.argv[6]), float(sys.argv[7])
cursors = [int(a) for a in sys.argv[8:]]

x = numpy.arange(columns, dtype=numpy.int64)
begin = x * view // columns
end = numpy.maximum((x + 1) * view // columns, begin + 1)
for b, e in zip(begin + first, end + first):
    piece = codes[max(b, 0):max(min(e, len(codes)), 0)]
    print(f"{piece.min()} {piece.max()}" if piece.size else "-")
volts = ((codes.astype(numpy.float64) - code_offset) / code_span * volt_span).astype(numpy.float32)
for scan in cursors:
    print(repr(float(volts[scan])) if 0 <= scan < len(codes) else "-")
