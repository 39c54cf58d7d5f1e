#!/usr/bin/env python3
"""scripts/test_as_user.sh, and scripts/test.sh around it, in a checkout of
their own whose build holds one pretend test, in a folder only root can pass:
an account of the run's own (an existing `lmx-tester` account or group left
alone), an account named by the user told what it is granted, every
interruption (INT, TERM, HUP at once, KILL taken back by the next run) while
the account is made, while its passage is granted, during the tests and
during the cleanup, two runs at once, no ACLs, a PATH without the sbin
folders, and TERM, Ctrl+C and KILL to scripts/test.sh during the round. The
machine is left as it was: accounts, groups, ACL entries, the run's folder
in /tmp, the record of what a run changed, the account's processes. Root
only."""
import os
import pathlib
import pty
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
RECORDS = pathlib.Path("/var/lib/lmx-test-as-user")
DEADLINE = 120  # seconds; the runs wait for states, this only bounds a fault

# The one test of the pretend build. It notes its user; SHARE/mode says what
# it does then: wait for SHARE/go, wait for a second run's test and then for
# SHARE/go.<uid>, or leave a process running.
FAKE_TEST = r"""#!/bin/sh
share=$(dirname "$0")/share
me=$(id -u)
echo "$me" >"$share/ran.$me"
[ "$me" = 0 ] && exit 0
case $(cat "$share/mode" 2>/dev/null) in
  wait)
    touch "$share/waiting.$me"
    until [ -e "$share/go" ]; do sleep 0.05; done ;;
  pair)
    touch "$share/waiting.$me"
    until [ "$(ls "$share" | grep -c '^waiting\.')" -ge 2 ]; do sleep 0.05; done
    until [ -e "$share/go.$me" ]; do sleep 0.05; done ;;
  linger)
    setsid sleep 600 </dev/null >/dev/null 2>&1 & ;;
  linger-bare)
    setsid env -i sleep 600 </dev/null >/dev/null 2>&1 & ;;
  write)
    touch "$share/waiting.$me"
    setsid sh -c 'while :; do mkdir -p "$HOME/d.$$" && touch "$HOME/d.$$/f.$(date +%N)"; done' </dev/null >/dev/null 2>&1 & ;;
esac
exit 0
"""

# A tool of the machine, noted and run; FAKE_STOP names the one after which
# (or, for userdel, before which) the run stops until FAKE_DIR/go is there;
# while FAKE_DIR/fail.NAME is there, the tool fails.
FAKE_TOOL = r"""#!/bin/sh
echo "%(name)s $*" >>"$FAKE_DIR/tools.log"
if [ -e "$FAKE_DIR/fail.%(name)s" ]; then
  echo "%(name)s: cannot lock /etc/passwd; try again later." >&2
  exit 10
fi
if [ "$FAKE_STOP" = %(name)s ] && [ %(name)s = userdel ]; then
  touch "$FAKE_DIR/at.%(name)s"
  until [ -e "$FAKE_DIR/go" ]; do sleep 0.05; done
fi
%(real)s "$@"
status=$?
if [ "$FAKE_STOP" = %(name)s ] && [ %(name)s != userdel ]; then
  touch "$FAKE_DIR/at.%(name)s"
  until [ -e "$FAKE_DIR/go" ]; do sleep 0.05; done
fi
exit $status
"""


def write_script(path, text):
    path.write_text(text, encoding="utf-8")
    path.chmod(0o755)


def wait_for(check, what):
    end = time.monotonic() + DEADLINE
    while not check():
        if time.monotonic() > end:
            raise AssertionError("waited in vain for " + what)
        time.sleep(0.05)


def getent(db, key):
    run = subprocess.run(["getent", db, str(key)], capture_output=True, text=True)
    return run.stdout.strip()


def processes_of(uid):
    run = subprocess.run(["ps", "-u", str(uid), "-o", "pid=,stat=,args="], capture_output=True, text=True)
    return [line for line in run.stdout.splitlines() if line.split()[1][0] != "Z"]


def tty_fds(pid):
    """The terminals among the fds of process PID."""
    found = []
    for fd in pathlib.Path("/proc/%s/fd" % pid).glob("*"):
        try:
            target = os.readlink(fd)
        except OSError:
            continue
        if re.match(r"/dev/(pts/|tty|console)", target):
            found.append(target)
    return found


