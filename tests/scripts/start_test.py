#!/usr/bin/env python3
"""scripts/start.sh in a checkout of its own, whose build holds a pretend
Lumarex6 (a script that notes how it was started and then quits, waits,
starts a link module in a session of its own, says a line, or runs the real
Orrick) or the real one, beside the real stand-in: file names relative to the
caller's folder, the programs-only build, Xvfb without a display and a TMPDIR
with a space in it, Ctrl+C, TERM and HUP (during the build too), a second
round trip, a drawing handed to a round trip (taken, refused, or meant for
another checkout's), a start the program refuses, a TMPDIR the program would
refuse for any start, a display that does not answer, what the terminal
says when a drawing arrives or a box tells of a failure, two starts building
at once, locks no other user can open, a checkout the user cannot write, and
the temporary folder left as it was. scripts/test.sh in a checkout of its
own with a pretend CTest: the user's own folders left as they were, tests
built already run alone. scripts/setup.sh with a pretend dpkg."""
import fcntl
import grp
import os
import pathlib
import pwd
import random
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
  echo "xauthority ${XAUTHORITY:-}"
  [ "${DISPLAY:-:none}" = :none ] || echo "screen $(xdotool getdisplaygeometry 2>&1)"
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
  link)
    # As the program starts a link module: in a session of its own, its
    # parent the system's first process; it waits as one with a box open.
    setsid -f bash -c 'echo $$ >"$FAKE_DIR/link.new" && mv "$FAKE_DIR/link.new" "$FAKE_DIR/link.pid" && exec sleep 600' \
      </dev/null >/dev/null 2>&1
    until [ -e "$FAKE_DIR/link.pid" ]; do sleep 0.05; done
    touch "$FAKE_DIR/started"
    until [ -e "$FAKE_DIR/quit" ]; do sleep 0.1; done ;;
  say)
    # A box told on the terminal, as the program writes it.
    printf '%s\n' "$FAKE_SAY" >&2
    exit "${FAKE_STATUS:-0}" ;;
  orrick)
    # A pick asked of the real Orrick with no AutoCAD on the bus.
    work=$FAKE_DIR/orrick_work
    mkdir -p "$work"
    ln -sfn "$FAKE_ORRICK" "$work/Orrick"
    printf 'GET_POINT\r\n' >"$work/LMX_PARA.DAT"
    (cd "$work" && ./Orrick)
    echo "orrick $?" >>"$FAKE_DIR/log" ;;
esac
"""

# The pretend cmake of a checkout whose real build.sh is tried: a build notes
# its begin and end and lasts until FAKE_DIR/go is there.
FAKE_CMAKE = r"""#!/usr/bin/env bash
[ "${1:-}" = --build ] || exit 0
echo "begin $PPID" >>"$FAKE_DIR/builds"
echo $$ >>"$FAKE_DIR/build_pids"
# A compiler in a process group of its own, as ninja starts them.
setsid -f bash -c 'echo $$ >>"$FAKE_DIR/build_pids"; until [ -e "$FAKE_DIR/go" ]; do sleep 0.05; done' \
  </dev/null >/dev/null 2>&1
until [ -e "$FAKE_DIR/go" ]; do sleep 0.05; done
echo "end $PPID" >>"$FAKE_DIR/builds"
"""

# The display ":none" stands for the user's own, which answers; any other
# goes to the real xdpyinfo.
FAKE_XDPYINFO = r"""#!/bin/sh
[ "$DISPLAY" = :none ] && exit 0
exec /usr/bin/xdpyinfo "$@"
"""

DEADLINE = 120  # seconds; the runs wait for states, this only bounds a fault


def figures(dxf):
    """The number of figures in a DXF file."""
    lines = [line.strip() for line in dxf.read_bytes().decode("cp932").splitlines()]
    kinds = ("LINE", "ARC", "CIRCLE", "POLYLINE", "LWPOLYLINE")
    return sum(1 for code, value in zip(lines, lines[1:]) if code == "0" and value in kinds)


def hold_lock(program, locks):
    """The single-instance lock of `program` taken as a running copy of the
    user's holds it: the file lock the programs take below $LMX_LOCK_SCOPE."""
    folder = pathlib.Path(locks) / str(os.getuid())
    folder.mkdir(mode=0o700, parents=True, exist_ok=True)
    lock = open(folder / (program.lower() + ".lock"), "a")
    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return lock


def can_switch_users():
    """Root with setpriv: programs can run as another user."""
    return os.geteuid() == 0 and shutil.which("setpriv") is not None


def unused_uid():
    """A user id nobody has (no account, no group, no process), drawn from a
    wide range so that two runs of the tests at once take ids of their own."""
    owners = set()
    for status in pathlib.Path("/proc").glob("[0-9]*/status"):
        try:
            uid_row = next(row for row in status.read_text().splitlines() if row.startswith("Uid:"))
        except (OSError, StopIteration):
            continue
        owners.update(int(u) for u in uid_row.split()[1:])
    while True:
        uid = random.randint(200000, 2000000000)
        try:
            pwd.getpwuid(uid)
            continue
        except KeyError:
            pass
        try:
            grp.getgrgid(uid)
            continue
        except KeyError:
            pass
        if uid not in owners:
            return uid


def without_display():
    """The tests' environment without a display of the caller's."""
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def pid_runs(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def every_user_passes(folder):
    """Whether every folder on the way to FOLDER lets any user pass."""
    way = pathlib.Path(folder).resolve()
    return all(p.stat().st_mode & 0o001 for p in [way, *way.parents])


def open_temp_dir(prefix):
    """A temporary folder every user can pass to: in the caller's TMPDIR,
    else (one of the user's own, closed to others) in /tmp."""
    made = tempfile.TemporaryDirectory(prefix=prefix, dir=None if every_user_passes(tempfile.gettempdir()) else "/tmp")
    pathlib.Path(made.name).chmod(0o711)
    return made


def wait_for(check, what):
    end = time.monotonic() + DEADLINE
    while not check():
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xauth") and shutil.which("xdotool"),
                     "Xvfb, xauth or xdotool missing")
@unittest.skipUnless(all((BIN / name).exists() for name in ("acad_standin", "Orrick", "cad_probe")),
                     "acad_standin, Orrick or cad_probe not built")
