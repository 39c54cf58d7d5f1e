#!/usr/bin/env python3
"""scripts/test_as_user.sh, and scripts/test.sh around it, in a checkout of
their own in a folder only root can pass, whose build holds one pretend test:
a hostile suite, every way a run ends at each of its phases, two runs at
once, a machine where namespaces cannot be made or the account files read, a
set-up that fails.
Each asserts that the round leaves nothing on the machine and saw nothing
outside the checkout. Root only."""
import os
import pathlib
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
# seconds; the runs wait for states, this only bounds a fault: a round of the
# pretend suite takes a minute or two on a machine under full load
DEADLINE = 240

# The one test of the pretend build; CHECKOUT/mode says what it does. It
# waits in a process named lmx-hold-WHO-MARK until that process is ended
# from outside; what it found it says by failing (CTest shows its output).
FAKE_TEST = r"""#!/bin/bash
root=$(dirname "$0")
mark=$(cat "$root/mark")
me=$(id -u)
hold() { bash -c 'exec -a "$0" sleep 1000' "lmx-hold-$1-$mark"; }
case $(cat "$root/mode") in
  pass)
    [ "$me" = 0 ] && exit 0
    [ "$(umask)" = 0002 ] && [ -z "${LMX_LOCK_SCOPE:-}" ] && [ "$(id -un)" != "" ] || { env; umask; exit 1; }
    # No folder others can write above the account's home, which a sandbox of the user's refuses.
    for d in $(getent passwd "$me" | cut -d: -f6 | xargs dirname | tr / ' '); do
      way=${way:-}/$d
      [ -z "$(find "$way" -maxdepth 0 -perm -o+w)" ] || { echo "open above the home: $way"; exit 1; }
    done ;;
  hold-root)
    [ "$me" != 0 ] || hold root ;;
  hold-round)
    [ "$me" = 0 ] || hold round ;;
  hostile)
    [ "$me" = 0 ] && exit 0
    for d in /tmp /var/tmp /dev/shm; do echo x >"$d/lmx-hostile-$mark"; done
    ipcmk -Q >/dev/null && echo "made a queue"
    setsid env -i sleep 1000 </dev/null >/dev/null 2>&1 &
    cat "$root/../beside" 2>/dev/null && echo "seen: beside the checkout"
    kill -TERM "$(cat "$root/victim")" 2>/dev/null && echo "seen: signalled root's process"
    for fd in /proc/$$/fd/*; do
      case $(readlink "$fd") in *beside*) echo "seen: the caller's descriptor ${fd##*/}" ;; esac
    done
    grep -q "@lmx-hostile-$mark" /proc/net/unix && echo "seen: a socket of root's"
    keyctl search @s user "lmx-hostile-$mark" >/dev/null 2>&1 && echo "seen: root's key"
    for c in /sys/fs/cgroup/cgroup.procs /sys/fs/cgroup/*/cgroup.procs; do
      echo $$ 2>/dev/null >"$c" && echo "seen: moved to $c"
      mkdir "${c%/*}/lmx-hostile-$mark" 2>/dev/null && echo "seen: made a cgroup"
    done
    touch "$root/lmx-hostile" 2>/dev/null && echo "seen: wrote into the checkout"
    touch "$root/build/lmx-hostile" || echo "could not write into the build"
    ps -e -o args= | sed 's/^/process: /'
    echo "hostile done"
    exit 1 ;;
  pair)
    touch "/tmp/lmx-pair-$mark"
    hold round
    ls -A /tmp | sed 's/^/in tmp: /'
    ps -e -o args= | sed 's/^/process: /'
    exit 1 ;;
  leave)
    # A process each round leaves, and root a mount in its TMPDIR.
    setsid bash -c 'exec -a "$0" sleep 1000' "lmx-hold-left-$mark" </dev/null >/dev/null 2>&1 &
    if [ "$me" = 0 ]; then
      mkdir "$TMPDIR/lmx-mount-$mark" && mount -t tmpfs lmx-left "$TMPDIR/lmx-mount-$mark"
    fi ;;
  key | key-hold)
    [ "$me" = 0 ] && exit 0
    keyctl add user "lmx-key-$mark" secret @u >/dev/null || exit 1
    [ "$(cat "$root/mode")" = key ] || hold round ;;
  rename)
    # The machine's account files are rewritten while this holds.
    [ "$me" = 0 ] && exit 0
    hold round
    echo "known as: $(id -un) $(id -gn)"
    exit 1 ;;
esac
exit 0
"""

