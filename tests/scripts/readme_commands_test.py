#!/usr/bin/env python3
"""The README shows the run and the test command as command lines, CI runs
exactly the README's test command (which, as root, runs the tests again as
a user who is not root, as the README shows), the README names the palette's "１面"
and "終了" buttons by the tips the user sees on them (the palette shows
pictures only) and gives the questions "終了" asks, shows how to start the
launcher, and names every setting of parallel jobs the scripts read."""
import pathlib
import re
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def command_lines(text):
    """The lines of a file shown as commands: indented four blanks in the
    README, the lines that are no comment in a script."""
    return [line.strip() for line in text.splitlines() if line.strip() and not line.lstrip().startswith("#")]


class ReadmeCommandsTest(unittest.TestCase):
    def test_readme_shows_both_commands_and_ci_runs_its_test_command(self):
        readme = (ROOT / "README.md").read_text(encoding="utf-8").splitlines()
        shown = [line[4:] for line in readme if line.startswith("    ") and not line.startswith("     ")]
        self.assertIn("scripts/setup.sh && scripts/start.sh", shown)
        self.assertIn("scripts/setup.sh && scripts/test.sh", shown)
        ci = command_lines((ROOT / ".ci" / "run").read_text(encoding="utf-8"))
        runs = [line for line in ci if "scripts/" in line]
        # CI runs the README's test command, that and nothing else (as root
        # it runs the tests again as a user who is not root itself).
        self.assertEqual(runs, ["scripts/setup.sh && scripts/test.sh"], ci)
        self.assertIn("scripts/test_as_user.sh", shown)
        self.assertTrue(all(line.startswith(("set ", "cd ")) for line in ci if line not in runs), ci)

    def test_readme_gives_the_tips_of_the_palettes_one_view_and_end_buttons(self):
        palette = (ROOT / "main_program" / "main_window" / "palette.cpp").read_text(encoding="utf-8")
        readme = " ".join((ROOT / "README.md").read_text(encoding="utf-8").split())
        for button, caption in (("BtnSelect_new", "１面"), ("BtnEnd", "終了")):
            with self.subTest(caption=caption):
                tip = re.search(r'\{&MainPalette::%s, "%s", "([^"]+)"' % (button, caption), palette)
                self.assertIsNotNone(tip)
                self.assertIn('"%s"' % caption, readme)
                self.assertIn('its tip reads "%s"' % tip.group(1), readme)

    def test_readme_gives_the_questions_the_end_button_asks(self):
        palette = (ROOT / "main_program" / "main_window" / "palette.h").read_text(encoding="utf-8")
        readme = " ".join((ROOT / "README.md").read_text(encoding="utf-8").split())
        asked = {}
        for name in ("kQuitImportedMsg", "kQuitUnoutMsg"):
            asked[name] = re.search(r'%s = "([^"]+)"' % name, palette).group(1)
            self.assertIn('"%s"' % asked[name], readme)
        # After the round trip the figures were drawn back: it asks about the imported ones.
        self.assertRegex(readme, r'"%s", as after the round trip' % re.escape(asked["kQuitImportedMsg"]))

    def test_readme_says_how_to_start_the_launcher_its_messages_name(self):
        readme = (ROOT / "README.md").read_text(encoding="utf-8").splitlines()
        shown = [line[4:] for line in readme if line.startswith("    ") and not line.startswith("     ")]
        self.assertIn("build/bin/Lmx6_Menu", shown)

    def test_readme_names_every_limit_of_parallel_jobs_the_scripts_read(self):
        scripts = "".join(p.read_text(encoding="utf-8") for p in sorted((ROOT / "scripts").glob("*.sh")))
        read = set(re.findall(r"\b[A-Z_]+_PARALLEL_LEVEL\b", scripts))
        self.assertTrue({"CMAKE_BUILD_PARALLEL_LEVEL", "CTEST_PARALLEL_LEVEL"} <= read, read)
        readme = (ROOT / "README.md").read_text(encoding="utf-8")
        for name in sorted(read):
            self.assertIn(name, readme)


if __name__ == "__main__":
    unittest.main()