class StartCheckout(unittest.TestCase):
    """A checkout of its own with the pretend or real programs, and how to start it."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="lmx_start_test-")
        base = pathlib.Path(self.dir.name)
        self.root = base / "checkout"
        self.fake = base / "fake"
        self.tmp = base / "temp dir"  # the TMPDIR the script is given
        self.elsewhere = base / "elsewhere"
        self.locks = base / "locks"  # the programs' locks, kept out of the user's home
        self.run_dir = base / "run"  # the user's runtime folder
        self.home = base / "home"  # the user's home, which a run leaves as it was
        for d in (self.fake, self.tmp, self.elsewhere, self.locks, self.run_dir, self.home):
            d.mkdir(parents=True)
        self.run_dir.chmod(0o700)
        self.make_checkout(self.root)
        # Tools in place of the system's, first on the way.
        self.tools = self.fake / "tools"
        self.tools.mkdir()
        self.write_script(self.tools / "xdpyinfo", FAKE_XDPYINFO)
        self.path = str(self.tools) + os.pathsep + os.environ["PATH"]

    def make_checkout(self, root):
        """A checkout at `root` whose build holds the pretend program."""
        for d in (root / "scripts", root / "build" / "bin", root / "testing" / "acad_standin"):
            d.mkdir(parents=True)
        for name in ("start.sh", "build_lock.sh", "checkout_path.sh"):
            shutil.copy(SOURCE / "scripts" / name, root / "scripts")
        self.write_script(root / "scripts" / "build.sh", '#!/bin/sh\necho "$@" >>"$(dirname "$0")/../built"\n')
        bin_dir = root / "build" / "bin"
        self.write_script(bin_dir / "Lumarex6", FAKE_PROGRAM)
        # No CAD program answers on the tests' own window bus.
        for name in ("acad_standin", "Orrick", "cad_probe"):
            (bin_dir / name).symlink_to(BIN / name)
        (root / "testing" / "acad_standin" / "round_trip").symlink_to(
            SOURCE / "testing" / "acad_standin" / "round_trip")

    def tearDown(self):
        (self.fake / "quit").touch()
        (self.fake / "go").touch()
        for p in getattr(self, "started", []):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
            p.wait()
        link = self.fake / "link.pid"
        if link.exists() and pid_runs(int(link.read_text())):
            os.kill(int(link.read_text()), signal.SIGKILL)
        self.dir.cleanup()

    def use_real(self, name, root=None):
        """The checkout's build holds the real program `name`."""
        path = (root or self.root) / "build" / "bin" / name
        path.unlink(missing_ok=True)
        path.symlink_to(BIN / name)

    def use_real_build_script(self):
        """The real build.sh, with a pretend cmake before the real one."""
        shutil.copy(SOURCE / "scripts" / "build.sh", self.root / "scripts")
        self.write_script(self.tools / "cmake", FAKE_CMAKE)

    @staticmethod
    def write_script(path, text):
        path.write_text(text, encoding="utf-8")
        path.chmod(0o755)

    def start(self, args=(), mode="quit", display=None, root=None, **more):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY") and not k.startswith("XDG_")}
        env.update(TMPDIR=str(self.tmp), FAKE_DIR=str(self.fake), FAKE_MODE=mode, HOME=str(self.home),
                   FAKE_SAMPLE=str(SOURCE / "testing/acad_standin/round_trip/sample_part.dxf"),
                   FAKE_ORRICK=str(BIN / "Orrick"), XDG_RUNTIME_DIR=str(self.run_dir),
                   LMX_WINBUS=str(self.fake / "bus"), LMX_LOCK_SCOPE=str(self.locks))
        env["PATH"] = self.path
        env.pop("QT_QPA_PLATFORM", None)
        if display:
            env["DISPLAY"] = display
        env.update(more)
        env = {k: v for k, v in env.items() if v is not None}
        self.started = getattr(self, "started", [])
        n = len(self.started)
        with open(self.fake / ("out%d" % n), "w") as out, open(self.fake / ("err%d" % n), "w") as err:
            p = subprocess.Popen([str((root or self.root) / "scripts" / "start.sh"), *args], cwd=self.elsewhere, env=env,
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=err, start_new_session=True)
        p.outputs = (self.fake / ("out%d" % n), self.fake / ("err%d" % n))
        self.started.append(p)
        return p

    def said(self, p):
        """What the start wrote so far: its standard output and error."""
        return tuple(f.read_text(encoding="utf-8", errors="replace") for f in p.outputs)

    def run_to_end(self, p, deadline=DEADLINE):
        p.wait(timeout=deadline)
        return (p.returncode, *self.said(p))

    def log(self):
        path = self.fake / "log"
        return path.read_text(encoding="utf-8").splitlines() if path.exists() else []

    def left_in_tmpdir(self):
        return sorted(os.listdir(self.tmp))

    @staticmethod
    def user():
        return pwd.getpwuid(os.getuid()).pw_name


