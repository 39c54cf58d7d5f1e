#include "link_modules/acad_link/command_reply.h"

#include <algorithm>

namespace lmx::orrick {

void CommandLineFollower::command(std::string word, std::vector<std::string> data) {
  last_word_ = typed_.size();
  typed_.push_back({std::move(word), true});
  entries(std::move(data));
}

void CommandLineFollower::entries(std::vector<std::string> data) {
  for (std::string& d : data)
    if (!d.empty()) typed_.push_back({std::move(d), false});
}

void CommandLineFollower::follow(const std::string& text) {
  // A scan that read nothing says nothing of what was added.
  if (text.empty() || text == last_) return;
  // The longest end of the last text that the new one begins with.
  std::size_t from = 0;
  while (from < last_.size()) {
    const std::size_t n = last_.size() - from;
    if (n <= text.size() && text.compare(0, n, last_, from, n) == 0) break;
    ++from;
  }
  // Nothing of the last text left: everything shown came after it.
  if (from == last_.size()) cut_ = true;
  added_ += text.substr(last_.size() - from);
  last_ = text;
}

std::optional<std::string> CommandLineFollower::reply() const {
  if (typed_.empty()) return std::nullopt;
  constexpr auto npos = std::string::npos;
  std::size_t pos = 0;
  // Text gained past a window may begin inside the echo of a text from
  // outside.
  if (cut_)
    for (const Typed& t : typed_)
      if (!t.word)
        for (std::size_t k = std::min(t.text.size(), added_.size()); k > pos; --k)
        if (added_.compare(0, k, t.text, t.text.size() - k, k) == 0) {
          pos = k;
          break;
        }
  // The echoes up to the last command's, each the first after the one
  // before. An echo of a text from outside counts only where it comes no
  // later than the next command's echo (a layer "Select-1" before the
  // command "Select"); one never echoed is passed over.
  const auto next_word_at = [&](std::size_t i) {
    while (i < typed_.size() && !typed_[i].word) ++i;
    return i < typed_.size() ? added_.find(typed_[i].text, pos) : npos;
  };
  for (std::size_t i = 0; i <= last_word_; ++i) {
    const Typed& t = typed_[i];
    const std::size_t at = added_.find(t.text, pos);
    if (i == last_word_) {
      if (at != npos)
        pos = at + t.text.size();
      else if (!cut_)
        return std::nullopt;
    } else if (at != npos && (t.word || at <= next_word_at(i + 1))) {
      pos = at + t.text.size();
    }
  }
  // The reply, without the echoes of the texts typed with the command.
  std::string reply = added_.substr(pos);
  std::size_t from = 0;
  for (std::size_t i = last_word_ + 1; i < typed_.size(); ++i) {
    const std::string& d = typed_[i].text;
    const std::size_t at = reply.find(d, from);
    if (at == npos) continue;
    reply.erase(at, d.size());
    from = at;
  }
  return reply;
}

std::string as_echoed(std::string_view typed) {
  if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') typed = typed.substr(1, typed.size() - 2);
  return std::string(typed);
}

}  // namespace lmx::orrick