# The build and fuzz steps of scripts/test.sh: they wait while asked to.
FAKE_STEP = r"""#!/bin/bash
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(cat "$root/mode")" = "hold-%s" ] && exec -a "lmx-hold-%s-$(cat "$root/mark")" sleep 1000
exit 0
"""


def write_script(path, text):
    path.write_text(text, encoding="utf-8")
    path.chmod(0o755)


def holding(who, mark):
    return subprocess.run(["pgrep", "-f", "lmx-hold-%s-%s" % (who, mark)], capture_output=True, text=True).stdout.split()


def wait_for(check, what):
    import time
    end = time.monotonic() + DEADLINE
    while not check():
        if time.monotonic() > end:
            raise AssertionError("waited in vain for " + what)
        time.sleep(0.05)


def every_user_passes(folder):
    """Whether every folder on the way to FOLDER lets any user pass."""
    way = pathlib.Path(folder).resolve()
    return all(p.stat().st_mode & 0o001 for p in [way, *way.parents])


def lines(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout.splitlines()


@unittest.skipUnless(os.geteuid() == 0, "scripts/test_as_user.sh is for root: its tests are skipped for other users")
class RoundTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="lmx_as_user-")
        self.addCleanup(self.dir.cleanup)
        self.base = pathlib.Path(self.dir.name)
        self.base.chmod(0o700)  # a folder on the way the round's user cannot pass
        (self.base / "beside").write_text("lmx-beside-secret\n")
        # The TMPDIR given to the test command, whose tests' own every user
        # can reach (the round's user among them).
        tmp = tempfile.TemporaryDirectory(prefix="lmx_as_user_tmp-",
                                          dir=None if every_user_passes(tempfile.gettempdir()) else "/tmp")
        self.addCleanup(tmp.cleanup)
        self.tmp = pathlib.Path(tmp.name)
        self.tmp.chmod(0o711)
        self.victim = subprocess.Popen(["sleep", "1001"])
        self.addCleanup(self.victim.wait)
        self.addCleanup(self.victim.kill)
        self.mounts = self.our_mounts()
        self.queues = lines("ipcs", "-q")
        self.listings = {}

    def our_mounts(self):
        """The machine's mounts but those of other tests in other folders
        of /tmp (the machine may be shared)."""
        return {m for m in lines("findmnt", "-rn", "-o", "TARGET")
                if not m.startswith("/tmp/") or m.startswith(str(self.base))}

    def working_in(self):
        """The processes working in the test's folder (a run's steps)."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.readlink("/proc/%s/cwd" % pid).startswith(str(self.base) + "/") and int(pid) != os.getpid():
                    found.append(pid)
            except OSError:
                pass
        return found

    def checkout(self, name="check out 一時", mode="pass"):
        root = self.base / name
        for d in ("scripts", "build/bin"):
            (root / d).mkdir(parents=True)
        for script in ("test.sh", "test_as_user.sh"):
            shutil.copy(SOURCE / "scripts" / script, root / "scripts")
        (root / "scripts" / "check_floors.py").write_text("")
        for step in ("build", "fuzz"):
            write_script(root / "scripts" / (step + ".sh"), FAKE_STEP % (step, step))
        (root / "CMakeLists.txt").write_text("")
        write_script(root / "build" / "bin" / "Lumarex6", "#!/bin/sh\n")
        write_script(root / "fake_test.sh", FAKE_TEST)
        (root / "build" / "CTestTestfile.cmake").write_text('add_test(pretend_test "/bin/bash" "%s")\n' % (root / "fake_test.sh"))
        (root / "mark").write_text("%d-%s" % (os.getpid(), abs(hash(name))))
        (root / "mode").write_text(mode)
        (root / "victim").write_text(str(self.victim.pid))
        for p in [root] + list(root.rglob("*")):
            if p.is_dir():
                p.chmod(0o755)
        self.listings[root] = self.listing(root)
        return root

    @staticmethod
    def mark(root):
        return (root / "mark").read_text()

    @staticmethod
    def listing(root):
        return sorted((str(p.relative_to(root)), p.stat().st_mode)
                      for p in root.rglob("*") if "Testing" not in p.parts)

    def start(self, root, script="test_as_user.sh", args=(), **env):
        out = tempfile.TemporaryFile("w+", encoding="utf-8", dir=self.base)
        run = subprocess.Popen([str(root / "scripts" / script), *args], env=dict(os.environ, **env),
                               stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        run.out = out
        return run

    def finish(self, run):
        run.wait(timeout=DEADLINE)
        run.out.seek(0)
        text = run.out.read()
        run.out.close()
        return run.returncode, text

    @staticmethod
    def uid(out):
        found = re.search(r"\(uid (\d+)\)", out)
        return found and found.group(1)

    @staticmethod
    def rounds_processes(uid):
        """The processes of the id in PID namespaces other than the test's:
        those of the round (a named account may have others on the machine)."""
        here = os.readlink("/proc/self/ns/pid")
        found = []
        for pid in lines("ps", "-u", uid, "-o", "pid="):
            try:
                if os.readlink("/proc/%s/ns/pid" % pid.strip()) != here:
                    found.append(pid)
            except OSError:
                pass
        return found

    def assert_nothing_left(self, root, out):
        """Nothing of the round outlives it, and the checkout is as it was."""
        mark, uid = self.mark(root), self.uid(out)
        if uid:
            wait_for(lambda: not self.rounds_processes(uid), "the round's processes to end")
        wait_for(lambda: not holding("[a-z]*", mark), "the held steps to end")
        wait_for(lambda: not self.working_in(), "the run's processes to end")
        for d in ("/tmp", "/var/tmp", "/dev/shm"):
            self.assertEqual([p for p in os.listdir(d) if mark in p], [], d)
        self.assertEqual(lines("ipcs", "-q"), self.queues)
        self.assertEqual(self.our_mounts(), self.mounts)
        self.assertEqual(self.listing(root), self.listings[root])
        self.assertEqual((self.base.stat().st_mode & 0o7777, os.listxattr(self.base)), (0o700, []))
        self.assertIsNone(self.victim.poll())

    def test_a_hostile_suite_changes_nothing_and_sees_nothing_outside_the_checkout(self):
        root = self.checkout(mode="hostile")
        mark = self.mark(root)
        # Root's: a socket in the abstract names, a key in the session's
        # keyring and a descriptor left open to the round.
        listening = socket.socket(socket.AF_UNIX)
        listening.bind("\0lmx-hostile-" + mark)
        listening.listen()
        self.addCleanup(listening.close)
        held = open(self.base / "beside")
        self.addCleanup(held.close)
        out = tempfile.TemporaryFile("w+", encoding="utf-8", dir=self.base)
        run = subprocess.Popen(["keyctl", "session", "-", "sh", "-c",
                                'keyctl add user "lmx-hostile-$1" secret @s >/dev/null && exec "$2"', "_", mark,
                                str(root / "scripts" / "test_as_user.sh")],
                               stdout=out, stderr=subprocess.STDOUT, start_new_session=True, pass_fds=(held.fileno(),))
        run.out = out
        status, out = self.finish(run)
        self.assertEqual(status, 1, out)
        self.assertIn("hostile done", out)
        self.assertIn("made a queue", out)
        self.assertNotIn("seen:", out)
        self.assertNotIn("could not write into the build", out)
        self.assertNotIn("lmx-beside-secret", out)
        # Of the machine's processes, the round sees its own only.
        seen = re.findall(r"^process: (.*)$", out, re.M)
        self.assertTrue(seen)
        self.assertFalse([p for p in seen if "test_as_user_test" in p or p == "sleep 1001"], seen)
        self.assert_nothing_left(root, out)

    def test_the_round_alone_passes_as_an_id_nobody_has_or_an_account_named(self):
        root = self.checkout()
        for args in ((), ("nobody",)):
            with self.subTest(account=args):
                # Root's LMX_* settings do not reach the tests.
                status, out = self.finish(self.start(root, args=args, LMX_LOCK_SCOPE="/tmp"))
                self.assertEqual(status, 0, out)
                self.assertRegex(out, r"The tests again, as %s \(uid \d+\)" % (args[0] if args else r"lmx-round-\d+"))
                self.assert_nothing_left(root, out)

    def every_way_a_run_ends_leaves_nothing_and_ends_with_the_signals_status(self, *cases):
        for script, phase in cases:
            for sig, to_group in ((signal.SIGINT, True), (signal.SIGTERM, False), (signal.SIGHUP, False),
                                  (signal.SIGKILL, True), (signal.SIGKILL, False)):
                if sig == signal.SIGKILL and not to_group and script == "test.sh":
                    continue  # a crash of the round itself: once, below
                with self.subTest(script=script, phase=phase, signal=sig.name, group=to_group):
                    root = self.checkout("%s %s %s %s" % (script, phase, sig.name, to_group),
                                         mode="hold-" + phase)
                    run = self.start(root, script, TMPDIR=str(self.tmp))
                    wait_for(lambda: holding(phase, self.mark(root)) or run.poll() is not None, "the run at " + phase)
                    (os.killpg if to_group else os.kill)(run.pid, sig)
                    status, out = self.finish(run)
                    self.assertEqual(status, -sig if sig == signal.SIGKILL else 128 + sig, out)
                    self.assert_nothing_left(root, out)
                    shutil.rmtree(root)

    def test_two_runs_at_once_keep_to_their_own(self):
        roots = [self.checkout("first", mode="pair"), self.checkout("second", mode="pair")]
        runs = [self.start(root) for root in roots]
        try:
            wait_for(lambda: all(holding("round", self.mark(root)) for root in roots), "both rounds' tests")
        finally:
            for root in roots:
                subprocess.run(["pkill", "-f", "lmx-hold-round-" + self.mark(root)])
        ends = [self.finish(run) for run in runs]
        self.assertNotEqual(self.uid(ends[0][1]), self.uid(ends[1][1]))
        for root, other, (status, out) in zip(roots, reversed(roots), ends):
            self.assertEqual(status, 1, out)
            self.assertIn("in tmp: lmx-pair-" + self.mark(root), out)
            self.assertNotIn(self.mark(other), out)
            self.assert_nothing_left(root, out)

    def in_a_world_of_its_own(self, plant, **env):
        """What `plant` (bash) says, run as root in mount and PID namespaces
        of the test's own with copies of /etc and /var/lib: what it changes
        there is seen there alone; what it starts ends with it, even when
        the test itself is killed."""
        world = self.base / "world"
        shutil.copytree("/etc", world / "etc", symlinks=True)
        (world / "lib").mkdir()
        plant = 'set -e\nmount --bind "$W/etc" /etc\nmount --bind "$W/lib" /var/lib\n' + plant
        run = subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "unshare", "--mount", "--pid", "--fork",
                                "--kill-child=KILL", "--mount-proc", "bash", "-c", plant], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, start_new_session=True,
                               env=dict(os.environ, W=str(world), **env))
        try:
            return run.communicate(timeout=DEADLINE)[0]
        finally:  # what it started ends with it, even when it overran
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGKILL)
                run.wait()

    def test_account_files_that_are_links_stay_as_they_were_and_the_round_runs(self):
        root = self.checkout()
        accounts = {name: pathlib.Path("/etc", name).read_bytes() for name in ("passwd", "group")}
        cases = [  # how /etc/passwd and /etc/group reach the machine's files
            ("/var/lib/lmx-accounts/passwd", "../var/lib/lmx-accounts/group"),
            ("../var/lib/lmx-accounts/passwd", "/var/lib/lmx-accounts/group"),
        ]
        for passwd, group in cases:
            with self.subTest(passwd=passwd, group=group):
                shutil.rmtree(self.base / "world", ignore_errors=True)
                out = self.in_a_world_of_its_own(r"""