class StartScriptTest(StartCheckout):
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
        self.assertRegex(err, r"runs already \(process %d of user %s: .*start\.sh" % (first.pid, re.escape(self.user())))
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
        # On a screen nobody sees the guide says how the run ends.
        self.assertIn("Ctrl+C here ends it", out)

    def test_a_checkout_whose_path_the_shell_would_read_makes_its_round_trip(self):
        root = pathlib.Path(self.dir.name) / "O'Brien $NAME `x` (copy)" / "checkout"
        self.make_checkout(root)
        code, out, err = self.run_to_end(self.start(mode="draw", root=root, NAME=None))
        self.assertEqual(code, 0, out + err)
        self.assertRegex(out, r"received a drawing of [1-9]\d* figures")
        self.assertEqual((root / "built").read_text().split(), ["programs"])

    def test_a_refused_start_is_told_in_english_and_fails_without_waiting_on_a_box(self):
        # Without a display: a box would wait on a screen nobody sees.
        # A link module's failure box, from the real Orrick.
        code, out, err = self.run_to_end(self.start(["--alone"], mode="orrick"), deadline=60)
        self.assertEqual(code, 0, out + err)
        self.assertIn("orrick 1", self.log())
        self.assertIn("起動しているAutoCADが見つかりません.", err)
        self.assertRegex(err, r"(?m)^No AutoCAD answers")
        self.assertEqual(self.left_in_tmpdir(), [])
        # Lumarex6 refuses to start beside another copy.
        for args in (["--alone"], []):
            with self.subTest(args=args):
                self.use_real("Lumarex6")
                with hold_lock("Lumarex6", self.locks):  # another copy of the user's runs
                    code, out, err = self.run_to_end(self.start(args), deadline=60)
                self.assertEqual(code, 1, out + err)
                self.assertIn("LUMAREXは既に起動しています。", err)
                english = re.search(r"^Lumarex6 runs already.*$", err, re.M)
                self.assertIsNotNone(english, err)
                for advice in ('"終了"', '"はい"', "--alone"):
                    self.assertIn(advice, english.group(0))
                self.assertIn("Lumarex6 ended with status 1", err)
                self.assertEqual(self.left_in_tmpdir(), [])

    def test_a_signal_ends_what_the_program_started_in_sessions_of_their_own(self):
        cases = [  # arguments, signal, to the terminal's whole group or to the script alone, status
            (["--alone"], signal.SIGINT, True, 130),
            ([], signal.SIGINT, True, 130),
            ([], signal.SIGTERM, False, 143),
            (["--alone"], signal.SIGHUP, False, 129),
        ]
        for args, sig, group, status in cases:
            with self.subTest(args=args, signal=sig):
                for f in ("started", "link.pid"):
                    (self.fake / f).unlink(missing_ok=True)
                p = self.start(args, mode="link")
                wait_for(lambda: (self.fake / "started").exists(), "the program and its link module")
                link = int((self.fake / "link.pid").read_text())
                if group:
                    os.killpg(p.pid, sig)
                else:
                    os.kill(p.pid, sig)
                code, out, err = self.run_to_end(p)
                self.assertEqual(code, status, out + err)
                self.assertFalse(pid_runs(link), "the link module runs on")
                self.assertNotIn("ended by itself", err)
                self.assertEqual(self.left_in_tmpdir(), [])

    def test_two_starts_build_one_after_the_other(self):
        self.use_real_build_script()
        first = self.start(["--alone"], display=":none")
        builds = self.fake / "builds"
        wait_for(lambda: builds.exists(), "the first build")
        second = self.start(["--alone"], display=":none")
        # The second says that it waits, or (wrongly) builds beside the first.
        wait_for(lambda: "waits" in self.said(second)[1] or builds.read_text().count("begin") == 2,
                 "the second start")
        (self.fake / "go").touch()
        for p in (first, second):
            code, out, err = self.run_to_end(p)
            self.assertEqual(code, 0, out + err)
        steps = [line.split()[0] for line in builds.read_text().splitlines()]
        self.assertEqual(steps, ["begin", "end", "begin", "end"])
        # The wait says whose build it waits for and what ends the wait.
        waited = self.said(second)[1]
        self.assertRegex(waited, r"(?m)^Another build of this checkout runs \(process %d of user %s: .*build\.sh"
                         % (int(builds.read_text().split()[1]), re.escape(self.user())))
        self.assertIn("Ctrl+C", waited)
        self.assertEqual(len([line for line in self.log() if line.startswith("pid ")]), 2)
        self.assertEqual(self.left_in_tmpdir(), [])

    def test_no_lock_of_the_run_scripts_can_be_opened_by_another_user(self):
        self.use_real_build_script()
        (self.fake / "go").touch()  # each build ends at once
        build = self.root / "build"
        locks = build / ".locks"
        other = unused_uid()
        cases = [  # what an earlier version or another user left: the old lock files, the lock folder
            ("nothing", None, None),
            # Open to all, and held by another user as a reader: waited for for ever before.
            ("locks of an earlier version held", 0o644, None),
            ("a lock folder open to others, a lock in it held", None, 0o777),
        ]
        if can_switch_users():
            cases.append(("a lock folder of another user", None, 0o700))
        for what, old_mode, folder_mode in cases:
            with self.subTest(what):
                shutil.rmtree(locks, ignore_errors=True)
                held = []
                for f in (build / ".build.lock", build / "round_trip.lock") if old_mode else ():
                    held.append(open(f, "a"))
                    f.chmod(old_mode)
                if folder_mode:
                    locks.mkdir()
                    locks.chmod(folder_mode)
                    held.append(open(locks / "build.lock", "a"))
                    if "another user" in what:
                        os.chown(locks / "build.lock", other, other)
                        os.chown(locks, other, other)
                for f in held:
                    fcntl.flock(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
                # A round trip: it takes the build lock, then its own.
                p = self.start(mode="wait", display=":none")
                try:
                    wait_for(lambda: (self.fake / "started").exists() or p.poll() is not None
                             or "waits" in self.said(p)[1], "the round trip")
                    self.assertIsNone(p.poll(), self.said(p))
                    self.assertTrue((self.fake / "started").exists(), self.said(p))
                    self.assertEqual((locks.stat().st_uid, locks.stat().st_mode & 0o7777), (os.getuid(), 0o700))
                    for name in ("build.lock", "round_trip.lock"):
                        lock = locks / name
                        self.assertEqual((lock.stat().st_uid, lock.stat().st_mode & 0o7777), (os.getuid(), 0o600))
                        if can_switch_users():
                            tried = subprocess.run(["setpriv", "--reuid=%d" % other, "--regid=%d" % other,
                                                    "--clear-groups", "cat", str(lock)], capture_output=True)
                            self.assertNotEqual(tried.returncode, 0, name)
                    self.assertFalse((build / ".build.lock").exists())
                    self.assertFalse((build / "round_trip.lock").exists())
                finally:  # the round trip ends before the next case
                    for f in held:
                        f.close()
                    (self.fake / "quit").touch()
                    code, out, err = self.run_to_end(p)
                    for name in ("quit", "started"):
                        (self.fake / name).unlink(missing_ok=True)
                self.assertEqual(code, 0, out + err)



class StartScriptEndsAndTellsTest(StartCheckout):
    """Signals at every moment, the build included; advice that works; a TMPDIR
    the program refuses; each case told in fitting words."""

    # ---- every signal ends the build too ----

    def build_pids(self):
        path = self.fake / "build_pids"
        return [int(x) for x in path.read_text().split()] if path.exists() else []

    def build_scripts_running(self):
        """The processes that run this checkout's build.sh."""
        script = str(self.root / "scripts" / "build.sh").encode()
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if script in pathlib.Path("/proc", entry, "cmdline").read_bytes().split(b"\0") and \
                            pid_runs(int(entry)):
                        found.append(int(entry))
                except OSError:
                    pass
        return found

    def test_a_signal_during_the_build_ends_the_whole_build_and_frees_its_lock(self):
        self.use_real_build_script()
        lock = self.root / "build" / ".locks" / "build.lock"
        cases = [  # signal, to the terminal's whole group or to the script alone, status
            (signal.SIGTERM, False, 143),
            (signal.SIGHUP, False, 129),
            (signal.SIGINT, False, 130),
            (signal.SIGINT, True, 130),
        ]
        for sig, group, status in cases:
            with self.subTest(signal=sig, group=group):
                (self.fake / "build_pids").unlink(missing_ok=True)
                p = self.start(["--alone"], display=":none")
                wait_for(lambda: len(self.build_pids()) == 2, "the build and its compiler")
                (os.killpg if group else os.kill)(p.pid, sig)
                code, out, err = self.run_to_end(p)
                self.assertEqual(code, status, out + err)
                for pid in self.build_pids():
                    self.assertFalse(pid_runs(pid), "a process of the build runs on")
                self.assertEqual(self.build_scripts_running(), [])
                with open(lock) as f:
                    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)  # the lock is free
                self.assertEqual(self.log(), [])
                self.assertEqual(self.left_in_tmpdir(), [])
        # A start that waits for another's build ends alone; the other builds on.
        (self.fake / "build_pids").unlink()
        first = self.start(["--alone"], display=":none")
        wait_for(lambda: len(self.build_pids()) == 2, "the first build")
        first_build = self.build_scripts_running()
        second = self.start(["--alone"], display=":none")
        wait_for(lambda: "waits" in self.said(second)[1], "the second start to wait")
        os.kill(second.pid, signal.SIGTERM)
        code, out, err = self.run_to_end(second)
        self.assertEqual(code, 143, out + err)
        self.assertEqual(self.build_scripts_running(), first_build)
        self.assertTrue(all(pid_runs(pid) for pid in self.build_pids()))
        (self.fake / "go").touch()
        code, out, err = self.run_to_end(first)
        self.assertEqual(code, 0, out + err)
        self.assertEqual(len([line for line in self.log() if line.startswith("pid ")]), 1)

    # ---- the advice works, Ctrl+C is told as such ----

    def standin_pid(self):
        """The stand-in AutoCAD of a round trip of this test."""
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    args = pathlib.Path("/proc", entry, "cmdline").read_bytes().split(b"\0")
                    cwd = os.readlink("/proc/%s/cwd" % entry)
                except OSError:
                    continue
                if b"standin_scenario.txt" in args and cwd.startswith(self.dir.name):
                    return int(entry)
        return None

    def test_ctrl_c_is_never_told_as_the_stand_ins_own_end(self):
        p = self.start(mode="wait")
        wait_for(lambda: (self.fake / "started").exists(), "the program")
        standin = self.standin_pid()
        self.assertIsNotNone(standin)
        # The stand-in takes the Ctrl+C before the script does.
        os.kill(p.pid, signal.SIGSTOP)
        os.killpg(p.pid, signal.SIGINT)
        wait_for(lambda: not pid_runs(standin), "the stand-in to end on Ctrl+C")
        os.kill(p.pid, signal.SIGCONT)
        code, out, err = self.run_to_end(p)
        self.assertEqual(code, 130, out + err)
        self.assertNotIn("ended by itself", err)
        self.assertEqual(self.left_in_tmpdir(), [])

    def test_a_drawing_handed_to_a_round_trip_reaches_its_program_and_is_told(self):
        self.use_real("Lumarex6")
        first = self.start()
        # The palette's own registration: the stand-in registers first.
        def palette():
            for f in self.tmp.glob("*/bus/*.reg"):
                try:
                    if "LUMAREXﾒﾆｭｰ" in f.read_text(encoding="utf-8", errors="replace"):
                        return True
                except OSError:  # its owner ended meanwhile
                    pass
            return False
        wait_for(lambda: palette() or first.poll() is not None, "the round trip's palette")
        self.assertIsNone(first.poll(), self.said(first))
        shutil.copy(SOURCE / "tests/main_program/main_window/fixtures/layers.lx6", self.elsewhere / "part.lx6")
        code, out, err = self.run_to_end(self.start(["--alone", "part.lx6"]), deadline=60)
        self.assertEqual(code, 0, out + err)
        self.assertIn("起動中のLUMAREXにファイルを渡しました：" + str(self.elsewhere / "part.lx6"), err)
        self.assertRegex(out + err, r"(?m)^The running Lumarex6 took the drawing")
        # One it cannot open is refused: the start fails and says why.
        code, out, err = self.run_to_end(self.start(["--alone", "no such part.lx6"]), deadline=60)
        self.assertEqual(code, 1, out + err)
        missing = str(self.elsewhere / "no such part.lx6")
        self.assertIn("起動中のLUMAREXはファイルを開けませんでした：%s ファイルが見つかりません：%s" % (missing, missing), err)
        self.assertRegex(err, r"(?m)^The running Lumarex6 could not open the drawing \(the line above says why\), so this "
                              r"start fails and ends\.$")
        self.assertNotIn("took the drawing", out + err)
        # From another checkout the round trip's bus is not reached: that checkout is named.
        other = pathlib.Path(self.dir.name) / "other checkout"
        self.make_checkout(other)
        self.use_real("Lumarex6", other)
        code, out, err = self.run_to_end(self.start(["--alone", "part.lx6"], root=other), deadline=60)
        self.assertEqual(code, 1, out + err)
        self.assertRegex(err, r"(?m)^The running Lumarex6 did not take the drawing: it is the round trip of the "
                              r"checkout %s, .*%s --alone FILE" % (re.escape(str(self.root)),
                                                                 re.escape(str(self.root / "scripts" / "start.sh"))))
        self.assertIsNone(first.poll(), self.said(first))
        os.kill(first.pid, signal.SIGTERM)
        code, out, err = self.run_to_end(first)
        self.assertEqual(code, 143, out + err)
        self.assertEqual(self.left_in_tmpdir(), [])

    # ---- a temporary folder the program would refuse ----

    def test_a_round_trip_with_a_temporary_folder_the_program_refuses_keeps_to_its_own_folder(self):
        self.use_real("Lumarex6")
        base = pathlib.Path(self.dir.name)
        cases = [  # the TMPDIR, its mode
            (base / "open tmp 一時", 0o777),  # others can write it
            (base / "tmp café", 0o700),  # the CAD program cannot be told its name
        ]
        own_settings = self.home / ".local" / "share" / "LUMAREX6" / "LUMAREX6.MNU"
        for tmp, mode in cases:
            with self.subTest(tmpdir=tmp.name):
                tmp.mkdir()
                tmp.chmod(mode)
                p = self.start(TMPDIR=str(tmp))
                in_run_dir = lambda: list(self.run_dir.glob("*/work/LUMAREX6.MNU"))
                wait_for(lambda: in_run_dir() or own_settings.exists() or p.poll() is not None,
                         "the program's settings")
                os.kill(p.pid, signal.SIGTERM)
                code, out, err = self.run_to_end(p)
                self.assertEqual(code, 143, out + err)
                self.assertNotIn("作業フォルダに使えません", err)
                self.assertEqual(os.listdir(self.home), [])
                self.assertRegex(out, r"TMPDIR \(%s\)" % re.escape(str(tmp)))
                self.assertEqual(os.listdir(tmp), [])
                self.assertEqual(os.listdir(self.run_dir), [])

    def test_a_temporary_folder_others_can_write_holds_the_screen_of_no_start(self):
        # Not sticky: another user could swap the folder made there for his own.
        open_tmp = pathlib.Path(self.dir.name) / "open tmp"
        open_tmp.mkdir()
        open_tmp.chmod(0o777)
        for args in (["--alone"], ["part.lx6"], []):
            with self.subTest(args=args):
                code, out, err = self.run_to_end(self.start(args, TMPDIR=str(open_tmp)))
                self.assertEqual(code, 0, out + err)
                self.assertRegex(out, r"(?m)^This run keeps its folder in %s, not in TMPDIR \(%s\): .*other users can "
                                      r"write a folder on its way" % (re.escape(str(self.run_dir)), re.escape(str(open_tmp))))
                authority = [line.split(" ", 1)[1] for line in self.log() if line.startswith("xauthority ")][-1]
                self.assertTrue(authority.startswith(str(self.run_dir) + "/"), authority)
                self.assertEqual(os.listdir(open_tmp), [])
                self.assertEqual(os.listdir(self.run_dir), [])

    # ---- what the terminal is told ----

    def test_a_display_that_does_not_answer_is_told_before_anything_starts(self):
        display = next(":%d" % n for n in range(4711, 4800)
                       if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n))
        for args in (["--alone"], []):
            with self.subTest(args=args):
                code, out, err = self.run_to_end(self.start(args, display=display))
                self.assertEqual(code, 1, out + err)
                self.assertRegex(err, r"(?m)^The display DISPLAY=%s does not answer" % display)
                self.assertIn("env -u DISPLAY", err)
                self.assertEqual(self.log(), [])
                self.assertFalse((self.root / "built").exists())
                self.assertEqual(self.left_in_tmpdir(), [])

    def test_each_told_case_gets_the_english_that_fits_it(self):
        cases = [  # arguments, with a display, what the program says, English to be told, English not to be told
            (["--alone"], True, "制限ユーザー用作業フォルダ設定: 作業フォルダの設定に失敗しました",
             r"(?m)^Lumarex6 could not make or write its work folder.*once its box is answered.*LUMAREX6",
             ("the lines above", "so it ended")),
            # The round trip's work folder is the script's, in TMPDIR.
            ([], True, "制限ユーザー用作業フォルダ設定: 作業フォルダの設定に失敗しました",
             r"(?m)^Lumarex6 could not make or write the round trip's work folder %s/lumarex6\.\w+/work, which "
             r"this script made in %s \(\d+ kB free there: is it full or not writable\?\), so it ends once its box "
             r"is answered.*Set TMPDIR" % (re.escape(str(self.tmp)), re.escape(str(self.tmp))),
             ("(LUMAREX_WORK_DIR)", "so it ended")),
            (["--alone"], False, "中心線追加処理: 円に中心線を追加しますか？",
             r"(?m)^It waits for an answer on the virtual screen", None),
            (["--alone"], True, "中心線追加処理: 円に中心線を追加しますか？", None, "virtual screen"),
            (["--alone"], False, "Orrick: 起動しているAutoCADが見つかりません.", r"(?m)^No AutoCAD answers",
             "waits for an answer"),
            (["--alone", "x.lx6"], True, "起動中のLUMAREXにファイルを渡しました：/home/u/x.lx6",
             r"(?m)^The running Lumarex6 took the drawing /home/u/x\.lx6", None),
            (["--alone", "x.lx6"], True, "起動中のLUMAREXはファイルを開けませんでした：/home/u/x.lx6 ファイルが見つかりません：/home/u/x.lx6",
             r"(?m)^The running Lumarex6 could not open the drawing \(the line above says why\), so this start fails; "
             r"it ends once its box is answered \(\"OK\"\), or with Ctrl\+C here\.$", "with a failure status"),
            # A work folder refused, another taken in its place.
            (["--alone"], True, "制限ユーザー用作業フォルダ設定: 次のフォルダは作業フォルダに使えません：/srv/lmx "
             "他のユーザーも書き込めます。 代わりに次のフォルダを使います：/home/u/.local/share/LUMAREX6",
             r"(?m)^A work folder was refused .*; the last folder that line names is used instead\.$", None),
            # Both refused: none is used.
            (["--alone"], True, "制限ユーザー用作業フォルダ設定: 次のフォルダは作業フォルダに使えません：/srv/lmx "
             "他のユーザーも書き込めます。\n制限ユーザー用作業フォルダ設定: 次のフォルダは作業フォルダに使えません："
             "/home/u/.local/share/LUMAREX6 他のユーザーのものです。\n"
             "制限ユーザー用作業フォルダ設定: 作業フォルダの設定に失敗しました",
             r"(?m)^Lumarex6 found no work folder it can use \(the lines above", ("used instead", "instead")),
            # A request the CAD program did not carry out, or answered otherwise.
            (["--alone"], True, "LUMAREX: AutoCADから図形を取り込めませんでした。\n連携プログラム Orrick.exe の応答：ERROR -2",
             r"(?m)^The CAD program did not give what was asked \(the link program's answer is on the next line\)",
             None),
            (["--alone"], True, "LUMAREX: AutoCADから点を取得できませんでした。\n連携プログラム Orrick.exe から予期しない"
             "応答がありました：COMPLETE DISTANCE 3",
             r"(?m)^The CAD program did not give what was asked.*\n.*\n^The link program gave an answer of another "
             r"kind than the request takes", None),
        ]
        for args, display, said, told, not_told in cases:
            with self.subTest(said=said, display=display):
                code, out, err = self.run_to_end(self.start(args, mode="say", display=":none" if display else None,
                                                            FAKE_SAY=said))
                self.assertEqual(code, 0, out + err)
                for line in said.splitlines():
                    self.assertIn(line, err)
                if told:
                    self.assertRegex(err, told)
                for text in (not_told,) if isinstance(not_told, str) else not_told or ():
                    self.assertNotIn(text, out + err)
        # The guide of a round trip on a screen nobody sees asks for no press on the palette.
        for display in (False, True):
            with self.subTest(guide=display):
                code, out, err = self.run_to_end(self.start(display=":none" if display else None))
                self.assertEqual(code, 0, out + err)
                self.assertEqual("On the palette press" in out, display, out)
                self.assertEqual("nobody sees" in out, not display, out)
                if display:  # the guide says how the program ends
                    self.assertIn('"終了"', out)
                    self.assertIn('"はい"', out)

    def test_a_full_temporary_folder_is_passed_over_for_the_runtime_folder(self):
        # As df tells of a full TMPDIR; a folder can still be made in it.
        self.write_script(self.tools / "df", '#!/bin/sh\nfor a; do last=$a; done\ncase $last in "$TMPDIR"/*)\n'
                          '  printf "Filesystem 1024-blocks Used Available Capacity Mounted on\\n'
                          'tmpfs 64 64 0 100%% %s\\n" "$TMPDIR" ;;\n*) exec /usr/bin/df "$@" ;;\nesac\n')
        for args, display in ((["--alone"], None), ([], ":none")):
            with self.subTest(args=args):
                code, out, err = self.run_to_end(self.start(args, display=display))
                self.assertEqual(code, 0, out + err)
                self.assertIn("This run keeps its folder in %s, not in TMPDIR (%s): it has only 0 kB free (is it full?)."
                              % (self.run_dir, self.tmp), out)
                self.assertEqual(self.left_in_tmpdir(), [])
                self.assertEqual(os.listdir(self.run_dir), [])

    def test_a_screen_whose_authority_file_cannot_be_written_is_told(self):
        # As xauth does on a full folder: it says nothing and writes nothing.
        self.write_script(self.tools / "xauth", "#!/bin/sh\nexit 0\n")
        code, out, err = self.run_to_end(self.start(["--alone"]))
        self.assertEqual(code, 1, out + err)
        self.assertRegex(err, r"(?m)^The virtual screen's authority file could not be written")
        self.assertIn("free", err)
        self.assertEqual(self.log(), [])
        self.assertEqual(self.left_in_tmpdir(), [])

    def test_a_checkout_the_user_cannot_write_is_told_in_plain_words(self):
        self.use_real_build_script()
        build = self.root / "build"
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                self.skipTest("setpriv missing")
            pathlib.Path(self.dir.name).chmod(0o755)  # others may reach the checkout, not write it
            other = unused_uid()
            run = subprocess.run(["setpriv", "--reuid=%d" % other, "--regid=%d" % other, "--clear-groups",
                                  str(self.root / "scripts" / "start.sh"), "--alone"],
                                 cwd="/", env=dict(without_display(), TMPDIR=str(self.tmp), HOME=str(self.home)),
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=DEADLINE)
        else:
            build.chmod(0o555)
            try:
                run = subprocess.run([str(self.root / "scripts" / "start.sh"), "--alone"], env=without_display(),
                                     stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=DEADLINE)
            finally:  # before the tear-down removes it
                build.chmod(0o755)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertNotIn("Permission denied", run.stderr)
        self.assertRegex(run.stderr, r"(?m)^This user cannot write .*build")
        self.assertEqual(self.log(), [])

    def test_an_alone_program_ended_by_ctrl_c_leaves_no_window_on_the_bus(self):
        self.use_real("Lumarex6")
        work = self.fake / "work"
        work.mkdir(mode=0o700)
        bus = self.fake / "bus"
        p = self.start(["--alone"], LUMAREX_WORK_DIR=str(work))
        wait_for(lambda: list(bus.glob("*.reg")) or p.poll() is not None, "the palette on the bus")
        self.assertIsNone(p.poll(), self.said(p))
        os.killpg(p.pid, signal.SIGINT)
        code, out, err = self.run_to_end(p)
        self.assertEqual(code, 130, out + err)
        self.assertEqual(sorted(f.name for f in bus.iterdir() if f.suffix in (".reg", ".sock")), [])

    def test_the_first_build_says_what_it_builds_and_how_long_it_takes(self):
        program = self.root / "build" / "bin" / "Lumarex6"
        shutil.move(program, self.fake / "Lumarex6")
        self.write_script(self.root / "scripts" / "build.sh",
                          '#!/bin/sh\ncp "$FAKE_DIR/Lumarex6" "$(dirname "$0")/../build/bin/Lumarex6"\n')
        for first in (True, False):
            with self.subTest(first=first):
                code, out, err = self.run_to_end(self.start(["--alone"], display=":none"))
                self.assertEqual(code, 0, out + err)
                told = re.search(r"^The first build\b.*?\bminutes\b", out, re.S | re.M)
                self.assertEqual(told is not None, first, out)