def acl(path):
    return subprocess.run(["getfacl", "-pn", str(path)], capture_output=True, text=True, check=True).stdout


@unittest.skipUnless(os.geteuid() == 0, "scripts/test_as_user.sh is for root: its tests are skipped for other users")
class AccountRoundTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="lmx_as_user-")
        self.addCleanup(self.dir.cleanup)
        self.base = pathlib.Path(self.dir.name)
        self.base.chmod(0o700)  # a folder on the way the account cannot pass
        self.fake = self.base / "fake"
        (self.fake / "tools").mkdir(parents=True)
        for name in ("useradd", "userdel", "setfacl", "rm", "mktemp"):
            real = shutil.which(name, path="/usr/sbin:/sbin:/usr/bin:/bin")
            write_script(self.fake / "tools" / name, FAKE_TOOL % {"name": name, "real": real})
        self.addCleanup(self.take_back)
        self.acl_before = acl(self.base)

    def checkout(self, name="check out 一時"):
        """A checkout with a pretend build and its share folder."""
        root = self.base / name
        (root / "scripts").mkdir(parents=True)
        (root / "build" / "bin").mkdir(parents=True)
        (root / "share").mkdir()
        (root / "share").chmod(0o777)
        for script in ("test.sh", "test_as_user.sh"):
            shutil.copy(SOURCE / "scripts" / script, root / "scripts")
        (root / "scripts" / "check_floors.py").write_text("")
        for script in ("build.sh", "fuzz.sh"):
            write_script(root / "scripts" / script, "#!/bin/sh\n")
        (root / "CMakeLists.txt").write_text("")
        write_script(root / "build" / "bin" / "Lumarex6", "#!/bin/sh\n")
        write_script(root / "fake_test.sh", FAKE_TEST)
        (root / "build" / "CTestTestfile.cmake").write_text('add_test(t "/bin/sh" "%s")\n' % (root / "fake_test.sh"))
        for p in [root] + list(root.rglob("*")):
            if p.is_dir() and p.name != "share":
                p.chmod(0o755)
        return root

    def env(self, stop="", **more):
        return dict(os.environ, FAKE_DIR=str(self.fake), FAKE_STOP=stop,
                    PATH=str(self.fake / "tools") + os.pathsep + os.environ["PATH"], **more)

    def start(self, root, args=(), stop="", script="test_as_user.sh", **more):
        """The run, its output in a file (what a KILL leaves running may keep a pipe open)."""
        out = tempfile.TemporaryFile("w+", encoding="utf-8", dir=self.base)
        # What a KILL keeps scripts/test.sh from removing stays in the test's folder.
        (self.base / "tmp").mkdir(exist_ok=True)
        run = subprocess.Popen([str(root / "scripts" / script)] + list(args),
                               env=self.env(stop, TMPDIR=str(self.base / "tmp"), **more),
                               stdout=out, stderr=subprocess.STDOUT, text=True, start_new_session=True)
        run.out = out
        return run

    def finish(self, run):
        run.wait(timeout=DEADLINE)
        run.out.seek(0)
        text = run.out.read()
        run.out.close()
        return run.returncode, text

    def made(self):
        """The accounts the runs asked useradd for: name, uid, home folder."""
        log = self.fake / "tools.log"
        found = []
        for line in log.read_text().splitlines() if log.exists() else []:
            if line.startswith("useradd "):
                words = line.split()
                uid = words[words.index("-u") + 1] if "-u" in words else getent("passwd", words[-1]).split(":")[2:3]
                home = words[words.index("--home-dir") + 1] if "--home-dir" in words else ""
                found.append((words[-1], uid if isinstance(uid, str) else (uid[0] if uid else ""), home))
        return found

    def assert_machine_as_it_was(self):
        self.assertEqual(acl(self.base), self.acl_before)
        self.assertEqual(self.base.stat().st_mode & 0o777, 0o700)
        records = " ".join(p.read_text() for p in RECORDS.glob("*")) if RECORDS.is_dir() else ""
        for name, uid, home in self.made():
            self.assertEqual(getent("passwd", name), "", name)
            self.assertEqual(getent("group", name), "", name)
            self.assertNotIn(name, records)
            if uid:
                self.assertEqual(processes_of(uid), [], name)
            if home:
                self.assertFalse(pathlib.Path(home).parent.exists(), home)
        if RECORDS.is_dir():
            self.assertEqual(RECORDS.stat().st_mode & 0o777, 0o700)

    def take_back(self):
        """What a failed test may leave: the accounts of its runs."""
        for name, uid, home in self.made():
            if getent("passwd", name) and "lmx" in name:
                subprocess.run(["pkill", "-KILL", "-U", getent("passwd", name).split(":")[2]])
                subprocess.run(["/usr/sbin/userdel", name], capture_output=True)
            if getent("group", name) and "lmx" in name:
                subprocess.run(["/usr/sbin/groupdel", name], capture_output=True)
            if home and pathlib.Path(home).parent.name.startswith("lmx-test-as-user."):
                shutil.rmtree(pathlib.Path(home).parent, ignore_errors=True)

    def test_it_makes_an_account_of_its_own_and_leaves_an_existing_one_alone(self):
        root = self.checkout()
        for kept in ("account", "group", None):
            with self.subTest(existing=kept):
                premade = kept and not getent("passwd", "lmx-tester") and not getent("group", "lmx-tester")
                if kept and not premade:
                    self.skipTest("lmx-tester is there already, someone else's")
                if kept == "account":
                    subprocess.run(["/usr/sbin/useradd", "-M", "-s", "/usr/sbin/nologin", "lmx-tester"], check=True)
                elif kept == "group":
                    subprocess.run(["/usr/sbin/groupadd", "lmx-tester"], check=True)
                try:
                    passwd, group = getent("passwd", "lmx-tester"), getent("group", "lmx-tester")
                    status, out = self.finish(self.start(root))
                    self.assertEqual(status, 0, out)
                    self.assertRegex(out, r"as lmx-t-[a-z0-9]+ \(uid \d+\)")
                    self.assertNotIn("lmx-tester", out)
                    self.assertEqual((getent("passwd", "lmx-tester"), getent("group", "lmx-tester")), (passwd, group))
                    self.assert_machine_as_it_was()
                    ran = [p.read_text().strip() for p in (root / "share").glob("ran.*")]
                    self.assertTrue(ran and all(uid != "0" for uid in ran), ran)
                finally:
                    if kept == "account":
                        subprocess.run(["/usr/sbin/userdel", "lmx-tester"], check=True)
                    elif kept == "group":
                        subprocess.run(["/usr/sbin/groupdel", "lmx-tester"], check=True)
                    for p in (root / "share").glob("ran.*"):
                        p.unlink()

    def test_an_account_named_is_told_what_it_is_granted_and_kept(self):
        root = self.checkout()
        name = "lmx-n-%d" % os.getpid()
        subprocess.run(["/usr/sbin/useradd", "-M", "-s", "/usr/sbin/nologin", name], check=True)
        self.addCleanup(subprocess.run, ["/usr/sbin/userdel", name])
        passwd = getent("passwd", name)
        status, out = self.finish(self.start(root, [name]))
        self.assertEqual(status, 0, out)
        said = out.split("The tests again")[0]
        self.assertIn("%s may pass %s for the run (an ACL entry)" % (name, self.base), said)
        self.assertEqual(getent("passwd", name), passwd)
        self.assertEqual(acl(self.base), self.acl_before)

    def test_every_interruption_leaves_the_machine_as_it_was(self):
        root = self.checkout()
        (root / "share" / "mode").write_text("wait")
        phases = [("account", "useradd"), ("passage", "setfacl"), ("tests", ""), ("cleanup", "userdel")]
        for phase, stop in phases:
            for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
                with self.subTest(phase=phase, signal=sig.name):
                    for p in list(self.fake.glob("at.*")) + list(self.fake.glob("go")) + list((root / "share").glob("*.*")):
                        p.unlink()
                    (root / "share" / "go").unlink(missing_ok=True)
                    if phase == "cleanup":
                        (root / "share" / "go").touch()
                    run = self.start(root, stop=stop)
                    if stop:
                        wait_for(lambda: (self.fake / ("at." + stop)).exists(), "the run at " + stop)
                    else:
                        wait_for(lambda: list((root / "share").glob("waiting.*")), "the tests")
                    if sig == signal.SIGINT:
                        os.killpg(run.pid, sig)  # Ctrl+C
                    elif sig == signal.SIGKILL:
                        os.killpg(run.pid, sig)  # a timeout's end
                    else:
                        run.send_signal(sig)
                    if sig != signal.SIGKILL:
                        (self.fake / "go").touch()
                    status, out = self.finish(run)
                    self.assertNotRegex(out, r"integer expression|unexpected EOF|syntax error|command not found|line \d+: +\d+ Killed")
                    if sig == signal.SIGKILL:
                        # The next run takes back what this one left, its tests' processes too.
                        self.assertEqual(status, -signal.SIGKILL, out)
                        (self.fake / "go").touch()
                        (root / "share" / "mode").write_text("")
                        status, out = self.finish(self.start(root))
                        (root / "share" / "mode").write_text("wait")
                        self.assertEqual(status, 0, out)
                    else:
                        self.assertEqual(status, 128 + sig, out)
                    self.assert_machine_as_it_was()

    def test_two_runs_at_once_keep_to_their_own(self):
        first, second = self.checkout("first"), self.checkout("second")
        for root in (first, second):
            shutil.rmtree(root / "share")
        share = self.base / "share"
        share.mkdir()
        share.chmod(0o777)
        (share / "mode").write_text("pair")
        for root in (first, second):
            (root / "share").symlink_to(share)
        runs = [self.start(first), self.start(second)]
        try:
            wait_for(lambda: len(list(share.glob("waiting.*"))) == 2, "both runs' tests")
            uids = sorted(p.name.split(".")[1] for p in share.glob("waiting.*"))
            (share / ("go." + uids[0])).touch()
            # The run whose test went first ends and passes; the other's test runs on.
            wait_for(lambda: any(run.poll() is not None for run in runs), "a run to end")
            ended = next(run for run in runs if run.poll() is not None)
            status, out = self.finish(ended)
            self.assertEqual(status, 0, out)
            self.assertTrue(processes_of(uids[1]), "the other run's test was ended")
            self.assertIn("user:%s:--x" % uids[1], acl(self.base))
            (share / ("go." + uids[1])).touch()
            other = next(run for run in runs if run is not ended)
            status, out = self.finish(other)
            self.assertEqual(status, 0, out)
        finally:
            for p in share.glob("waiting.*"):
                (share / ("go." + p.name.split(".")[1])).touch()
            for run in runs:
                if run.poll() is None:
                    run.kill()
                    self.finish(run)
        self.assert_machine_as_it_was()

    def test_without_acls_the_round_is_skipped_and_nothing_opened(self):
        root = self.checkout()
        write_script(self.fake / "tools" / "setfacl",
                     '#!/bin/sh\necho "setfacl: $2: Operation not supported" >&2\nexit 1\n')
        status, out = self.finish(self.start(root))
        self.assertEqual(status, 0, out)
        self.assertIn("takes no ACL entry", out)
        self.assertNotIn("The tests again", out)
        self.assertEqual(list((root / "share").glob("ran.*")), [])
        self.assert_machine_as_it_was()

    def test_root_without_the_sbin_folders_on_its_path_runs_the_round(self):
        root = self.checkout()
        path = ":".join(p for p in os.environ["PATH"].split(":") if not p.endswith("sbin"))
        run = subprocess.run([str(root / "scripts" / "test_as_user.sh")], capture_output=True, text=True,
                             timeout=DEADLINE, env=dict(os.environ, PATH=path))
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("The tests again", run.stdout)

    def test_a_signal_to_the_test_command_ends_the_round_with_it(self):
        root = self.checkout()
        # TERM to the command alone, Ctrl+C, a time limit's KILL to its process group.
        for sig, group in ((signal.SIGTERM, False), (signal.SIGINT, True), (signal.SIGKILL, True)):
            with self.subTest(signal=sig.name):
                for p in (root / "share").glob("*.*"):
                    p.unlink()
                (root / "share" / "mode").write_text("wait")
                run = self.start(root, script="test.sh")
                wait_for(lambda: list((root / "share").glob("waiting.*")), "the account's tests")
                uid = next((root / "share").glob("waiting.*")).name.split(".")[1]
                (os.killpg if group else os.kill)(run.pid, sig)
                status, out = self.finish(run)
                if sig == signal.SIGKILL:
                    self.assertEqual(status, -sig, out)
                    (root / "share" / "mode").write_text("")
                    status, out = self.finish(self.start(root))
                    self.assertEqual(status, 0, out)
                else:
                    self.assertEqual(status, 128 + sig, out)
                wait_for(lambda: processes_of(uid) == [], "the account's processes to end")
                self.assertEqual(getent("passwd", uid), "")
                self.assert_machine_as_it_was()

    def named(self):
        name = "lmx-n-%d-%d" % (os.getpid(), time.monotonic_ns() % 100000)
        subprocess.run(["/usr/sbin/useradd", "-M", "-s", "/usr/sbin/nologin", name], check=True)
        self.addCleanup(subprocess.run, ["/usr/sbin/userdel", name])
        return name, getent("passwd", name).split(":")[2]

    def test_the_accounts_processes_get_no_terminal_and_closed_folders(self):
        root = self.checkout()
        (root / "share" / "mode").write_text("wait")
        name, _ = self.named()
        for args in ((), (name,)):
            with self.subTest(account=args):
                for p in (root / "share").glob("*.*"):
                    p.unlink()
                (root / "share" / "go").unlink(missing_ok=True)
                # Root runs it in a terminal.
                pid, terminal = pty.fork()
                if pid == 0:
                    os.chdir(str(root))
                    os.execve(str(root / "scripts" / "test_as_user.sh"), ["test_as_user.sh"] + list(args),
                              self.env(TMPDIR=str(self.base / "tmp")))
                (self.base / "tmp").mkdir(exist_ok=True)
                out = []
                reader = threading.Thread(target=self.read_all, args=(terminal, out))
                reader.start()
                try:
                    wait_for(lambda: list((root / "share").glob("waiting.*")), "the account's tests")
                    uid = next((root / "share").glob("waiting.*")).name.split(".")[1]
                    pids = [line.split()[0] for line in processes_of(uid)]
                    self.assertTrue(pids)
                    for p in pids:
                        tty = subprocess.run(["ps", "-o", "tty=", "-p", p], capture_output=True, text=True).stdout.strip()
                        self.assertIn(tty, ("?", ""), p)
                        self.assertEqual(tty_fds(p), [], p)
                    test = next(line.split()[0] for line in processes_of(uid) if "fake_test.sh" in line)
                    environ = dict(v.split("=", 1) for v in
                                   pathlib.Path("/proc/%s/environ" % test).read_text().split("\0") if "=" in v)
                    for folder, mode in (("HOME", 0o700), ("TMPDIR", 0o711)):
                        # The tests' own temporary folder is in the account's.
                        path = pathlib.Path(environ[folder])
                        if folder == "TMPDIR":
                            path = path.parent
                        self.assertEqual((path.stat().st_mode & 0o777, path.stat().st_uid), (mode, int(uid)), path)
                finally:
                    (root / "share" / "go").touch()
                    reader.join(DEADLINE)
                    _, status = os.waitpid(pid, 0)
                self.assertEqual(os.waitstatus_to_exitcode(status), 0, "".join(out))
                self.assert_machine_as_it_was()

    @staticmethod
    def read_all(fd, out):
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            out.append(chunk.decode(errors="replace"))
        os.close(fd)

    def test_acls_on_the_way_are_as_they_were_byte_for_byte(self):
        # A folder whose name ends in a blank, with an entry masked to nothing
        # (chmod 700 on a folder with ACL entries).
        way = self.base / "ends in a blank "
        way.mkdir()
        subprocess.run(["setfacl", "-m", "u:65534:rwx", str(way)], check=True)
        way.chmod(0o700)
        self.assertIn("mask::---", acl(way))
        root = self.checkout(way.name + "/check out")
        before = acl(way)
        (root / "share" / "mode").write_text("wait")
        run = self.start(root)
        try:
            wait_for(lambda: list((root / "share").glob("waiting.*")), "the account's tests")
            # Meanwhile the mask lets pass, no more.
            self.assertIn("mask::--x", acl(way))
        finally:
            (root / "share" / "go").touch()
        status, out = self.finish(run)
        self.assertEqual(status, 0, out)
        self.assertEqual(acl(way), before)
        self.assert_machine_as_it_was()

    def test_what_cannot_be_taken_back_is_kept_for_the_next_run(self):
        root = self.checkout()
        # The account's process still writes in its home while the run ends.
        (root / "share" / "mode").write_text("write")
        status, out = self.finish(self.start(root))
        self.assertEqual(status, 1, out)
        self.assertIn("left processes", out)
        self.assert_machine_as_it_was()
        # userdel finds /etc/passwd locked, the folder will not go.
        for tool in ("userdel", "rm"):
            (self.fake / ("fail." + tool)).touch()
        status, out = self.finish(self.start(root))
        self.assertEqual(status, 1, out)
        name, uid, home = self.made()[-1]
        self.assertTrue(getent("passwd", name))
        self.assertTrue(pathlib.Path(home).parent.exists())
        self.assertIn("next run", out)
        records = " ".join(p.read_text() for p in RECORDS.glob("run.*"))
        self.assertIn(name, records)
        for tool in ("userdel", "rm"):
            (self.fake / ("fail." + tool)).unlink()
        (root / "share" / "mode").write_text("")
        status, out = self.finish(self.start(root))
        self.assertEqual(status, 0, out)
        self.assert_machine_as_it_was()

    def test_the_runs_folder_cannot_be_taken_first(self):
        root = self.checkout()
        run = self.start(root, stop="useradd")
        wait_for(lambda: (self.fake / "at.useradd").exists(), "the account")
        # Its run is in its comment, for every user to read.
        name = self.made()[-1][0]
        taken = pathlib.Path("/tmp/lmx-test-as-user." + getent("passwd", name).split(":")[4].split()[-1])
        subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "mkdir", str(taken)], check=True)
        self.addCleanup(shutil.rmtree, str(taken), True)
        (self.fake / "go").touch()
        status, out = self.finish(run)
        self.assertEqual(status, 0, out)
        self.assert_machine_as_it_was()

    def test_a_named_account_one_run_at_a_time_and_every_process_ended(self):
        root = self.checkout()
        name, uid = self.named()
        (root / "share" / "mode").write_text("wait")
        first = self.start(root, [name])
        second = None
        try:
            wait_for(lambda: list((root / "share").glob("waiting.*")), "the first run's tests")
            second = self.start(root, [name])
            wait_for(lambda: second.poll() is not None, "the second run to refuse")
            status, out = self.finish(second)
            self.assertEqual(status, 1, out)
            self.assertIn("already", out)
            self.assertTrue(processes_of(uid))
        finally:
            (root / "share" / "go").touch()
            if second and second.poll() is None:
                self.finish(second)
        status, out = self.finish(first)
        self.assertEqual(status, 0, out)
        self.assertEqual(acl(self.base), self.acl_before)
        # A process that sheds its environment is still the run's.
        (root / "share" / "mode").write_text("linger-bare")
        status, out = self.finish(self.start(root, [name]))
        self.assertEqual(status, 1, out)
        self.assertIn("left processes", out)
        self.assertEqual(processes_of(uid), [])
        self.assertEqual(acl(self.base), self.acl_before)

    def test_twelve_runs_started_at_once_each_run_or_say_why(self):
        root = self.checkout()
        # One run stops with its record a draft, while another starts.
        drafting = self.start(root, stop="mktemp")
        wait_for(lambda: (self.fake / "at.mktemp").exists(), "a run's draft")
        other = self.start(root)

        def waits_or_ended():
            waiting = subprocess.run(["pgrep", "-g", str(other.pid), "-x", "flock"], capture_output=True)
            return other.poll() is not None or waiting.returncode == 0

        wait_for(waits_or_ended, "the other run to wait for the draft, or to end")
        (self.fake / "go").touch()
        ends = [self.finish(run) for run in (drafting, other)]
        runs = [self.start(root) for _ in range(12)]
        ends += [self.finish(run) for run in runs]
        for status, out in ends:
            self.assertEqual(status, 0, out)
            self.assertIn("The tests again", out)
        self.assert_machine_as_it_was()

if __name__ == "__main__":
    unittest.main()
