#include "platform/qt/held_keys.h"

namespace lmx::qtbind {

void HeldKeys::went_down(quint32 code, quint64 time) {
  if (code >= kCodes || went_down_[code]) return;
  went_down_[code] = true;
  went_down_at_[code] = time;
}

void HeldKeys::went_up(quint32 code) {
  if (code < kCodes) went_down_[code] = false;
}

void HeldKeys::pressed(quint32 code, quint64 time, bool sent, const std::function<bool(quint32 code)>& down) {
  if (code >= kCodes) return;
  // The server stamps a key's going down and its press at one time. A press
  // a program sent moves no key: only the program's record and the key map
  // tell of it.
  const bool repeat = hears_ && !sent ? !went_down_[code] || went_down_at_[code] != time
                                      : down_[code] && (!down || down(code));
  presses_[next_] = {code, time, repeat};
  next_ = (next_ + 1) % presses_.size();
  down_[code] = true;
}

void HeldKeys::released(quint32 code) {
  if (code < kCodes) down_[code] = false;
}

void HeldKeys::let_go_unless(const std::function<bool(quint32 code)>& down) {
  for (quint32 c = 0; c < kCodes; ++c)
    if (down_[c] && !down(c)) down_[c] = false;
}

std::optional<bool> HeldKeys::repeat(quint32 code, quint64 time) const {
  // The latest first. A key event an input method handed on with no time
  // (0) is the latest press of its key.
  for (std::size_t i = 1; i <= presses_.size(); ++i) {
    const Press& p = presses_[(next_ + presses_.size() - i) % presses_.size()];
    if (p.code == code && (p.time == time || time == 0) && code != 0) return p.repeat;
  }
  return std::nullopt;
}

}  // namespace lmx::qtbind