# The pretend CTest: notes the folders it was given and leaves in the user's
# folders what FAKE_MODE says, as a test might.
FAKE_CTEST = r"""#!/usr/bin/env bash
{
  echo "tmpdir $TMPDIR"
  echo "home $HOME"
  echo "args $*"
  echo "locale $(env | grep -E '^(LANG|LANGUAGE|LC_[A-Z_]+)=' | sort | tr '\n' ' ')"
} >>"$FAKE_DIR/ctest.log"
case $FAKE_MODE in
  dialog)
    # What a Qt file dialog writes as it closes.
    config=${XDG_CONFIG_HOME:-$HOME/.config}
    mkdir -p "$config" && echo "[FileDialog]" >"$config/QtProject.conf" ;;
  work)
    # A program's default work folder.
    mkdir -p "${XDG_DATA_HOME:-$HOME/.local/share}/LUMAREX6" ;;
  hold)
    # Runs until told, having written into its folders.
    touch "$TMPDIR/left" "$HOME/left" && echo $$ >"$FAKE_DIR/holding"
    while [ ! -e "$FAKE_DIR/go" ]; do sleep 0.05; done
    rm "$TMPDIR/left" "$HOME/left" ;;
  stubborn)
    # Deaf to the signals, as is a child it starts; noted by their marks.
    trap '' INT TERM HUP
    (trap '' INT TERM HUP; exec -a lmx-stubborn-$FAKE_MARK sleep 1000) &
    echo $$ >"$FAKE_DIR/holding"
    exec -a lmx-stubborn-$FAKE_MARK sleep 1000 ;;
  bare)
    # A process left with its environment cleared, in a session of its own.
    setsid env -i bash -c 'exec -a "$0" sleep 1000' "lmx-bare-$FAKE_MARK" </dev/null >/dev/null 2>&1 & ;;
esac
"""

