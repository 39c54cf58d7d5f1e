// Which key presses repeat a key held, as the window system's events tell
// it: a press repeats only a key whose own press was seen and not let go
// since; the keys the server says are down as the keyboard comes back only
// let keys go.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/qt/held_keys.h"

namespace lmx::qtbind {
namespace {

constexpr quint32 kReturn = 36;
constexpr quint32 kA = 38;

// One event the window system tells: a key pressed or let go, or the
// keyboard back with the keys the server says are down then.
struct Told {
  enum Kind { Press, Release, Back } kind;
  quint32 code = 0;
  quint64 time = 0;
  std::set<quint32> down = {};
};

Told press(quint32 code, quint64 time) { return {Told::Press, code, time}; }
Told release(quint32 code) { return {Told::Release, code}; }
Told back(std::set<quint32> down) { return {Told::Back, 0, 0, std::move(down)}; }

TEST(HeldKeysTold, APressRepeatsOnlyAKeyWhosePressWasSeen) {
  struct Case {
    const char* what;
    std::vector<Told> events;
    // The press asked about: its key and time, and whether it repeats.
    quint32 code;
    quint64 time;
    std::optional<bool> repeat;
  };
  const Case cases[] = {
      {"pressed", {press(kReturn, 1000)}, kReturn, 1000, false},
      {"held", {press(kReturn, 1000), press(kReturn, 1660)}, kReturn, 1660, true},
      {"let go and pressed again", {press(kReturn, 1000), release(kReturn), press(kReturn, 1200)}, kReturn, 1200,
       false},
      {"held while another key is pressed",
       {press(kReturn, 1000), press(kA, 1100), press(kReturn, 1660)}, kReturn, 1660, true},
      // The server answers for the moment it is asked: a key pressed after
      // it sent the focus and before the program asked is down in its
      // answer, though its press is still on its way.
      {"pressed as the keyboard comes back", {back({kReturn}), press(kReturn, 1000)}, kReturn, 1000, false},
      {"pressed again as the keyboard comes back, let go elsewhere",
       {press(kReturn, 1000), back({}), back({kReturn}), press(kReturn, 1900)}, kReturn, 1900, false},
      {"held across the keyboard's coming back",
       {press(kReturn, 1000), back({kReturn}), press(kReturn, 1660)}, kReturn, 1660, true},
      {"let go elsewhere", {press(kReturn, 1000), back({}), press(kReturn, 1900)}, kReturn, 1900, false},
      {"another key down as the keyboard comes back",
       {press(kReturn, 1000), back({kA}), press(kReturn, 1900)}, kReturn, 1900, false},
      // An input method hands the press on with no time: the latest of its key.
      {"held, handed on untimed", {press(kReturn, 1000), press(kReturn, 1660)}, kReturn, 0, true},
      {"pressed as the keyboard comes back, handed on untimed", {back({kReturn}), press(kReturn, 1000)}, kReturn, 0,
       false},
      {"never told", {press(kA, 1000)}, kReturn, 1000, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeldKeys keys;
    for (const Told& t : c.events) {
      switch (t.kind) {
        case Told::Press: keys.pressed(t.code, t.time); break;
        case Told::Release: keys.released(t.code); break;
        case Told::Back: keys.let_go_unless([&](quint32 code) { return t.down.count(code) > 0; }); break;
      }
    }
    EXPECT_EQ(keys.repeat(c.code, c.time), c.repeat);
  }
}

}  // namespace
}  // namespace lmx::qtbind
