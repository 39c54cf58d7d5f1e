#!/usr/bin/env python3
"""scripts/start.sh in a checkout of its own, whose build holds a pretend
Lumarex6 (a script that notes how it was started and then quits, waits, or
draws into the stand-in AutoCAD through the real Orrick) beside the real
stand-in: file names relative to the caller's folder, the programs-only build,
Xvfb without a display and a TMPDIR with a space in it, Ctrl+C, a second round
trip, what the terminal says when a drawing arrives, and the temporary folder
left as it was."""
import os
import pathlib
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
BIN = pathlib.Path(os.environ.get("LMX_BIN_DIR", SOURCE / "build" / "bin"))

# The pretend program: FAKE_DIR/log gets its folder, arguments and display;
# FAKE_MODE says what it does then.
FAKE_PROGRAM = r"""#!/usr/bin/env bash
set -u
{
  echo "pid $$"
  echo "cwd $PWD"
  printf 'arg %s\n' "$@"
  echo "display ${DISPLAY:-}"
  [ -z "${DISPLAY:-}" ] || echo "screen $(xdotool getdisplaygeometry 2>&1)"
} >>"$FAKE_DIR/log"
case $FAKE_MODE in
  draw)
    # As "CADに作図" does: a drawing handed to AutoCAD through the link program.
    cp "$FAKE_SAMPLE" "$LUMAREX_WORK_DIR/tempout.dxf"
    printf 'DXFIN\r\nISO\r\n' >"$LUMAREX_WORK_DIR/LMX_PARA.DAT"
    (cd "$LUMAREX_WORK_DIR" && ./Orrick)
    echo "orrick $? $(head -n 1 "$LUMAREX_WORK_DIR/LMX_PARA.DAT")" >>"$FAKE_DIR/log"
    # The stand-in writes its drawing once it has placed what it received.
    for _ in $(seq 600); do
      [ -e "$LUMAREX_WORK_DIR/acad_drawing.dxf" ] && break
      sleep 0.1
    done ;;
  wait)
    touch "$FAKE_DIR/started"
    until [ -e "$FAKE_DIR/quit" ]; do sleep 0.1; done ;;
esac
"""

DEADLINE = 120  # seconds; the runs wait for states, this only bounds a fault


def figures(dxf):
    """The number of figures in a DXF file."""
    lines = [line.strip() for line in dxf.read_bytes().decode("cp932").splitlines()]
    kinds = ("LINE", "ARC", "CIRCLE", "POLYLINE", "LWPOLYLINE")
    return sum(1 for code, value in zip(lines, lines[1:]) if code == "0" and value in kinds)


def wait_for(check, what):
    end = time.monotonic() + DEADLINE
    while not check():
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xauth") and shutil.which("xdotool"),
                     "Xvfb, xauth or xdotool missing")
@unittest.skipUnless((BIN / "acad_standin").exists() and (BIN / "Orrick").exists(),
                     "acad_standin or Orrick not built")
class StartScriptTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="lmx_start_test-")
        base = pathlib.Path(self.dir.name)
        self.root = base / "checkout"
        self.fake = base / "fake"
        self.tmp = base / "temp dir"  # the TMPDIR the script is given
        self.elsewhere = base / "elsewhere"
        self.locks = base / "locks"  # the programs' locks, kept out of the user's home
        for d in (self.root / "scripts", self.root / "build" / "bin", self.root / "testing" / "acad_standin",
                  self.fake, self.tmp, self.elsewhere, self.locks):
            d.mkdir(parents=True)
        shutil.copy(SOURCE / "scripts" / "start.sh", self.root / "scripts")
        self.write_script(self.root / "scripts" / "build.sh",
                          '#!/bin/sh\necho "$@" >>"$(dirname "$0")/../built"\n')
        bin_dir = self.root / "build" / "bin"
        self.write_script(bin_dir / "Lumarex6", FAKE_PROGRAM)
        self.write_script(bin_dir / "cad_probe", "#!/bin/sh\nexit 1\n")  # no CAD program answers
        for name in ("acad_standin", "Orrick"):
            (bin_dir / name).symlink_to(BIN / name)
        (self.root / "testing" / "acad_standin" / "round_trip").symlink_to(
            SOURCE / "testing" / "acad_standin" / "round_trip")

    def tearDown(self):
        (self.fake / "quit").touch()
        for p in getattr(self, "started", []):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
            p.communicate()
        self.dir.cleanup()

    @staticmethod
    def write_script(path, text):
        path.write_text(text, encoding="utf-8")
        path.chmod(0o755)

    def start(self, args=(), mode="quit", display=None):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
        env.update(TMPDIR=str(self.tmp), FAKE_DIR=str(self.fake), FAKE_MODE=mode, LMX_LOCK_SCOPE=str(self.locks),
                   FAKE_SAMPLE=str(SOURCE / "testing/acad_standin/round_trip/sample_part.dxf"))
        env.pop("QT_QPA_PLATFORM", None)
        if display:
            env["DISPLAY"] = display
        p = subprocess.Popen([str(self.root / "scripts" / "start.sh"), *args], cwd=self.elsewhere, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, start_new_session=True)
        self.started = getattr(self, "started", []) + [p]
        return p

    def run_to_end(self, p):
        out, err = p.communicate(timeout=DEADLINE)
        return p.returncode, out, err

    def log(self):
        path = self.fake / "log"
        return path.read_text(encoding="utf-8").splitlines() if path.exists() else []

    def left_in_tmpdir(self):
        return sorted(os.listdir(self.tmp))

    def test_file_argument_is_taken_from_the_callers_folder_and_only_the_programs_are_built(self):
        code, out, err = self.run_to_end(self.start(["part.lx6"], display=":none"))
        self.assertEqual(code, 0, out + err)
        log = self.log()
        self.assertIn("cwd " + str(self.elsewhere), log)
        self.assertIn("arg part.lx6", log)
        self.assertEqual((self.root / "built").read_text().split(), ["programs"])
        self.assertEqual(self.left_in_tmpdir(), [])

    def test_without_a_display_the_windows_go_to_a_virtual_screen_of_its_own(self):
        code, out, err = self.run_to_end(self.start(["--alone"]))
        self.assertEqual(code, 0, out + err)
        self.assertIn("virtual screen", out)
        self.assertIn("Ctrl+C", out)
        log = self.log()
        display = next(line.split()[1] for line in log if line.startswith("display "))
        self.assertIn("screen 1920 1200", log)
        self.assertFalse(os.path.exists("/tmp/.X%s-lock" % display.lstrip(":")))
        self.assertEqual(self.left_in_tmpdir(), [])

    def test_ctrl_c_ends_the_program_and_the_screen_and_removes_what_the_script_made(self):
        for args in (["--alone"], []):
            with self.subTest(args=args):
                (self.fake / "started").unlink(missing_ok=True)
                p = self.start(args, mode="wait")
                wait_for(lambda: (self.fake / "started").exists(), "the program")
                os.killpg(p.pid, signal.SIGINT)  # as the terminal sends it
                code, out, err = self.run_to_end(p)
                self.assertEqual(code, 130, out + err)
                pid = int([line for line in self.log() if line.startswith("pid ")][-1].split()[1])
                display = [line for line in self.log() if line.startswith("display ")][-1].split()[1]
                self.assertFalse(os.path.exists("/proc/%d" % pid))
                self.assertFalse(os.path.exists("/tmp/.X%s-lock" % display.lstrip(":")))
                self.assertEqual(self.left_in_tmpdir(), [])

    def test_a_second_round_trip_says_that_one_runs_and_an_unchanged_drawing_leaves_nothing(self):
        first = self.start(mode="wait", display=":none")
        wait_for(lambda: (self.fake / "started").exists(), "the first program")
        code, out, err = self.run_to_end(self.start(display=":none"))
        self.assertEqual(code, 1, out + err)
        self.assertIn("runs already (process %d)" % first.pid, err)
        self.assertIn("終了", err)
        self.assertEqual(len([line for line in self.log() if line.startswith("pid ")]), 1)
        (self.fake / "quit").touch()
        code, out, err = self.run_to_end(first)
        self.assertEqual(code, 0, out + err)
        self.assertNotIn("drawing:", out)
        self.assertEqual(self.left_in_tmpdir(), [])
        # The lock went with the first: a new round trip starts.
        (self.fake / "quit").unlink()
        code, out, err = self.run_to_end(self.start(display=":none"))
        self.assertEqual(code, 0, out + err)

    def test_the_terminal_says_what_the_stand_in_received_and_the_drawing_stays(self):
        code, out, err = self.run_to_end(self.start(mode="draw"))
        self.assertEqual(code, 0, out + err)
        received = re.search(r"received a drawing of (\d+) figures", out)
        self.assertIsNotNone(received, out + err + "\n".join(self.log()))
        self.assertGreater(int(received.group(1)), 0)
        self.assertIn("placed them by 200,0", out)
        kept = re.search(r"The stand-in AutoCAD's drawing: (.*)$", out, re.M)
        self.assertIsNotNone(kept, out)
        drawing = pathlib.Path(kept.group(1))
        sample = SOURCE / "testing/acad_standin/round_trip/sample_part.dxf"
        self.assertEqual(figures(drawing), 2 * figures(sample))
        folders = self.left_in_tmpdir()
        self.assertEqual(len(folders), 1)
        self.assertEqual(drawing.parent.parent, self.tmp / folders[0])
        self.assertEqual(sorted(os.listdir(self.tmp / folders[0])), ["work"])


if __name__ == "__main__":
    unittest.main()
