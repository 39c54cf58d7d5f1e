#!/usr/bin/env python3
"""A copy of this checkout in a folder whose path holds a character the
shell, Ninja, the compiler cache or CMake's file patterns give a meaning to
("'", "$NAME" with NAME unset, brackets, "*", "?") builds with the real
build script a
custom command's files (the shipped bitmaps) and a test program, whose
tests CTest then finds and runs; in a path CMake cannot build in ("#", ";",
a backslash, "$(", "${", "$ENV{") the build, run and test commands say
so before anything is built, naming the characters, with status 1. Each
folder is a case of its own: the builds run at once."""
import os
import pathlib
import pwd
import shutil
import subprocess
import tempfile
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
BITMAPS = ("acad.bmp", "draxel.bmp", "rudwick.bmp", "zwCad.bmp", "zwCad_Pallot.bmp")
DEADLINE = 840  # seconds for a build; the bound of a fault, not a measure

# Folder names that build; those refused, with the words naming the
# characters and the README's example of them.
BUILT = {
    "apostrophe": "O'Brien work",
    "apostrophe_and_brackets": "it's (copy)",
    "unset_variable": "dol$NAME",
    "square_brackets_and_pattern_characters": "copy [1] *?",
}
REFUSED = {
    "hash": ("ha#sh", '"#"', '"#"'),
    "semicolon": ("semi;colon", '";"', '";"'),
    "backslash": ("back\\slash", 'a backslash ("\\")', "backslash"),
    "command_substitution": ("cmd$(echo hi)", '"$("', '"$("'),
    "cmake_variable": ("dol${NAME}", '"${"', '"${NAME}"'),
    "environment_variable": ("dol$ENV{NAME}", '"$ENV{"', '"$ENV{NAME}"'),
}


def copy_checkout(to):
    """The checkout's files without its builds."""
    def ignore(folder, names):
        left = {"__pycache__"}
        if pathlib.Path(folder) == SOURCE:
            left |= {".git", "build", "build-fuzz"}
        return [n for n in names if n in left]
    shutil.copytree(SOURCE, to, ignore=ignore, symlinks=True)


def compiler_cache():
    """The user's compiler cache, read and never written (nor its counts),
    when there is one (the tests run with a home of their own); else none."""
    try:
        home = pwd.getpwuid(os.getuid()).pw_dir
    except KeyError:  # an id no account has
        home = None
    folders = [os.environ.get("CCACHE_DIR")]
    if home:
        folders += [os.path.join(home, ".cache", "ccache"), os.path.join(home, ".ccache")]
    for folder in folders:
        if folder and os.path.isdir(folder) and os.access(folder, os.R_OK | os.X_OK):
            return folder
    return None


class CheckoutPathTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="lmx_checkout_path-")
        self.base = pathlib.Path(self.dir.name)
        self.env = {k: v for k, v in os.environ.items() if k not in ("NAME", "CCACHE_BASEDIR")}
        self.env.update(CMAKE_BUILD_PARALLEL_LEVEL="2", TMPDIR=str(self.base))
        cache = compiler_cache()
        if cache:
            self.env.update(CCACHE_DIR=cache, CCACHE_READONLY="1", CCACHE_NOSTATS="1",
                            CCACHE_TEMPDIR=str(self.base / "ccache-tmp"))
        else:
            self.env.update(CCACHE_DIR=str(self.base / "ccache"))

    def tearDown(self):
        self.dir.cleanup()

    def checkout_in(self, folder):
        root = self.base / folder / "lmx"
        copy_checkout(root)
        return root

    def run_in(self, root, *command, deadline=DEADLINE):
        return subprocess.run([str(root / command[0]), *command[1:]], cwd=root, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=deadline)

    def builds_and_runs_its_tests(self, folder):
        root = self.checkout_in(folder)
        built = self.run_in(root, "scripts/build.sh", "pictures", "test_acad_driver")
        self.assertEqual(built.returncode, 0, built.stdout[-4000:] + built.stderr[-4000:])
        bin_dir = root / "build" / "bin"
        self.assertEqual(sorted(p.name for p in bin_dir.glob("*.bmp")), sorted(BITMAPS))
        self.assertTrue(all((bin_dir / name).stat().st_size > 0 for name in BITMAPS))
        tests = subprocess.run(["ctest", "--test-dir", str(root / "build"), "-R", r"^AcadDriver\.",
                                "--output-on-failure", "--timeout", "120"], cwd=root, env=self.env,
                               stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=DEADLINE)
        self.assertEqual(tests.returncode, 0, tests.stdout[-4000:] + tests.stderr[-4000:])
        self.assertRegex(tests.stdout, r"100% tests passed, 0 tests failed out of [1-9]")

    def refuses_before_building(self, folder, named):
        root = self.checkout_in(folder)
        env = dict(self.env)
        env.pop("DISPLAY", None)
        for command in ("scripts/build.sh", "scripts/start.sh", "scripts/test.sh"):
            with self.subTest(command=command):
                said = subprocess.run([str(root / command)], cwd=root, env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, text=True, timeout=DEADLINE)
                self.assertEqual(said.returncode, 1, said.stdout + said.stderr)
                told = "The checkout's path holds %s, in which CMake cannot build: %s\n" % (named, root)
                self.assertTrue(said.stderr.startswith(told), said.stdout[-2000:] + said.stderr[-2000:])
                self.assertFalse((root / "build").exists(), "something was built")


    def test_the_readme_names_every_character_refused(self):
        readme = " ".join((SOURCE / "README.md").read_text(encoding="utf-8").split())
        said = readme[readme.index("CMake cannot build in a path"):]
        for folder, _, example in REFUSED.values():
            with self.subTest(folder=folder):
                self.assertIn(example, said[:said.index("status 1")])


for case, folder in BUILT.items():
    setattr(CheckoutPathTest, "test_a_clone_in_a_folder_named_with_%s_builds_and_runs_its_tests" % case,
            lambda self, folder=folder: self.builds_and_runs_its_tests(folder))
for case, (folder, named, _) in REFUSED.items():
    setattr(CheckoutPathTest, "test_a_clone_in_a_folder_named_with_%s_is_told_before_anything_is_built" % case,
            lambda self, folder=folder, named=named: self.refuses_before_building(folder, named))


if __name__ == "__main__":
    unittest.main()
