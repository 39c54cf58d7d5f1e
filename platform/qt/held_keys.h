// Which keys are down, as the window system tells it by its own events
// before an input method takes any. Under X with detectable auto-repeat a
// key held comes as presses with no release between. Where the server tells
// every key going down, whatever window has the keyboard, a press is fresh
// only when the key went down at its time: a key held over from another
// program repeats. Otherwise a press repeats a key only when its own press
// was seen and no release since, and the server's key map still has it
// down; any other press is fresh, whatever its time. Keys let go where the
// program did not see it (another program had the keyboard) are let go
// when the keyboard comes back.
#pragma once

#include <QtGlobal>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class QAbstractNativeEventFilter;

namespace lmx::qtbind {

class HeldKeys {
 public:
  // From now on the server tells every key going down and up, whatever
  // window has the keyboard.
  void hears_keyboard() { hears_ = true; }
  void went_down(quint32 code, quint64 time);
  void went_up(quint32 code);
  // The key `code` pressed (or repeated) at `time` in a window of the
  // program, the window system's; `sent` by a program, not the keyboard.
  // `down` asks the server's key map whether the key is down now.
  void pressed(quint32 code, quint64 time, bool sent = false, const std::function<bool(quint32 code)>& down = {});
  void released(quint32 code);
  // The program has the keyboard again: a key `down` says is not down was
  // let go elsewhere. A key it says is down stays as the program saw it: it
  // may have been pressed after the keyboard came back, its press still on
  // its way.
  void let_go_unless(const std::function<bool(quint32 code)>& down);
  // Whether the press of `code` at `time` repeated the key held; nullopt
  // when the window system told of no such press. A press with no time (an
  // input method's, handed on) is taken for the latest told of its key.
  std::optional<bool> repeat(quint32 code, quint64 time) const;

 private:
  static constexpr std::size_t kCodes = 256;
  std::array<bool, kCodes> down_{};
  // The server's word: each key down, and when it went down.
  bool hears_ = false;
  std::array<bool, kCodes> went_down_{};
  std::array<quint64, kCodes> went_down_at_{};
  struct Press {
    quint32 code = 0;
    quint64 time = 0;
    bool repeat = false;
  };
  // The last presses told, for the key events that follow them (an input
  // method hands a key on late).
  std::array<Press, 64> presses_{};
  std::size_t next_ = 0;
};

// Under X: asks the server to send a held key's repeats with no release
// between and returns the filter, to be installed, that tells `keys` the
// server's key events; null elsewhere or when the server cannot.
std::unique_ptr<QAbstractNativeEventFilter> x_key_events(HeldKeys& keys);

}  // namespace lmx::qtbind
