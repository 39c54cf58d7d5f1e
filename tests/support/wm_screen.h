// A screen of a test's own: Xvfb with openbox, and on it, for the tests of
// Japanese input, an input method framework (ibus with its Anthy engine) on
// a message bus of its own, which starts no service on demand. Everything
// they start is stopped with them, the processes the framework starts by
// itself included.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace lmx::test_support {

inline bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    for (std::size_t at = 0; at <= rest.size();) {
        const std::size_t end = std::min(rest.find(':', at), rest.size());
        if (::access((rest.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// Xvfb and openbox in the folder `root` (home, XDG folders and logs there).
class WindowManagerScreen {
 public:
    explicit WindowManagerScreen(const std::filesystem::path& root, const std::string& size = "1920x1080") : root_(root) {
        for (const char* d : {"home", "cache", "config", "data", "run"}) std::filesystem::create_directories(root_ / d);
        std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        int fd = -1;
        xvfb_.emplace("Xvfb",
                      std::vector<std::string>{"-displayfd", "3", "-screen", "0", size + "x24", "-nolisten", "tcp"},
                      root_, std::vector<std::string>{}, root_ / "xvfb.out", &fd);
        if (fd < 0) return;
        std::string number;
        char c = 0;
        while (::read(fd, &c, 1) == 1 && c != '\n') number += c;
        ::close(fd);
        if (number.empty()) return;
        display_ = ":" + number;
        wm_.emplace("openbox", std::vector<std::string>{"--sm-disable"}, root_, env(), root_ / "openbox.out");
        // The window manager is there once it names its check window on the
        // root; one that could not reach a busy screen yet is started again.
        int starts = 1;
        ready_ = eventually(
            [&] {
                if (wm_->wait(0) && starts++ < 5)
                    wm_.emplace("openbox", std::vector<std::string>{"--sm-disable"}, root_, env(), root_ / "openbox.out");
                const std::filesystem::path out = root_ / "xprop.out";
                std::filesystem::remove(out);
                ChildProcess p("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, root_, env(), out);
                return p.wait(20000) == std::optional<int>(0) && test_support::read_file(out).find("window id") != std::string::npos;
            },
            60000);
    }

    bool ready() const { return ready_; }
    std::string log() const { return test_support::read_file(root_ / "xvfb.out") + test_support::read_file(root_ / "openbox.out"); }

    std::vector<std::string> env() const {
        return {"DISPLAY=" + display_,
                "QT_QPA_PLATFORM=xcb",
                "HOME=" + (root_ / "home").string(),
                "XDG_CACHE_HOME=" + (root_ / "cache").string(),
                "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                "XDG_DATA_HOME=" + (root_ / "data").string(),
                "XDG_RUNTIME_DIR=" + (root_ / "run").string()};
    }

 private:
    std::filesystem::path root_;
    std::string display_;
    std::optional<ChildProcess> xvfb_, wm_;
    bool ready_ = false;
};

// ibus and its Anthy engine on a WindowManagerScreen, Anthy the engine in
// force: a program given env() types Japanese through it (QT_IM_MODULE=ibus).
// The bus and the framework's processes carry LMX_IME_ROOT=`root`, by which
// every process they start, also one that leaves its parent, is stopped at
// the end.
class InputMethodScreen {
 public:
    explicit InputMethodScreen(const std::filesystem::path& root) : root_(root) {
        for (const char* p : {"Xvfb", "openbox", "xprop", "xdotool", "dbus-daemon", "ibus-daemon", "ibus"})
            if (!on_path(p)) {
                why_ = std::string(p) + " is missing (scripts/setup.sh installs it)";
                return;
            }
        if (!std::filesystem::exists("/usr/share/ibus/component/anthy.xml")) {
            why_ = "ibus-anthy is missing (scripts/setup.sh installs it)";
            return;
        }
        screen_.emplace(root);
        if (!screen_->ready()) {
            why_ = "the screen did not start: " + screen_->log();
            return;
        }
        // Sockets of abstract names, short whatever the temporary folder.
        const std::string name = "lmx_ime_" + std::to_string(::getpid()) + "_" + root.filename().string();
        // A bus that starts nothing on demand: a desktop service started on
        // it (the document portal mounts a file system in the runtime
        // folder) would outlive the screen.
        std::string address_name;
        for (const char c : name + "_bus")
            address_name += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
        write_file(root / "bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:abstract=" + address_name + "</listen>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n");
        int fd = -1;
        bus_.emplace("dbus-daemon",
                     std::vector<std::string>{"--config-file=" + (root / "bus.conf").string(), "--nofork",
                                              "--nosyslog", "--print-address=3"},
                     root, own_env(), root / "dbus.out", &fd);
        std::string address;
        char c = 0;
        while (fd >= 0 && ::read(fd, &c, 1) == 1 && c != '\n') address += c;
        if (fd >= 0) ::close(fd);
        if (address.empty()) {
            why_ = "the message bus did not start: " + read_file(root / "dbus.out");
            return;
        }
        bus_address_ = address;
        // Anthy starts typing Hiragana, as a Japanese user has it.
        const std::filesystem::path settings = root / "config" / "glib-2.0" / "settings";
        std::filesystem::create_directories(settings);
        write_file(settings / "keyfile", "[org/freedesktop/ibus/engine/anthy/common]\ninput-mode=0\n");
        ibus_.emplace("ibus-daemon",
                      std::vector<std::string>{"--panel=disable", "--address=unix:abstract=" + name + "_ibus"},
                      root, own_env(), root / "ibus.out");
        // The framework is there once it takes Anthy as its engine.
        const bool anthy = eventually(
            [&] {
                if (ibus_->wait(0)) return false;
                const std::filesystem::path out = root / "engine.out";
                std::filesystem::remove(out);
                ChildProcess set("ibus", {"engine", "anthy"}, root, own_env(), out);
                // Its status says nothing: asked again below.
                if (!set.wait(20000)) return false;
                const std::filesystem::path now = root / "engine_now.out";
                std::filesystem::remove(now);
                ChildProcess get("ibus", {"engine"}, root, own_env(), now);
                return get.wait(20000) == std::optional<int>(0) && read_file(now).find("anthy") != std::string::npos;
            },
            60000);
        if (!anthy) {
            const std::optional<int> ended = ibus_->wait(0);
            why_ = "ibus did not take its Anthy engine" +
                   (ended ? " (ibus-daemon ended with status " + std::to_string(*ended) + ")" : std::string()) + ": " +
                   read_file(root / "ibus.out") + read_file(root / "engine.out") + read_file(root / "engine_now.out");
            return;
        }
        // Where ibus says it listens: a program with a configuration folder
        // of its own does not look for it in the folder ibus wrote it to.
        for (const auto& f : std::filesystem::directory_iterator(root / "config" / "ibus" / "bus"))
            if (read_file(f.path()).find("IBUS_ADDRESS=") != std::string::npos) ibus_address_file_ = f.path().string();
        if (ibus_address_file_.empty()) {
            why_ = "ibus did not say where it listens: " + read_file(root / "ibus.out");
            return;
        }
        ready_ = true;
    }
    ~InputMethodScreen() {
        if (ibus_) ibus_->stop();
        // What the framework started and left behind, by its mark: asked to
        // end first, so that none leaves what it would take back itself.
        const std::string mark = "LMX_IME_ROOT=" + root_.string();
        signal_marked(mark, SIGTERM);
        if (!eventually([&] { return signal_marked(mark, 0) == 0; }, 5000))
            eventually([&] { return signal_marked(mark, SIGKILL) == 0; }, 20000);
        if (bus_) bus_->stop();
    }
    InputMethodScreen(const InputMethodScreen&) = delete;
    InputMethodScreen& operator=(const InputMethodScreen&) = delete;

    bool ready() const { return ready_; }
    // How many processes of a screen at `root` still run.
    static int running(const std::filesystem::path& root) { return signal_marked("LMX_IME_ROOT=" + root.string(), 0); }
    // Why it is not ready.
    const std::string& why_not() const { return why_; }

    // For the program that types: the screen, the bus and ibus as its
    // input method.
    std::vector<std::string> env() const {
        std::vector<std::string> e = screen_->env();
        e.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
        e.push_back("IBUS_ADDRESS_FILE=" + ibus_address_file_);
        e.push_back("QT_IM_MODULE=ibus");
        e.push_back("NO_AT_BRIDGE=1");
        return e;
    }

 private:
    // The framework's own: marked, no accessibility bus, its settings in
    // a file of its own and the system's interpreter for its Python engine.
    std::vector<std::string> own_env() const {
        std::vector<std::string> e = screen_->env();
        e.push_back("LMX_IME_ROOT=" + root_.string());
        if (!bus_address_.empty()) e.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
        e.push_back("NO_AT_BRIDGE=1");
        e.push_back("GSETTINGS_BACKEND=keyfile");
        const char* path = std::getenv("PATH");
        e.push_back(std::string("PATH=/usr/bin:/bin") + (path ? std::string(":") + path : ""));
        return e;
    }

    // Sends `sig` to every process of the user whose environment holds
    // `mark`; how many there were.
    static int signal_marked(const std::string& mark, int sig) {
        int found = 0;
        DIR* proc = ::opendir("/proc");
        if (!proc) return 0;
        while (dirent* d = ::readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(d->d_name));
            if (pid <= 0 || pid == ::getpid()) continue;
            const std::string env = read_file(std::filesystem::path("/proc") / d->d_name / "environ");
            for (std::size_t at = 0; at < env.size();) {
                const std::size_t end = std::min(env.find('\0', at), env.size());
                if (env.compare(at, end - at, mark) == 0) {
                    ++found;
                    ::kill(pid, sig);
                    break;
                }
                at = end + 1;
            }
        }
        ::closedir(proc);
        return found;
    }

    std::filesystem::path root_;
    std::optional<WindowManagerScreen> screen_;
    std::optional<ChildProcess> bus_, ibus_;
    std::string bus_address_, ibus_address_file_;
    std::string why_;
    bool ready_ = false;
};

}  // namespace lmx::test_support
