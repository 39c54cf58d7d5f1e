#include "link_modules/acad_link/command_reply.h"

#include <algorithm>

#include "main_program/cad_exchange/link_params.h"

namespace lmx::orrick {
namespace {

constexpr auto npos = std::string::npos;

// The length of the longest start of `b` that `a` ends with (prefix
// function of `b`, run over `a`).
std::size_t overlap(const std::string& a, const std::string& b) {
  if (b.empty()) return 0;
  if (b.size() >= a.size() && b.compare(0, a.size(), a) == 0) return a.size();
  std::vector<std::size_t> pi(b.size(), 0);
  for (std::size_t i = 1, k = 0; i < b.size(); ++i) {
    while (k > 0 && b[i] != b[k]) k = pi[k - 1];
    if (b[i] == b[k]) ++k;
    pi[i] = k;
  }
  std::size_t k = 0;
  for (char c : a) {
    while (k > 0 && (k == b.size() || c != b[k])) k = pi[k - 1];
    if (c == b[k]) ++k;
  }
  return k;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Command words alike but for letter case and the leading "_" that asks
// for the English command.
bool same_word(std::string_view a, std::string_view b) {
  while (a.starts_with('_')) a.remove_prefix(1);
  while (b.starts_with('_')) b.remove_prefix(1);
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return upper(x) == upper(y); });
}

}  // namespace

void CommandLineFollower::command(std::string word, std::vector<std::string> data) {
  last_word_ = typed_.size();
  typed_.push_back({std::move(word), true, added_.size()});
  entries(std::move(data));
}

void CommandLineFollower::entries(std::vector<std::string> data) {
  for (std::string& d : data)
    if (!d.empty()) typed_.push_back({std::move(d), false, added_.size()});
}

void CommandLineFollower::follow(const std::string& text) {
  // A scan that read nothing says nothing of what was added.
  if (text.empty() || text == last_) return;
  if (typed_.empty()) {
    last_ = text;
    return;
  }
  // Where the text still agrees with the last one from its start, and the
  // longest end of the last text it begins with (the text scrolled on).
  const std::size_t same =
      static_cast<std::size_t>(std::mismatch(last_.begin(), last_.end(), text.begin(), text.end()).first - last_.begin());
  const std::size_t kept = overlap(last_, text);
  if (same == 0 && kept == 0) {
    // Nothing of the last text left: everything shown came after it.
    cuts_.push_back(added_.size());
    added_ += text;
  } else {
    // An end taken back (a letter the user deleted) is gone from what was
    // gained; what follows it is news.
    if (same > kept) {
      std::size_t k = std::min(last_.size() - same, added_.size());
      while (k > 0 && added_.compare(added_.size() - k, k, last_, last_.size() - k, k) != 0) --k;
      added_.resize(added_.size() - k);
      for (Typed& t : typed_) t.at = std::min(t.at, added_.size());
      for (std::size_t& c : cuts_) c = std::min(c, added_.size());
    }
    added_ += text.substr(std::max(same, kept));
  }
  last_ = text;
}

std::optional<std::string> CommandLineFollower::reply() const {
  if (typed_.empty()) return std::nullopt;
  std::size_t pos = 0;
  // A text's echo comes after it was typed.
  const auto find = [&](const Typed& t, std::size_t from) { return added_.find(t.text, std::max(from, t.at)); };
  // The echoes up to the last command's, each the first after the one
  // before. An echo of a text from outside counts only where it comes no
  // later than the next command's echo (a layer "Select-1" before the
  // command "Select"); one never echoed is passed over.
  const auto next_word_at = [&](std::size_t i) {
    while (i < typed_.size() && !typed_[i].word) ++i;
    return i < typed_.size() ? find(typed_[i], pos) : npos;
  };
  for (std::size_t i = 0; i <= last_word_; ++i) {
    const Typed& t = typed_[i];
    const std::size_t at = find(t, pos);
    if (i < last_word_) {
      if (at != npos && (t.word || at <= next_word_at(i + 1))) pos = at + t.text.size();
      continue;
    }
    if (at != npos) {
      pos = at + t.text.size();
      break;
    }
    // No echo: the reply is what the first scan sharing nothing with the
    // one before brought since the command was typed, when there was one.
    const auto cut = std::lower_bound(cuts_.begin(), cuts_.end(), t.at);
    if (cut == cuts_.end()) return std::nullopt;
    pos = std::max(pos, *cut);
    // That text may begin inside the echo of a text from outside.
    const std::size_t start = pos;
    for (const Typed& d : typed_)
      if (!d.word)
        for (std::size_t k = std::min(d.text.size(), added_.size() - start); start + k > pos; --k)
          if (added_.compare(start, k, d.text, d.text.size() - k, k) == 0) {
            pos = start + k;
            break;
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

bool CommandLineFollower::typed_command(std::string_view word) const {
  return std::any_of(typed_.begin(), typed_.end(), [&](const Typed& t) { return t.word && same_word(t.text, word); });
}

std::optional<std::string> refused_word(std::string_view reply) {
  std::size_t best = npos, after = 0;
  for (std::string_view sign : {"そのようなコマンド \"", "そのようなｺﾏﾝﾄﾞ \""}) {
    const std::size_t at = reply.find(sign);
    if (at < best) best = at, after = at + sign.size();
  }
  if (best == npos) return std::nullopt;
  const std::size_t end = reply.find('"', after);
  if (end == npos) return std::nullopt;
  return std::string(reply.substr(after, end - after));
}

std::optional<std::string_view> refusal_cause(const CommandLineFollower& line, std::string_view reply) {
  const std::optional<std::string> word = refused_word(reply);
  if (!word) return std::nullopt;
  return line.typed_command(*word) ? kCauseUnknownCommand : kCauseOtherCommand;
}

std::string as_echoed(std::string_view typed) {
  if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') typed = typed.substr(1, typed.size() - 2);
  return std::string(typed);
}

}  // namespace lmx::orrick
