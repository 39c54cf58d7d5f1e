#!/usr/bin/env python3
"""Times python3-ezdxf's readfile on the temp.dxf of the DXF benchmarks.

Usage: ezdxf_read.py [FILE] [RUNS]

FILE defaults to $TMPDIR/lmx_dxf_bench/temp.dxf, which bench_main writes
(run it with --benchmark_filter=Dxf first). Prints the best and the median
time of RUNS readings (default 5) in milliseconds.
"""
import os
import statistics
import sys
import tempfile
import time

import ezdxf


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(tempfile.gettempdir(), "lmx_dxf_bench", "temp.dxf")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        doc = ezdxf.readfile(path)
        times.append((time.perf_counter() - start) * 1000.0)
    count = len(doc.modelspace())
    print("ezdxf %s readfile %s: %d entities, best %.1f ms, median %.1f ms"
          % (ezdxf.__version__, path, count, min(times), statistics.median(times)))


if __name__ == "__main__":
    main()