mkdir /var/lib/lmx-accounts
for f in passwd group; do mv /etc/$f /var/lib/lmx-accounts/$f; done
ln -s "$PASSWD" /etc/passwd
ln -s "$GROUP" /etc/group
status=0
"$ROOT/scripts/test_as_user.sh" || status=$?
echo "status $status"
""", ROOT=str(root), PASSWD=passwd, GROUP=group)
                self.assertIn("status 0", out)
                self.assertIn("The tests again", out)
                self.assertIn("100% tests passed", out)
                for name, was in accounts.items():
                    self.assertEqual((self.base / "world" / "lib" / "lmx-accounts" / name).read_bytes(), was, name)
                self.assert_nothing_left(root, out)

    def test_where_namespaces_cannot_be_made_the_round_is_skipped_and_says_why(self):
        root = self.checkout(mode="hostile")
        run = subprocess.run(["setpriv", "--bounding-set=-sys_admin", str(root / "scripts" / "test_as_user.sh")],
                             capture_output=True, text=True, timeout=DEADLINE)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("Namespaces cannot be made here", run.stdout)
        self.assertIn("(skipped)", run.stdout)
        self.assertNotIn("hostile done", run.stdout)

    def test_account_files_that_cannot_be_read_skip_the_round_saying_why(self):
        root = self.checkout(mode="hostile")
        out = self.in_a_world_of_its_own(r"""
