#!/usr/bin/python3
"""Writes real-shaped DXF seeds (R12 and R2000: lines, polylines, arcs,
circles, blocks with inserts, text) for the DXF fuzz targets. Each seed is
one mode byte followed by the file."""
import io
import math
import sys
from pathlib import Path

import ezdxf


def drawing(version, with_blocks):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    doc.layers.add("OUTLINE")
    doc.layers.add("12")
    msp.add_line((0, 0), (100, 0), dxfattribs={"layer": "OUTLINE"})
    msp.add_line((100, 0), (100, 60), dxfattribs={"layer": "12"})
    msp.add_circle((50, 30), 10)
    msp.add_arc((20, 20), 8, 30, 300)
    msp.add_arc((80, 40), 5, 350, 10, dxfattribs={"extrusion": (0, 0, -1)})
    pts = [(0, 0), (40, 0), (40, 25), (0, 25)]
    if version == "R12":
        msp.add_polyline2d(pts, close=True)
        msp.add_polyline2d([(0, 50), (30, 70), (60, 50)], dxfattribs={"flags": 129 & ~1})
    else:
        msp.add_lwpolyline(pts, close=True)
        msp.add_lwpolyline([(0, 50, 0, 0, 0.5), (30, 70), (60, 50)], format="xyseb")
        msp.add_polyline2d([(5, 5), (15, 5), (15, 15)], close=True)
    msp.add_text("A-1", dxfattribs={"insert": (5, 80), "height": 2.5})
    if with_blocks:
        blk = doc.blocks.new("HOLE")
        blk.add_circle((0, 0), 3)
        blk.add_line((-4, 0), (4, 0))
        msp.add_blockref("HOLE", (70, 15))
        msp.add_blockref("HOLE", (70, 45), dxfattribs={"xscale": 2, "rotation": 45})
    out = io.StringIO()
    doc.write(out)
    return out.getvalue().replace("\r\n", "\n").replace("\n", "\r\n").encode("cp932")


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    seeds = {
        "r12_shapes": (4, drawing("R12", False)),
        "r12_blocks": (5, drawing("R12", True)),
        "r2000_shapes": (4, drawing("R2000", False)),
        "r2000_blocks_3view": (1, drawing("R2000", True)),
        "r2000_section": (2, drawing("R2000", False)),
    }
    for name, (mode, data) in seeds.items():
        (folder / name).write_bytes(bytes([mode]) + data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/dxfin")
