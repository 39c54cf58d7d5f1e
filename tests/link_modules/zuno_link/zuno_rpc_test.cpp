#include "link_modules/zuno_link/zuno_rpc.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

#include "link_modules/zuno_link/zuno_memory.h"
#include "platform/winbus.h"
#include "tests/support/child_process.h"
#include "tests/support/other_user.h"
#include "zuno_world.h"

namespace lmx::quenby {
namespace {

namespace fs = std::filesystem;

// A CAD in memory served on a socket by a thread of the test, in its
// folder or the folder `below` it.
class Served {
 public:
  explicit Served(const std::string& below = {}) : folder_(dir_.path() / below) {
    fs::create_directories(folder_);
    std::string error;
    EXPECT_TRUE(listener_.listen(rpc_socket(folder_), &error)) << error;
    thread_ = std::thread([this] { listener_.serve(cad.factory(), stop_); });
  }
  ~Served() { shut(); }
  void shut() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  std::unique_ptr<ZunoObject> create() { return rpc_factory(folder_)(kZunoClassName); }
  const std::filesystem::path& folder() const { return folder_; }

  MemoryZuno cad;

 private:
  test::TempDir dir_;
  fs::path folder_;
  std::atomic<bool> stop_{false};
  RpcListener listener_;
  std::thread thread_;
};

TEST(ZunoRpc, EveryMemberCarriesItsArgumentsAndOutputs) {
  Served s;
  MemoryZuno& cad = s.cad;
  const Position line = cad.line(0.1, -1e-300, 1.0 / 3, 12345678.9);
  const Position circle = cad.circle(1, 2, 3);
  const Position arc = cad.arc(4, 5, 6, 350, 10);
  const Position poly = cad.polyline(3, {{1, 2}, {3, 4}});
  const Position group = cad.group({line, circle});
  cad.select({line, arc}, 1);
  cad.touches.push_back(poly);
  cad.snaps = {ZunoPoint{-2.5, 1e-7}, std::nullopt};

  auto object = s.create();
  auto app = object->Application();
  auto doc = app->GetDoc();
  app->SetMessage("取り込む図形を 選択% して\nください");
  EXPECT_EQ(cad.message, "取り込む図形を 選択% して\nください");
  app->SetMessage("");
  EXPECT_EQ(cad.message, "");

  doc->SelectStart();
  EXPECT_EQ(doc->GetSelectStatus(), -1);
  EXPECT_EQ(doc->GetSelectStatus(), 2);
  EXPECT_EQ(doc->GetSelectHeadPosition(), line);
  EXPECT_EQ(doc->GetSelectTailPosition(), arc);
  EXPECT_EQ(doc->GetSelectNextPosition(line), arc);
  doc->SelectEnd();
  EXPECT_EQ(doc->GetTouchPrimitive(), poly);

  double a = 0, b = 0, c = 0, d = 0, e = 0;
  EXPECT_EQ(doc->GetKind(line), kKindLine);
  doc->GetLine(line, a, b, c, d);
  EXPECT_EQ(a, 0.1);
  EXPECT_EQ(b, -1e-300);
  EXPECT_EQ(c, 1.0 / 3);
  EXPECT_EQ(d, 12345678.9);
  doc->GetCircle(circle, a, b, c);
  EXPECT_EQ(c, 3);
  doc->GetArc(arc, a, b, c, d, e);
  EXPECT_EQ(d, 350);
  EXPECT_EQ(e, 10);
  std::int16_t type = 0;
  std::int32_t count = 0;
  doc->GetPolyLineType(poly, type);
  doc->GetPolyLineCount(poly, count);
  doc->GetPolyLinepoint(poly, 1, a, b);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(doc->GetGroupCount(group), 2);
  EXPECT_EQ(doc->GetGroupHeadPosition(group), line);
  EXPECT_EQ(doc->GetGroupTailPosition(group), circle);
  EXPECT_EQ(doc->GetGroupNextPosition(group, line), circle);

  double x = 7, y = 7;
  EXPECT_NE(doc->GetSnapPoint(x, y), 0);
  EXPECT_EQ(x, -2.5);
  EXPECT_EQ(y, 1e-7);
  EXPECT_EQ(doc->GetSnapPoint(x, y), 0);

  doc->SetModalLayer(-7);
  doc->AddLine(1, 2, 3, 4.25);
  doc->AddCircle(1, 2, 0.5);
  doc->AddArc(1, 2, 3, -90, 270);
  EXPECT_EQ(cad.modal_layer, -7);
  ASSERT_EQ(cad.added().size(), 3u);
  EXPECT_EQ(cad.figure(cad.added()[0])->v[3], 4.25);
  EXPECT_EQ(cad.figure(cad.added()[2])->v[3], -90);
  EXPECT_EQ(cad.figure(cad.added()[2])->layer, -7);
}

TEST(ZunoRpc, FailuresReachTheCaller) {
  Served s;
  s.cad.before_call = [](const std::string& call) {
    if (call == "GetKind 5") throw AutomationError("refused");
  };
  auto object = s.create();
  auto doc = object->Application()->GetDoc();
  EXPECT_THROW(doc->GetKind(5), AutomationError);
  EXPECT_THROW(doc->GetKind(99), AutomationError);  // no such figure
  EXPECT_EQ(doc->GetKind(0), 0);                    // the connection goes on

  s.shut();  // the CAD ends
  EXPECT_THROW(doc->GetKind(0), AutomationError);
}

// A call that waits for the user keeps the link alive with WAIT lines past
// the silence bound; a CAD that stalls in a call fails that call once the
// bound has passed, and every call after it at once.
TEST(ZunoRpc, SilenceEndsACallButWaitingForTheUserDoesNot) {
  Served s;
  constexpr int kSilence = 4000;
  std::atomic<bool> release{false};
  s.cad.before_call = [&](const std::string& call) {
    if (call == "GetSnapPoint") {
      // The user takes more than twice the bound; the CAD says it waits.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * kSilence + 500);
      while (std::chrono::steady_clock::now() < until) {
        rpc_still_waiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (call == "GetTouchPrimitive")  // stalled until the test lets it go
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  auto object = rpc_factory(s.folder(), kSilence)(kZunoClassName);
  auto doc = object->Application()->GetDoc();
  double x = 0, y = 0;
  EXPECT_NO_THROW(doc->GetSnapPoint(x, y));
  EXPECT_THROW(doc->GetTouchPrimitive(), AutomationError);
  release = true;
  EXPECT_THROW(doc->GetSelectStatus(), AutomationError);
  rpc_still_waiting();  // outside a served call: nothing
}

// The bus folder may lie deeper than a socket address reaches (a long
// temporary folder): the object is served and reached all the same.
TEST(ZunoRpc, AFolderPastTheLengthOfASocketAddressServesAllTheSame) {
  Served s(std::string(120, 'd'));
  ASSERT_GT(rpc_socket(s.folder()).string().size(), sizeof(sockaddr_un::sun_path));
  s.create()->Application()->SetMessage("選択してください");
  EXPECT_EQ(s.cad.message, "選択してください");
}

TEST(ZunoRpc, NoServedObjectCannotBeCreated) {
  test::TempDir dir;
  EXPECT_THROW(rpc_factory(dir.path())(kZunoClassName), AutomationError);
  Served s;
  EXPECT_THROW(rpc_factory(s.folder())("Other.Object"), AutomationError);
  s.cad.creatable = false;  // the server closes at once
  auto object = s.create();
  EXPECT_THROW(object->Application(), AutomationError);
}

// The stand-in CAD run by another user, on a folder of his that the test
// can reach: the link does not make the object of his CAD.
TEST(ZunoRpc, AnObjectServedByAnotherUserIsNotCreated) {
  namespace ts = test_support;
  const fs::path standin = fs::path(LMX_BIN_DIR) / "zuno_standin";
  if (!ts::can_switch_users() || !fs::exists(standin)) GTEST_SKIP() << "needs root, setpriv and zuno_standin";
  test::TempDir dir;
  ASSERT_TRUE(ts::give_to(dir.path(), ts::kOtherUser, 0755));
  test::write_file(dir.path() / "scenario.txt", "line 666 666 999 999\nselect 1\nlog standin.log\n");
  ts::ChildProcess cad("setpriv", ts::as_user(ts::kOtherUser, standin, {(dir.path() / "scenario.txt").string()}),
                       dir.path(), {"LMX_WINBUS=" + dir.path().string()}, dir.path() / "standin.out");
  ASSERT_TRUE(ts::eventually([&] { return test::read_file(dir.path() / "standin.log") == "ready\n"; }, 30000))
      << test::read_file(dir.path() / "standin.out");

  EXPECT_THROW(rpc_factory(dir.path())(kZunoClassName), AutomationError);
  cad.stop();
  EXPECT_EQ(test::read_file(dir.path() / "standin.log"), "ready\nstopped\n");
}

// Another user's program reaches the served CAD's socket: it is not served,
// as the link does not take a CAD another user serves.
TEST(ZunoRpc, AProgramOfAnotherUserIsNotServed) {
  namespace ts = test_support;
  if (!ts::can_switch_users()) GTEST_SKIP() << "needs root";
  Served s;
  ASSERT_EQ(::chmod(s.folder().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(rpc_socket(s.folder()).c_str(), 0777), 0);
  const fs::path path = rpc_socket(s.folder());

  const auto answer_as = [&](uid_t uid) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(out[0]);
      std::string got;
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0 &&
          winbus::socket_address_op(fd, path, false) == 0 &&
          ::write(fd, "GetSelectStatus\n", 16) == 16) {
        char buf[256];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
          got.append(buf, static_cast<std::size_t>(n));
          if (got.find('\n') != std::string::npos) break;
        }
      }
      [[maybe_unused]] ssize_t n = ::write(out[1], got.data(), got.size());
      ::_exit(0);
    }
    ::close(out[1]);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return got;
  };
  EXPECT_EQ(answer_as(ts::kOtherUser), "");
  const std::string mine = answer_as(::getuid());
  EXPECT_FALSE(mine.empty());  // answered, here with the order of the calls
}

TEST(ZunoRpc, TextsSurviveEscaping) {
  for (const char* t : {"", "a b", "%41", "100%", "行1\r\n行2\t", "図脳"}) EXPECT_EQ(rpc_unescape(rpc_escape(t)), t);
  EXPECT_EQ(rpc_escape("a b%"), "a%20b%25");
}

}  // namespace
}  // namespace lmx::quenby