chmod 000 /etc/passwd
status=0
setpriv --bounding-set=-dac_override,-dac_read_search "$ROOT/scripts/test_as_user.sh" || status=$?
echo "status $status"
""", ROOT=str(root))
        self.assertIn("status 0", out)
        self.assertRegex(out, r"^The account files /etc/passwd and /etc/group cannot both be read here: .*\(skipped\)\.\n"
                              r"status 0\n$")
        self.assert_nothing_left(root, out)

    def test_a_step_of_the_set_up_that_fails_is_told_as_such(self):
        root = self.checkout(mode="hostile")
        # The round's first step, the network's, fails.
        out = self.in_a_world_of_its_own(r"""
mount -t tmpfs lmx-tools /usr/local/sbin
printf '#!/bin/sh\necho "ip: not here" >&2\nexit 2\n' >/usr/local/sbin/ip
chmod 755 /usr/local/sbin/ip
status=0
"$ROOT/scripts/test_as_user.sh" || status=$?
echo "status $status"
""", ROOT=str(root))
        self.assertIn("status 1", out)
        self.assertIn('The round could not be set up: "ip link set lo up" failed (status 2).', out)
        self.assertNotIn("ended from outside", out)
        self.assertNotIn("hostile done", out)
        self.assert_nothing_left(root, out)

    def test_a_path_with_a_line_break_skips_the_round_naming_it(self):
        root = self.checkout("new\nline")
        status, out = self.finish(self.start(root))
        self.assertEqual(status, 0, out)
        quoted = subprocess.run(["bash", "-c", 'printf %q "$1"', "_", str(root)], capture_output=True, text=True).stdout
        self.assertIn("The checkout's path holds a line break (%s), which the round cannot give its tests: " % quoted, out)
        self.assertIn("(skipped)", out)
        self.assertNotIn("The tests again", out)
        self.assert_nothing_left(root, out)

    def test_a_path_with_commas_colons_blanks_and_japanese_holds_the_round(self):
        root = self.checkout("plans, 2026: 図面/at 10:30")
        status, out = self.finish(self.start(root))
        self.assertEqual(status, 0, out)
        self.assert_nothing_left(root, out)

    def test_a_checkout_reached_through_a_link_the_round_cannot_see_runs_its_tests(self):
        cases = [  # where the link lies: the round's fresh /tmp hides it, or a folder its user cannot enter
            ("under /tmp", pathlib.Path("/tmp") / ("lmx-link-%d" % os.getpid())),
            ("in a closed folder", self.base / "links" / "via link"),
        ]
        for where, link in cases:
            with self.subTest(where=where):
                root = self.checkout("linked " + where)
                link.parent.mkdir(exist_ok=True)
                link.symlink_to(root)
                self.addCleanup(link.unlink, missing_ok=True)
                # The lists name the checkout by the link, as a build made through it does.
                lists = root / "build" / "CTestTestfile.cmake"
                lists.write_text(lists.read_text().replace(str(root), str(link)))
                status, out = self.finish(self.start(link))
                self.assertEqual(status, 0, out)
                self.assertIn("100% tests passed", out)
                self.assert_nothing_left(root, out)
                link.unlink()

    def in_a_user_namespace(self, root, users, groups):
        """test_as_user.sh as root of a user namespace that maps the user
        and group ids given ("inside outside count" lines), as a rootless
        container."""
        go_read, go = os.pipe()
        out = tempfile.TemporaryFile("w+", encoding="utf-8", dir=self.base)
        run = subprocess.Popen(["unshare", "--user", "--", "sh", "-c", 'read _ <&%d && exec "$0"' % go_read,
                                str(root / "scripts" / "test_as_user.sh")],
                               stdout=out, stderr=subprocess.STDOUT, start_new_session=True, pass_fds=(go_read,))
        run.out = out
        os.close(go_read)
        mine = os.readlink("/proc/self/ns/user")
        wait_for(lambda: os.readlink("/proc/%d/ns/user" % run.pid) != mine, "the user namespace")
        for name, mapped in (("uid_map", users), ("gid_map", groups)):
            with open("/proc/%d/%s" % (run.pid, name), "w") as f:
                f.write(mapped)
        os.write(go, b"go\n")
        os.close(go)
        return self.finish(run)

    def test_in_a_user_namespace_the_id_is_one_it_maps_or_the_round_is_skipped_saying_why(self):
        root = self.checkout()
        status, out = self.in_a_user_namespace(root, "0 0 65536\n", "0 0 65536\n")
        self.assertEqual(status, 0, out)
        self.assertLess(int(self.uid(out)), 65534, out)
        self.assertNotEqual(int(self.uid(out)), 0, out)
        self.assert_nothing_left(root, out)
        cases = [  # the user ids mapped, the group ids, as the skip names them
            ("0 0 1\n", "0 0 1\n", "the user ids 0-0 and the group ids 0-0"),
            ("0 0 65536\n", "0 0 1\n", "the user ids 0-65535 and the group ids 0-0"),
            ("0 0 1\n", "0 0 65536\n", "the user ids 0-0 and the group ids 0-65535"),
        ]
        for users, groups, named in cases:
            with self.subTest(users=users, groups=groups):
                status, out = self.in_a_user_namespace(root, users, groups)
                self.assertEqual(status, 0, out)
                self.assertRegex(out, r"(?m)^No id is mapped here.*\(skipped\)\.$")
                self.assertIn("(this user namespace maps %s)" % named, out)
                self.assertNotIn("awk", out)
                self.assertNotIn("The tests again", out)
                self.assert_nothing_left(root, out)

    def test_a_rename_in_the_account_files_folder_during_the_round_keeps_its_user_known(self):
        root = self.checkout(mode="rename")
        out = self.in_a_world_of_its_own(r"""
