#!/usr/bin/env python3
"""The floor check on small trees of its own: a clean tree passes; an upward
include (quoted, angled or relative), a folder on no floor and a floor that
names nothing fail."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_floors.py"

README = """# Floors
<!-- floors -->
- `low/`: the bottom
- `mid/` `side/`: above it
- `top/` `top.h`: the top
<!-- /floors -->
"""


class CheckFloorsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.dir.name)
        self.write("README.md", README)
        self.write("low/a.h", "#pragma once\n")
        self.write("mid/b.h", '#include "main_program/low/a.h"\n#include "main_program/side/c.h"\n')
        self.write("side/c.h", "#pragma once\n")
        self.write("top.h", '#include "main_program/mid/b.h"\n')
        self.write("top/d.cpp", '#include "main_program/top.h"\n#include <main_program/low/a.h>\n')

    def tearDown(self):
        self.dir.cleanup()

    def write(self, rel, text):
        path = self.root / "main_program" / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")

    def run_check(self):
        done = subprocess.run([sys.executable, str(SCRIPT), str(self.root)], capture_output=True, text=True)
        return done.returncode, done.stdout

    def assert_fails_with(self, *pieces):
        code, out = self.run_check()
        self.assertEqual(code, 1, out)
        for piece in pieces:
            self.assertIn(piece, out)

    def test_clean_tree_passes(self):
        # A comment that names a higher header is no include.
        self.write("low/e.cpp", '#include "main_program/low/a.h"\n// #include "main_program/top.h"\n')
        code, out = self.run_check()
        self.assertEqual(code, 0, out)

    def test_upward_includes_fail(self):
        cases = {  # kind: (the include, the header it names)
            "quoted": ('#include "main_program/mid/b.h"\n', "mid/b.h"),
            "angled": ("  #  include <main_program/top/x.h>\n", "top/x.h"),
            "relative": ('#include "../top.h"\n', "top.h"),
        }
        for kind, (text, target) in cases.items():
            with self.subTest(kind):
                self.write("low/a.h", "#pragma once\n" + text)
                self.write("top/x.h", "#pragma once\n")
                self.assert_fails_with(f"main_program/low/a.h:2: includes main_program/{target}, a higher floor")

    def test_top_level_header_has_its_floor(self):
        self.write("side/c.h", '#include "main_program/top.h"\n')
        self.assert_fails_with("main_program/side/c.h:1: includes main_program/top.h, a higher floor")

    def test_file_on_no_floor_fails(self):
        self.write("new_part/f.cpp", '#include "main_program/low/a.h"\n')
        self.write("low/g.cpp", '#include "main_program/new_part/f.h"\n')
        self.assert_fails_with("main_program/new_part/f.cpp: lies on no floor",
                               "main_program/low/g.cpp:1: includes main_program/new_part/f.h, which lies on no floor")

    def test_floor_naming_nothing_fails(self):
        (self.root / "main_program" / "side" / "c.h").unlink()
        (self.root / "main_program" / "side").rmdir()
        self.write("mid/b.h", '#include "main_program/low/a.h"\n')
        self.assert_fails_with("floor `side` names nothing")


if __name__ == "__main__":
    unittest.main()
