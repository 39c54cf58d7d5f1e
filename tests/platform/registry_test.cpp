#include "platform/registry.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/other_user.h"

namespace {

namespace fs = std::filesystem;
using namespace lmx;
using registry::Registry;

class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() {
    std::string tmpl = (fs::temp_directory_path() / "lmx_registry_XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    file_ = dir_ / "registry.dat";
  }
  ~RegistryTest() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Registry open() {
    std::string error;
    auto reg = Registry::open(file_, &error);
    EXPECT_TRUE(reg) << error;
    return *reg;
  }
  // Creates `key` in a child, so that the test ends even when the change
  // waits: nothing when it still waited after 30 s, else whether it was made.
  std::optional<bool> create_key_in_child(const std::string& key) {
    const pid_t child = ::fork();
    if (child == 0) {
      Registry reg = open();
      ::_exit(reg.create_key(key) == registry::ok ? 0 : 1);
    }
    int status = -1;
    for (int i = 0; i < 3000 && ::waitpid(child, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    if (::waitpid(child, &status, WNOHANG) == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // The user's own other process holds the store's lock past the bound
  // (the time runs on the test clock): a change of `key` fails, naming the
  // lock as held; `meanwhile` runs then; once the holder lets go the change
  // is made.
  void expect_own_holder_waited_for(const std::string& key, const std::function<void()>& meanwhile = {}) {
    const fs::path lock = file_.string() + ".lock";
    test_support::LockHeldAs own(lock, ::getuid());
    ASSERT_TRUE(own.held());
    ManualClock clock;
    // Each look for the holder reads every process's descriptors: a second
    // of the test clock between looks keeps them few on a busy machine.
    clock.on_sleep([&](std::int64_t) { clock.advance(1000); });
    ScopedClock scoped(clock);
    Registry reg = open();
    EXPECT_EQ(reg.create_key(key), registry::access_denied);
    EXPECT_NE(reg.error().find(lock.string() + ": held by another process"), std::string::npos) << reg.error();
    if (meanwhile) meanwhile();
    own.release();
    EXPECT_EQ(reg.create_key(key), registry::ok);
  }
  std::string bytes() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  fs::path file_;
};

const std::string kClass = "HKEY_CLASSES_ROOT\\lumarex_lx6";
const std::string kCommand = kClass + "\\shell\\open\\command";

TEST_F(RegistryTest, AssociationKeysAndValues) {
  Registry reg = open();
  std::string value = "unchanged";
  EXPECT_EQ(reg.query_string(kCommand, "", value), registry::not_found);
  EXPECT_EQ(value, "unchanged");
  EXPECT_EQ(reg.set_string(kCommand, "", "x"), registry::not_found);

  EXPECT_EQ(reg.create_key(kCommand), registry::ok);
  EXPECT_TRUE(reg.key_exists("hkey_classes_root\\LUMAREX_LX6\\Shell"));
  EXPECT_TRUE(reg.key_exists("HKEY_CLASSES_ROOT"));
  EXPECT_FALSE(reg.key_exists(kClass + "\\DefaultIcon"));
  EXPECT_EQ(reg.query_string(kCommand, "", value), registry::not_found);  // key only, no value

  EXPECT_EQ(reg.set_string(kCommand, "", "/opt/lmx/lumarex6.exe %1"), registry::ok);
  EXPECT_EQ(reg.create_key(kClass + "\\DefaultIcon"), registry::ok);
  EXPECT_EQ(reg.create_key(kClass + "\\DefaultIcon"), registry::ok);  // already there
  EXPECT_EQ(reg.set_string(kClass, "", "LUMAREX6"), registry::ok);
  EXPECT_EQ(reg.set_string(kClass, "", "LUMAREX6 again"), registry::ok);
  EXPECT_EQ(reg.set_string(kClass, "Extra", "e"), registry::ok);

  EXPECT_EQ(reg.query_string("HKEY_CLASSES_ROOT\\LUMAREX_LX6\\SHELL\\OPEN\\COMMAND\\", "", value), registry::ok);
  EXPECT_EQ(value, "/opt/lmx/lumarex6.exe %1");
  EXPECT_EQ(reg.query_string(kClass, "", value), registry::ok);
  EXPECT_EQ(value, "LUMAREX6 again");
  EXPECT_EQ(reg.query_string(kClass, "extra", value), registry::ok);
  EXPECT_EQ(value, "e");

  std::vector<std::string> names;
  EXPECT_EQ(reg.subkeys(kClass, names), registry::ok);
  EXPECT_EQ(names, (std::vector<std::string>{"DefaultIcon", "shell"}));
  EXPECT_EQ(reg.subkeys(kClass + "\\nothing", names), registry::not_found);

  EXPECT_EQ(reg.delete_value(kClass, "EXTRA"), registry::ok);
  EXPECT_EQ(reg.delete_value(kClass, "Extra"), registry::not_found);
  EXPECT_EQ(reg.query_string(kClass, "", value), registry::ok);

  // A second store on the same file sees the same keys.
  Registry other = open();
  EXPECT_EQ(other.query_string(kCommand, "", value), registry::ok);

  EXPECT_EQ(reg.delete_key(kClass + "\\shell"), registry::ok);
  EXPECT_FALSE(other.key_exists(kCommand));
  EXPECT_TRUE(other.key_exists(kClass + "\\DefaultIcon"));
  EXPECT_EQ(reg.delete_key(kClass + "\\shell"), registry::not_found);
  EXPECT_NE(reg.error().find("shell"), std::string::npos);
}

TEST_F(RegistryTest, NamesAndValuesSurviveTheFile) {
  Registry reg = open();
  const std::string odd = "C:\\作業\\\"quoted\"\r\nline\t\x01end";
  ASSERT_EQ(reg.create_key("HKEY_CLASSES_ROOT\\.LX6"), registry::ok);
  ASSERT_EQ(reg.create_key("hkey_classes_root\\.lx6"), registry::ok);
  ASSERT_EQ(reg.set_string("HKEY_CLASSES_ROOT\\.lx6", "", "lumarex_lx6"), registry::ok);
  ASSERT_EQ(reg.set_string("HKEY_CLASSES_ROOT\\.lx6", "名前 \"x\"", odd), registry::ok);

  Registry again = open();
  std::string value;
  EXPECT_EQ(again.query_string("HKEY_CLASSES_ROOT\\.Lx6", "名前 \"x\"", value), registry::ok);
  EXPECT_EQ(value, odd);
  std::vector<std::string> names;
  EXPECT_EQ(again.subkeys("HKEY_CLASSES_ROOT", names), registry::ok);
  EXPECT_EQ(names, std::vector<std::string>{".LX6"});  // first spelling kept
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // file and lock

  for (const char* bad : {"", "\\HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT\\\\x", "a\nb"}) {
    EXPECT_EQ(reg.create_key(bad), registry::bad_key) << bad;
    EXPECT_EQ(reg.query_string(bad, "", value), registry::bad_key) << bad;
  }
}

TEST_F(RegistryTest, DamagedFileIsReportedNotOverwritten) {
  std::ofstream(file_, std::ios::binary) << "LMX registry 1\n[HKEY_CLASSES_ROOT\\.lx6]\n@=\"unterminated\n";
  std::string error;
  EXPECT_FALSE(Registry::open(file_, &error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;

  std::ofstream(file_, std::ios::binary) << "LMX registry 1\n";
  Registry reg = open();
  std::ofstream(file_, std::ios::binary) << "garbage\n";
  EXPECT_EQ(reg.create_key("HKEY_CLASSES_ROOT\\x"), registry::io_failed);
  EXPECT_FALSE(reg.error().empty());
  EXPECT_FALSE(reg.key_exists("HKEY_CLASSES_ROOT\\x"));
  EXPECT_EQ(bytes(), "garbage\n");

  // A named pipe in place of the store is refused, never waited on.
  fs::remove(file_);
  ASSERT_TRUE(test_support::make_fifo(file_));
  EXPECT_TRUE(test_support::ends_without_writer(file_, [&] {
    EXPECT_EQ(reg.create_key("HKEY_CLASSES_ROOT\\x"), registry::io_failed);
  }));
  EXPECT_EQ(fs::status(file_).type(), fs::file_type::fifo);
}

// The store's lock is never waited on for ever: one another user holds
// (his descriptor from when the file was open to others) is replaced, and
// the change is made; one the user's own other process keeps past the bound
// fails the change with a reason. The lock file is kept 0600.
TEST_F(RegistryTest, ALockHeldElsewhereNeverStopsTheStoreForEver) {
  const fs::path lock = file_.string() + ".lock";
  std::ofstream(lock) << "";
  ::chmod(lock.c_str(), 0644);
  ::chmod(dir_.c_str(), 0755);
  if (test_support::can_switch_users()) {
    test_support::LockHeldAs other(lock, test_support::kOtherUser);
    ASSERT_TRUE(other.held());
    ::chmod(dir_.c_str(), 0700);
    const std::optional<bool> made = create_key_in_child("HKEY_CLASSES_ROOT\\.lx6");
    EXPECT_TRUE(made.has_value()) << "the change waited for the other user's lock";
    EXPECT_TRUE(made.value_or(false));
    other.release();
    EXPECT_TRUE(open().key_exists("HKEY_CLASSES_ROOT\\.lx6"));
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  expect_own_holder_waited_for("HKEY_CLASSES_ROOT\\.lx7");
}

// Locks of another kind that another user takes through a descriptor of
// the store's lock he kept (POSIX and OFD read locks), or the descriptor
// kept open alone, prove no holder: while the user's own other process
// holds the lock a change still waits for it (and fails at the bound), and
// the lock file is never replaced under that process.
TEST_F(RegistryTest, ALockOfAnotherKindNeverTakesTheStoresLockFromTheUser) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "switching users needs root";
  const fs::path lock = file_.string() + ".lock";
  std::ofstream(lock) << "";
  ::chmod(lock.c_str(), 0644);
  ::chmod(dir_.c_str(), 0755);
  using test_support::LockKind;
  test_support::LockHeldAs open_only(lock, test_support::kOtherUser, LockKind::open_only);
  test_support::LockHeldAs posix(lock, test_support::kOtherUser, LockKind::posix_read);
  test_support::LockHeldAs ofd(lock, test_support::kOtherUser, LockKind::ofd_read);
  ASSERT_TRUE(open_only.held() && posix.held() && ofd.held());
  ::chmod(lock.c_str(), 0600);
  ::chmod(dir_.c_str(), 0700);
  struct stat before {}, after {};
  ASSERT_EQ(::stat(lock.c_str(), &before), 0);
  expect_own_holder_waited_for("HKEY_CLASSES_ROOT\\.lx6", [&] {
    ASSERT_EQ(::stat(lock.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the lock file was replaced under the user's own holder";
  });
}

// Anything but a file under the store's lock name (a pipe left while the
// folder was open to others) never makes a change wait: it is moved aside
// and a fresh 0600 lock file takes its place.
TEST_F(RegistryTest, APipeUnderTheLockNameNeverStopsTheStore) {
  const fs::path lock = file_.string() + ".lock";
  ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0);
  const std::optional<bool> made = create_key_in_child("HKEY_CLASSES_ROOT\\.lx6");
  ASSERT_TRUE(made.has_value()) << "the change waited on the pipe";
  EXPECT_TRUE(*made);
  EXPECT_TRUE(open().key_exists("HKEY_CLASSES_ROOT\\.lx6"));
  struct stat st {};
  ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