"$ROOT/scripts/test_as_user.sh" &
round=$!
until pgrep -f "lmx-hold-round-$MARK" >/dev/null; do sleep 0.05; done
# As useradd does: a new file renamed over the old.
for f in passwd group; do cp -p /etc/$f /etc/$f+ && mv /etc/$f+ /etc/$f; done
pkill -f "lmx-hold-round-$MARK"
status=0
wait $round || status=$?
echo "status $status"
""", ROOT=str(root), MARK=self.mark(root))
        self.assertIn("status 1", out)
        self.assertRegex(out, r"known as: lmx-round-(\d+) lmx-round-\1\n")
        self.assert_nothing_left(root, out)

    @staticmethod
    def key_users():
        with open("/proc/key-users") as f:
            return {line.split(":")[0].strip() for line in f}

    def first_process(self, root):
        """The round's first process in its namespaces."""
        inside = "%s/scripts/test_as_user.sh --inside" % root
        return [int(pid) for pid, comm, args in (l.split(None, 2) for l in lines("ps", "-e", "-o", "pid=,comm=,args="))
                if comm != "unshare" and inside in args]

    def test_no_key_of_the_drawn_id_outlives_the_round_and_a_round_ended_from_outside_says_so(self):
        cases = [("end", None), ("kill the first process", "first"), ("kill the script alone", "script"),
                 ("kill the caller's group", "group")]
        for case, kill in cases:
            with self.subTest(case=case):
                root = self.checkout(case, mode="key-hold" if kill else "key")
                run = self.start(root)
                if kill:
                    wait_for(lambda: holding("round", self.mark(root)) or run.poll() is not None, "the test's key")
                    if kill == "group":
                        os.killpg(run.pid, signal.SIGKILL)
                    else:
                        os.kill(self.first_process(root)[0] if kill == "first" else run.pid, signal.SIGKILL)
                status, out = self.finish(run)
                self.assertEqual(status, {None: 0, "first": 128 + signal.SIGKILL}.get(kill, -signal.SIGKILL), out)
                if kill == "first":
                    self.assertIn("The round was ended from outside", out)
                self.assert_nothing_left(root, out)
                uid = self.uid(out)
                wait_for(lambda: uid not in self.key_users(), "the keys of uid %s to go" % uid)
                shutil.rmtree(root)

    def test_the_test_command_names_the_test_that_left_a_process_or_a_mount_and_takes_them_back(self):
        root = self.checkout(mode="leave")
        status, out = self.finish(self.start(root, "test.sh", TMPDIR=str(self.tmp)))
        self.assertEqual(status, 1, out)
        # Root's run and the round's each name it.
        self.assertEqual(len(re.findall(r"The test pretend_test left processes running:\n.*lmx-hold-left-", out)), 2, out)
        self.assertRegex(out, r"The tests left a mount: .*/lmx-mount-%s" % re.escape(self.mark(root)))
        self.assert_nothing_left(root, out)

    def kill_of_the_test_command_alone_ends_the_step(self, phase):
        root = self.checkout("alone " + phase, mode="hold-" + phase)
        run = self.start(root, "test.sh", TMPDIR=str(self.tmp))
        wait_for(lambda: holding(phase, self.mark(root)) or run.poll() is not None, "the run at " + phase)
        run.kill()
        status, out = self.finish(run)
        self.assertEqual(status, -signal.SIGKILL, out)
        self.assert_nothing_left(root, out)
        shutil.rmtree(root)

    def test_a_skipped_round_is_said_again_on_the_test_commands_last_line(self):
        root = self.checkout()
        run = subprocess.run(["setpriv", "--bounding-set=-sys_admin", str(root / "scripts" / "test.sh")],
                             capture_output=True, text=True, timeout=DEADLINE, env=dict(os.environ, TMPDIR=str(self.tmp)))
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        said = run.stdout.rstrip("\n").splitlines()
        self.assertRegex(said[-1], r"^Namespaces cannot be made here .*\(skipped\)\.$")
        # Once before the build, and again last.
        self.assertEqual(said.count(said[-1]), 2, run.stdout)
        self.assertNotIn("The tests again", run.stdout)


# A test for each script and phase a run is ended at, each well within the
# suite's bound.
for _script, _phase in [("test.sh", p) for p in ("build", "root", "fuzz", "round")] + [("test_as_user.sh", "round")]:
    setattr(RoundTest, "test_every_way_%s_ended_at_%s_leaves_nothing_and_ends_with_the_signals_status"
            % (_script.replace(".", "_"), _phase),
            lambda self, case=(_script, _phase):
            self.every_way_a_run_ends_leaves_nothing_and_ends_with_the_signals_status(case))
# KILL of the test command alone ends the step it is at: a test for each.
for _phase in ("build", "root", "fuzz", "round"):
    setattr(RoundTest, "test_kill_of_the_test_command_alone_at_%s_ends_the_step" % _phase,
            lambda self, phase=_phase: self.kill_of_the_test_command_alone_ends_the_step(phase))


if __name__ == "__main__":
    unittest.main()