# The pretend sleep notes each wait of the test command.
FAKE_SLEEP = r"""#!/bin/sh
echo "sleep $*" >>"$FAKE_DIR/slept"
exec /bin/sleep "$@"
"""


class TestCommandTest(unittest.TestCase):
    """scripts/test.sh with a pretend build, floor check, fuzz run and CTest."""

    def setUp(self):
        # The user's TMPDIR, which the run's folder lies in: one every user
        # can pass to, as some tests run programs as another user.
        self.dir = open_temp_dir("lmx_test_command-")
        base = pathlib.Path(self.dir.name)
        self.root = base / "checkout"
        self.fake = base / "fake"
        self.tmp = base / "my temp 一時"
        self.home = base / "home"
        self.config = base / "config home"
        for d in (self.root / "scripts", self.fake / "tools", self.tmp, self.home / ".config", self.config):
            d.mkdir(parents=True)
        self.tmp.chmod(0o755)
        (self.home / ".config" / "kept.conf").write_text("kept\n")
        shutil.copy(SOURCE / "scripts" / "test.sh", self.root / "scripts")
        (self.root / "scripts" / "check_floors.py").write_text("")
        for name in ("build.sh", "fuzz.sh"):
            StartScriptTest.write_script(self.root / "scripts" / name, '#!/bin/sh\necho %s >>"$FAKE_DIR/ran"\n' % name)
        StartScriptTest.write_script(self.root / "scripts" / "test_as_user.sh",
                                     '#!/bin/sh\n[ "$1" = --check ] && exit 0\n'
                                     'echo test_as_user.sh >>"$FAKE_DIR/ran"\nexit "${FAKE_AS_USER:-0}"\n')
        StartScriptTest.write_script(self.fake / "tools" / "ctest", FAKE_CTEST)

    def tearDown(self):
        self.dir.cleanup()

    def listing(self, folder):
        return sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))

    def test_the_users_own_folders_are_left_as_they_were(self):
        home, config = self.listing(self.home), self.listing(self.config)
        cases = [  # what a test leaves, the run's status, what the run names
            ("clean", 0, None),
            ("dialog", 1, "QtProject.conf"),
            ("work", 1, "LUMAREX6"),
        ]
        for mode, status, named in cases:
            with self.subTest(mode=mode):
                (self.fake / "ctest.log").unlink(missing_ok=True)
                env = dict(os.environ, TMPDIR=str(self.tmp), HOME=str(self.home), XDG_CONFIG_HOME=str(self.config),
                           FAKE_DIR=str(self.fake), FAKE_MODE=mode,
                           PATH=str(self.fake / "tools") + os.pathsep + os.environ["PATH"])
                env.pop("XDG_DATA_HOME", None)
                run = subprocess.run([str(self.root / "scripts" / "test.sh")], env=env, capture_output=True,
                                     text=True, timeout=DEADLINE)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                if named:
                    self.assertIn(named, run.stdout + run.stderr)
                self.assertEqual(self.listing(self.home), home)
                self.assertEqual(self.listing(self.config), config)
                self.assertEqual(os.listdir(self.tmp), [])
                log = (self.fake / "ctest.log").read_text(encoding="utf-8")
                given = [line.split(" ", 1)[1] for line in log.splitlines()]
                self.assertTrue(given[0].startswith(str(self.tmp) + "/"), given)
                self.assertIn("tests tmpdir 一時.", given[0])  # the tests meet a blank and Japanese

    def test_a_tmpdir_the_tests_cannot_use_is_told_before_the_build_and_the_run_keeps_its_folder_in_tmp(self):
        StartScriptTest.write_script(self.root / "scripts" / "build.sh", "#!/bin/sh\necho built\n")
        cases = [  # TMPDIR, its mode, why it is passed over
            ("of the user's own", "own", 0o700, "other users, as whom some tests run, cannot pass to it"),
            ("with a backslash", "back\\slash", 0o755,
             "its path holds a backslash, which CTest takes for a folder separator"),
        ]
        for case, name, mode, why in cases:
            with self.subTest(tmpdir=case):
                tmp = self.tmp / name
                tmp.mkdir()
                tmp.chmod(mode)
                (self.fake / "ctest.log").unlink(missing_ok=True)
                env = dict(os.environ, TMPDIR=str(tmp), HOME=str(self.home), FAKE_DIR=str(self.fake),
                           FAKE_MODE="clean", PATH=str(self.fake / "tools") + os.pathsep + os.environ["PATH"])
                run = subprocess.run([str(self.root / "scripts" / "test.sh")], env=env, capture_output=True,
                                     text=True, timeout=DEADLINE)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                said = run.stdout.splitlines()
                told = "This run keeps its folder in /tmp, not in TMPDIR (%s): %s." % (tmp, why)
                self.assertIn(told, said, run.stdout)
                self.assertLess(said.index(told), said.index("built"), run.stdout)
                given = (self.fake / "ctest.log").read_text(encoding="utf-8").splitlines()[0].split(" ", 1)[1]
                self.assertRegex(given, r"^/tmp/lmx-tests\.[^/]+/tests tmpdir 一時\.")
                self.assertFalse(os.path.exists(os.path.dirname(given)), "the run's folder left")
                self.assertEqual(os.listdir(tmp), [])

    def test_tests_built_already_run_alone_from_the_lists_named(self):
        lists = pathlib.Path(self.dir.name) / "test lists"
        lists.mkdir()
        env = dict(os.environ, TMPDIR=str(self.tmp), HOME=str(self.home), FAKE_DIR=str(self.fake), FAKE_MODE="clean",
                   PATH=str(self.fake / "tools") + os.pathsep + os.environ["PATH"])
        run = subprocess.run([str(self.root / "scripts" / "test.sh"), "--built", str(lists)], env=env,
                             capture_output=True, text=True, timeout=DEADLINE)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("args --test-dir %s " % lists, (self.fake / "ctest.log").read_text(encoding="utf-8"))
        self.assertFalse((self.fake / "ran").exists(), "built or fuzzed")
        self.assertEqual(os.listdir(self.tmp), [])

    def test_the_tests_run_with_no_locale_set_and_those_built_already_in_the_one_given(self):
        lists = pathlib.Path(self.dir.name) / "test lists"
        lists.mkdir()
        given = dict(LANG="C.UTF-8", LANGUAGE="ja", LC_ALL="C.UTF-8", LC_TIME="C.UTF-8")
        for args, seen in (([], ""), (["--built", str(lists)], "LANG=C.UTF-8 LANGUAGE=ja LC_ALL=C.UTF-8 LC_TIME=C.UTF-8")):
            with self.subTest(args=args):
                (self.fake / "ctest.log").unlink(missing_ok=True)
                # Only the locale given (python may have set LC_CTYPE for a caller with none).
                env = {k: v for k, v in os.environ.items() if not k.startswith(("LANG", "LC_"))}
                env.update(TMPDIR=str(self.tmp), HOME=str(self.home), FAKE_DIR=str(self.fake), FAKE_MODE="clean",
                           FAKE_AS_USER="0", PATH=str(self.fake / "tools") + os.pathsep + os.environ["PATH"], **given)
                run = subprocess.run([str(self.root / "scripts" / "test.sh"), *args], env=env, capture_output=True,
                                     text=True, timeout=DEADLINE)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                log = (self.fake / "ctest.log").read_text(encoding="utf-8")
                self.assertIn("locale " + seen + ("" if not seen else " ") + "\n", log)

    def test_what_a_run_ended_by_kill_left_the_next_run_takes_back(self):
        env = dict(os.environ, TMPDIR=str(self.tmp), HOME=str(self.home), FAKE_DIR=str(self.fake),
                   FAKE_MODE="hold", PATH=str(self.fake / "tools") + os.pathsep + os.environ["PATH"])
        runs = []
        try:
            # Two runs at once; the first is killed whole, as by a CI's time limit.
            for n in range(2):
                (self.fake / "holding").unlink(missing_ok=True)
                runs.append(subprocess.Popen([str(self.root / "scripts" / "test.sh"), "--built", str(self.root)],
                                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                             start_new_session=True))
                wait_for(lambda: (self.fake / "holding").exists(), "run %d to hold" % n)
            os.killpg(runs[0].pid, signal.SIGKILL)
            runs[0].wait(timeout=DEADLINE)
            self.assertEqual(len(list(self.tmp.rglob("left"))), 4)
            # The next run takes back what the killed one left, not what
            # the live one holds.
            env["FAKE_MODE"] = "clean"
            run = subprocess.run([str(self.root / "scripts" / "test.sh"), "--built", str(self.root)], env=env,
                                 capture_output=True, text=True, timeout=DEADLINE)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            self.assertEqual(len(list(self.tmp.rglob("left"))), 2)
            (self.fake / "go").touch()
            self.assertEqual(runs[1].wait(timeout=DEADLINE), 0)
            self.assertEqual(os.listdir(self.tmp), [])
        finally:
            (self.fake / "go").touch()
            for r in runs:
                if r.poll() is None:
                    os.killpg(r.pid, signal.SIGKILL)
                    r.wait()

    def a_signal_ends_a_step_deaf_to_it_and_all_it_started_with_the_signals_status(self, *signals):
        for sig in signals:
            with self.subTest(signal=sig.name):
                (self.fake / "holding").unlink(missing_ok=True)
                mark = "%d-%d" % (os.getpid(), sig)
                env = dict(os.environ, TMPDIR=str(self.tmp), HOME=str(self.home), FAKE_DIR=str(self.fake),
                           FAKE_MODE="stubborn", FAKE_MARK=mark,
                           PATH=str(self.fake / "tools") + os.pathsep + os.environ["PATH"])
                run = subprocess.Popen([str(self.root / "scripts" / "test.sh"), "--built", str(self.root)], env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                       start_new_session=True)
                try:
                    wait_for(lambda: (self.fake / "holding").exists(), "the step")
                    run.send_signal(sig)
                    said = run.communicate(timeout=DEADLINE)[0]
                    self.assertEqual(run.returncode, 128 + sig, said)
                    # No line of the shell's on how the step ended.
                    self.assertNotIn("Killed", said)
                    self.assertNotIn("Terminated", said)
                    wait_for(lambda: subprocess.run(["pgrep", "-f", "lmx-stubborn-" + mark]).returncode == 1,
                             "the step and its child to end")
                    self.assertEqual(os.listdir(self.tmp), [])
                finally:
                    subprocess.run(["pkill", "-KILL", "-f", "lmx-stubborn-" + mark])
                    if run.poll() is None:
                        os.killpg(run.pid, signal.SIGKILL)
                        run.wait()

    def test_a_run_ends_waiting_on_nothing_and_signals_no_process_it_does_not_hold(self):
        """Traced: no signal of the run reaches a process already gone, and
        with nothing left it waits for nothing once its tests ended."""
        StartScriptTest.write_script(self.fake / "tools" / "sleep", FAKE_SLEEP)
        log = pathlib.Path(self.dir.name) / "signals"
        env = dict(os.environ, TMPDIR=str(self.tmp), HOME=str(self.home), FAKE_DIR=str(self.fake), FAKE_MODE="clean",
                   PATH=str(self.fake / "tools") + os.pathsep + os.environ["PATH"])
        run = subprocess.run(["strace", "-f", "-qq", "-o", str(log), "-e", "trace=kill,tkill,tgkill,pidfd_send_signal",
                              "-e", "signal=none", str(self.root / "scripts" / "test.sh"), "--built", str(self.root)],
                             env=env, capture_output=True, text=True, timeout=DEADLINE)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        signals = log.read_text(encoding="utf-8")
        self.assertNotIn("ESRCH", signals)
        self.assertFalse((self.fake / "slept").exists(), (self.fake / "slept").read_text(encoding="utf-8")
                         if (self.fake / "slept").exists() else "")
        self.assertEqual(os.listdir(self.tmp), [])

    def test_a_process_a_test_leaves_with_its_environment_cleared_is_named_and_ended(self):
        mark = "%d-bare" % os.getpid()
        env = dict(os.environ, TMPDIR=str(self.tmp), HOME=str(self.home), FAKE_DIR=str(self.fake), FAKE_MODE="bare",
                   FAKE_MARK=mark, PATH=str(self.fake / "tools") + os.pathsep + os.environ["PATH"])
        try:
            run = subprocess.run([str(self.root / "scripts" / "test.sh"), "--built", str(self.root)], env=env,
                                 capture_output=True, text=True, timeout=DEADLINE)
            self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
            self.assertRegex(run.stdout, r"left processes running:\n.*lmx-bare-" + mark)
            self.assertEqual(subprocess.run(["pgrep", "-f", "lmx-bare-" + mark]).returncode, 1, "left running")
            self.assertEqual(os.listdir(self.tmp), [])
        finally:
            subprocess.run(["pkill", "-KILL", "-f", "lmx-bare-" + mark])

    def test_root_runs_the_tests_again_as_a_user_who_is_not_root(self):
        root = os.geteuid() == 0
        for as_user in (0, 1):
            with self.subTest(as_user_status=as_user):
                (self.fake / "ran").unlink(missing_ok=True)
                env = dict(os.environ, TMPDIR=str(self.tmp), HOME=str(self.home), FAKE_DIR=str(self.fake),
                           FAKE_MODE="clean", FAKE_AS_USER=str(as_user),
                           PATH=str(self.fake / "tools") + os.pathsep + os.environ["PATH"])
                run = subprocess.run([str(self.root / "scripts" / "test.sh")], env=env, capture_output=True,
                                     text=True, timeout=DEADLINE)
                ran = (self.fake / "ran").read_text(encoding="utf-8").split()
                # Once the tests ran as root; any other user runs them once.
                self.assertEqual(ran, ["build.sh", "fuzz.sh"] + (["test_as_user.sh"] if root else []))
                self.assertEqual(run.returncode, as_user if root else 0, run.stdout + run.stderr)
                self.assertEqual(os.listdir(self.tmp), [])


