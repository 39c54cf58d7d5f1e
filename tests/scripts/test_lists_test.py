#!/usr/bin/env python3
"""What CTest lists of the built tests: each name says what it runs, never
the bytes of a parameter it could not print."""
import os
import pathlib
import re
import subprocess
import unittest

BUILD = pathlib.Path(os.environ.get("LMX_BIN_DIR", "build/bin")).parent


class TestListTest(unittest.TestCase):
    def test_every_parameterised_test_is_listed_by_a_readable_name(self):
        listed = subprocess.run(["ctest", "--test-dir", str(BUILD), "-N"], capture_output=True, text=True,
                                env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=120)
        self.assertEqual(listed.returncode, 0, listed.stdout + listed.stderr)
        self.assertIn("GetParam() = ", listed.stdout)  # parameterised tests are there
        self.assertEqual(re.findall(r"^.*\d+-byte object <.*$", listed.stdout, re.M), [])


if __name__ == "__main__":
    unittest.main()
