#!/usr/bin/env python3
"""What CTest lists of the built tests: each name says what it runs, never
the bytes of a parameter it could not print."""
import os
import pathlib
import re
import unittest

BUILD = pathlib.Path(os.environ.get("LMX_BIN_DIR", "build/bin")).parent


class TestListTest(unittest.TestCase):
    def test_every_parameterised_test_is_listed_by_a_readable_name(self):
        # The lists CTest reads, as the build wrote them: reading them writes
        # nothing into the build folder, which the round cannot write.
        lists = sorted((BUILD / "tests").glob("*_tests.cmake"))
        self.assertTrue(lists, BUILD)
        listed = "".join(path.read_text(encoding="utf-8") for path in lists)
        self.assertIn("GetParam() = ", listed)  # parameterised tests are there
        self.assertEqual(re.findall(r"^.*\d+-byte object <.*$", listed, re.M), [])


if __name__ == "__main__":
    unittest.main()