# A test for each signal, each well within the suite's bound.
for _sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    setattr(TestCommandTest, "test_%s_ends_a_step_deaf_to_it_and_all_it_started_with_its_status" % _sig.name.lower(),
            lambda self, sig=_sig:
            self.a_signal_ends_a_step_deaf_to_it_and_all_it_started_with_the_signals_status(sig))


# The pretend dpkg: a package named in MISSING is not installed. The pretend
# apt-get and sudo note how they were called.
FAKE_DPKG = r"""#!/bin/sh
for p in $MISSING; do [ "$p" = "$2" ] && exit 1; done
exit 0
"""
FAKE_APT = r"""#!/bin/sh
echo "apt-get $*" >>"$FAKE_DIR/apt.log"
"""
FAKE_SUDO = r"""#!/bin/sh
echo "sudo" >>"$FAKE_DIR/apt.log"
exec "$@"
"""


class SetupCommandTest(unittest.TestCase):
    """scripts/setup.sh with a pretend dpkg, apt-get and sudo."""

    def test_it_installs_what_is_missing_or_says_in_one_line_what_it_checked(self):
        with tempfile.TemporaryDirectory(prefix="lmx_setup-") as d:
            fake = pathlib.Path(d)
            for name, text in (("dpkg", FAKE_DPKG), ("apt-get", FAKE_APT), ("sudo", FAKE_SUDO)):
                StartScriptTest.write_script(fake / name, text)
            setup = SOURCE / "scripts" / "setup.sh"
            packages = re.search(r"packages=\((.*?)\)", setup.read_text(encoding="utf-8"), re.S).group(1).split()
            for missing in ("", "xvfb acl"):
                with self.subTest(missing=missing):
                    (fake / "apt.log").unlink(missing_ok=True)
                    env = dict(os.environ, MISSING=missing, FAKE_DIR=d, PATH=d + os.pathsep + os.environ["PATH"])
                    run = subprocess.run([str(setup)], env=env, capture_output=True, text=True, timeout=DEADLINE)
                    self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                    apt = (fake / "apt.log").read_text().splitlines() if (fake / "apt.log").exists() else []
                    if missing:
                        self.assertEqual(apt[-1].split()[-2:], missing.split())
                        self.assertEqual(apt.count("sudo"), 0 if os.geteuid() == 0 else 2)
                    else:
                        self.assertEqual(apt, [])
                        said = run.stdout.splitlines()
                        self.assertEqual(len(said), 1, run.stdout)
                        for p in packages:
                            self.assertIn(p, said[0])


if __name__ == "__main__":
    unittest.main()
