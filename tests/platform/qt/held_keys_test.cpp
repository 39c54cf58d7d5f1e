// Which key presses repeat a key held, as the window system's events tell
// it: where the server tells every key going down, a press is fresh only
// when its key went down at its time; otherwise a press repeats only a key
// whose own press was seen and not let go since, and that the server's key
// map has down; the keys the server says are down as the keyboard comes
// back only let keys go.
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

// One event the window system tells: a key pressed in the program's window
// (from the keyboard or sent by a program) or let go there, the keyboard
// back with the keys the server says are down then, or, whatever window has
// the keyboard, a key going down or up.
struct Told {
  enum Kind { Press, Sent, Release, Back, WentDown, WentUp } kind;
  quint32 code = 0;
  quint64 time = 0;
  // Back: the keys the server has down; a press: those its key map has
  // down as the program asks.
  std::set<quint32> down = {};
};

Told press(quint32 code, quint64 time) { return {Told::Press, code, time, {code}}; }
// Pressed, and let go before the program asks the key map.
Told tapped(quint32 code, quint64 time) { return {Told::Press, code, time, {}}; }
Told sent(quint32 code, quint64 time) { return {Told::Sent, code, time}; }
Told release(quint32 code) { return {Told::Release, code}; }
Told back(std::set<quint32> down) { return {Told::Back, 0, 0, std::move(down)}; }
Told went_down(quint32 code, quint64 time) { return {Told::WentDown, code, time}; }
Told went_up(quint32 code) { return {Told::WentUp, code}; }

// The press asked about: its key and time, and whether it repeats.
struct Case {
  const char* what;
  std::vector<Told> events;
  quint32 code;
  quint64 time;
  std::optional<bool> repeat;
};

void expect_told(const Case& c, bool hears) {
  SCOPED_TRACE(c.what);
  HeldKeys keys;
  if (hears) keys.hears_keyboard();
  for (const Told& t : c.events) {
    const auto key_map = [&t](quint32 code) { return t.down.count(code) > 0; };
    switch (t.kind) {
      case Told::Press: keys.pressed(t.code, t.time, false, key_map); break;
      case Told::Sent: keys.pressed(t.code, t.time, true, key_map); break;
      case Told::Release: keys.released(t.code); break;
      case Told::Back: keys.let_go_unless(key_map); break;
      case Told::WentDown: keys.went_down(t.code, t.time); break;
      case Told::WentUp: keys.went_up(t.code); break;
    }
  }
  EXPECT_EQ(keys.repeat(c.code, c.time), c.repeat);
}

TEST(HeldKeysTold, APressRepeatsOnlyAKeyWhosePressWasSeen) {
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
      // The program's record is checked against the server's key map.
      {"its release never seen, pressed again and let go before the program asks",
       {press(kReturn, 1000), tapped(kReturn, 3000)}, kReturn, 3000, false},
      {"sent, its release never sent, sent again", {sent(kReturn, 1000), sent(kReturn, 3000)}, kReturn, 3000, false},
  };
  for (const Case& c : cases) expect_told(c, false);
}

TEST(HeldKeysTold, WhereTheServerTellsEveryKeyOnlyAKeyThatWentDownAtThePressIsFresh) {
  const Case cases[] = {
      {"pressed", {went_down(kReturn, 1000), press(kReturn, 1000)}, kReturn, 1000, false},
      {"held", {went_down(kReturn, 1000), press(kReturn, 1000), press(kReturn, 1660)}, kReturn, 1660, true},
      {"held, handed on untimed", {went_down(kReturn, 1000), press(kReturn, 1000), press(kReturn, 1660)}, kReturn, 0,
       true},
      // Another program had the keyboard as it went down: a second start of
      // the program, or a box coming up over another program's window.
      {"held over, gone down before the program listened", {press(kReturn, 1660)}, kReturn, 1660, true},
      {"held over, gone down in another program", {went_down(kReturn, 1000), back({kReturn}), press(kReturn, 1660)},
       kReturn, 1660, true},
      {"pressed as the keyboard comes back", {back({kReturn}), went_down(kReturn, 1000), press(kReturn, 1000)}, kReturn,
       1000, false},
      {"let go where the program did not see it, pressed again",
       {went_down(kReturn, 1000), press(kReturn, 1000), went_up(kReturn), went_down(kReturn, 3000),
        press(kReturn, 3000)},
       kReturn, 3000, false},
      {"let go and pressed again at one time",
       {went_down(kReturn, 1000), press(kReturn, 1000), went_up(kReturn), release(kReturn), went_down(kReturn, 1200),
        press(kReturn, 1200)},
       kReturn, 1200, false},
      // A program's keys move no key of the server's.
      {"sent, its release never sent, sent again", {sent(kReturn, 1000), sent(kReturn, 3000)}, kReturn, 3000, false},
      {"sent, its release never sent, pressed", {sent(kReturn, 1000), went_down(kReturn, 3000), press(kReturn, 3000)},
       kReturn, 3000, false},
  };
  for (const Case& c : cases) expect_told(c, true);
}

}  // namespace
}  // namespace lmx::qtbind
