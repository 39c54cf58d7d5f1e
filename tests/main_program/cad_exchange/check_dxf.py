#!/usr/bin/env python3
"""Re-reads a DXF file written by the program with an independent reader.

Usage: check_dxf.py FILE EXPECTED [FILE EXPECTED ...]

The file must load strictly as AC1009 in the code page its header names,
CP932, as any reader takes it (no encoding given), pass the audit without
errors, hold only LINE and POLYLINE entities, and hold exactly the entities
listed in EXPECTED, one a line:

    LINE <layer> <colour> <x1> <y1> <x2> <y2>
    POLYLINE <layer> <colour> <closed 0|1> <width or -> <n> <x y> * n

Fields are separated by tabs. Prints what differs and exits 1 on any fault.
"""
import math
import sys

import ezdxf


def same(a, b):
    return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)


def describe(e):
    kind = e.dxftype()
    layer = e.dxf.layer
    colour = e.dxf.get("color", 256)
    if kind == "LINE":
        s, t = e.dxf.start, e.dxf.end
        return [kind, layer, colour, s.x, s.y, t.x, t.y]
    if kind == "POLYLINE":
        w1 = e.dxf.get("default_start_width", None)
        w2 = e.dxf.get("default_end_width", None)
        if w1 != w2:
            return [kind, layer, colour, "start and end widths differ"]
        pts = []
        for v in e.vertices:
            pts += [v.dxf.location.x, v.dxf.location.y]
        return [kind, layer, colour, 1 if e.is_closed else 0, "-" if w1 is None else w1, len(e.vertices)] + pts
    return [kind]


def parse(line):
    f = line.rstrip("\n").split("\t")
    out = [f[0], f[1], int(f[2])]
    if f[0] == "LINE":
        out += [float(x) for x in f[3:7]]
    else:
        out += [int(f[3]), "-" if f[4] == "-" else float(f[4]), int(f[5])] + [float(x) for x in f[6:]]
    return out


def equal(got, want):
    if len(got) != len(want):
        return False
    for g, w in zip(got, want):
        if isinstance(w, float) and isinstance(g, (int, float)):
            if not same(float(g), w):
                return False
        elif g != w:
            return False
    return True


def check(path, expected):
    faults = []
    doc = ezdxf.readfile(path, errors="strict")
    if doc.dxfversion != "AC1009":
        faults.append("version %s, not AC1009" % doc.dxfversion)
    if doc.encoding != "cp932":
        faults.append("code page %s, not cp932" % doc.encoding)
    auditor = doc.audit()
    for err in auditor.errors:
        faults.append("audit: %s" % err.message)
    entities = list(doc.modelspace())
    for e in entities:
        if e.dxftype() not in ("LINE", "POLYLINE"):
            faults.append("entity type %s" % e.dxftype())
    with open(expected, encoding="utf-8") as f:
        want = [parse(l) for l in f if l.strip()]
    if len(entities) != len(want):
        faults.append("%d entities, %d expected" % (len(entities), len(want)))
    for i, (e, w) in enumerate(zip(entities, want)):
        got = describe(e)
        if not equal(got, w):
            faults.append("entity %d: got %r, want %r" % (i, got, w))
            if len(faults) > 20:
                break
    return faults


def main():
    args = sys.argv[1:]
    failed = False
    for path, expected in zip(args[0::2], args[1::2]):
        try:
            faults = check(path, expected)
        except Exception as e:  # a file the reader refuses
            faults = ["not readable: %s" % e]
        for f in faults:
            print("%s: %s" % (path, f))
        failed = failed or bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
