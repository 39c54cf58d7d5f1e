#!/usr/bin/env python3
"""Fails when a file of the drawing program includes a header of a higher floor.

The floors are listed in main_program/README.md, lowest first, one line each
between the floors markers: a floor's folders (or top-level files) in
backticks. Every source file of main_program/ must lie on a floor, and so must
every main_program/ header it includes, whether named from the repository
root ("main_program/..." or <main_program/...>) or relative to the file.

Usage: check_floors.py [REPOSITORY]  (default: the repository of this script)"""
import pathlib
import re
import sys

SOURCES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.M)


def read_floors(main: pathlib.Path) -> dict:
    """Floor number of each folder or top-level file named in the README."""
    readme = main / "README.md"
    if not readme.is_file():
        raise SystemExit(f"check_floors: no {readme}")
    block = re.search(r"<!-- floors -->\n(.*?)<!-- /floors -->", readme.read_text(encoding="utf-8"), re.S)
    if not block:
        raise SystemExit("check_floors: no floor list in main_program/README.md")
    floor_of = {}
    for level, line in enumerate(l for l in block.group(1).splitlines() if l.strip()):
        for name in re.findall(r"`([^`]+)`", line):
            floor_of[name.rstrip("/")] = level
    return floor_of


def check(root: pathlib.Path) -> list:
    """Every fault found under root/main_program, one line each."""
    main = root / "main_program"
    floor_of = read_floors(main)
    faults = [f"main_program/README.md: floor `{name}` names nothing in main_program/"
              for name in floor_of if not (main / name).exists()]

    def floor(rel: str):
        return floor_of.get(rel.split("/", 1)[0])

    for source in sorted(main.rglob("*")):
        if source.suffix not in SOURCES or not source.is_file():
            continue
        rel = source.relative_to(main).as_posix()
        own = floor(rel)
        if own is None:
            faults.append(f"main_program/{rel}: lies on no floor; add its folder to main_program/README.md")
            continue
        text = source.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            quote, name = match.groups()
            if name.startswith("main_program/"):
                target = name[len("main_program/"):]
            elif quote == '"' and (source.parent / name).is_file():
                resolved = (source.parent / name).resolve()
                if not resolved.is_relative_to(main.resolve()):
                    continue
                target = resolved.relative_to(main.resolve()).as_posix()
            else:
                continue
            line = text.count("\n", 0, match.start()) + 1
            where = f"main_program/{rel}:{line}"
            level = floor(target)
            if level is None:
                faults.append(f"{where}: includes main_program/{target}, which lies on no floor")
            elif level > own:
                faults.append(f"{where}: includes main_program/{target}, a higher floor")
    return faults


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    faults = check(root)
    if faults:
        print("\n".join(faults))
        print(f"check_floors: {len(faults)} fault(s)", file=sys.stderr)
        return 1
    print("check_floors: every include looks down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
