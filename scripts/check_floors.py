#!/usr/bin/env python3
"""Fails when a file of the drawing program includes a header of a higher floor.

The floors are listed in main_program/README.md, lowest first, one line each
between the floors markers: a floor's folders (or files) in backticks."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
main = root / "main_program"
readme = (main / "README.md").read_text(encoding="utf-8")
block = re.search(r"<!-- floors -->\n(.*?)<!-- /floors -->", readme, re.S)
if not block:
    sys.exit("check_floors: no floor list in main_program/README.md")

floor_of = {}
for level, line in enumerate(l for l in block.group(1).splitlines() if l.strip()):
    for name in re.findall(r"`([^`]+)`", line):
        floor_of[name.rstrip("/")] = level


def floor(path: str) -> int:
    """Floor of a path relative to main_program/: its folder, or the file itself at the top."""
    first = path.split("/", 1)[0]
    if first in floor_of:
        return floor_of[first]
    sys.exit(f"check_floors: {path} lies on no floor; add it to main_program/README.md")


include = re.compile(r'^[ \t]*#[ \t]*include\s+"main_program/([^"]+)"', re.M)
faults = []
for source in sorted(main.rglob("*")):
    if source.suffix not in (".h", ".cpp"):
        continue
    rel = source.relative_to(main).as_posix()
    own = floor(rel)
    text = source.read_text(encoding="utf-8", errors="replace")
    for match in include.finditer(text):
        target = match.group(1)
        if floor(target) > own:
            line = text.count("\n", 0, match.start()) + 1
            faults.append(f"main_program/{rel}:{line}: includes main_program/{target}, a higher floor")

if faults:
    print("\n".join(faults))
    sys.exit(f"check_floors: {len(faults)} include(s) run up a floor")
print("check_floors: every include looks down")
