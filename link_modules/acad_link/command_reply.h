// Following AutoCAD's command line through one request: each step reads
// only AutoCAD's reply to the command Orrick typed for it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lmx::orrick {

// The text AutoCAD's command line gained since the request began, gathered
// scan by scan, and what Orrick typed, in order, each with the place in the
// gained text where it was typed. The reply to a command is what came after
// the echo of its word, without the echoes of the texts from outside typed
// with it (a path, a layer name). What the command line held before the
// request, what came before a command was typed, and those echoes never
// decide a step.
class CommandLineFollower {
 public:
  CommandLineFollower() = default;
  // `mark`: the command line as it stood before anything was typed.
  explicit CommandLineFollower(const std::string& mark) { follow(mark); }

  // Whether a scan read the command line before anything was typed: only
  // then can what came after be told from what was there.
  bool marked() const { return !last_.empty(); }

  // Orrick typed a command: `word` as AutoCAD echoes it, then `data`, the
  // texts from outside in the line, in order.
  void command(std::string word, std::vector<std::string> data = {});
  // Orrick typed entries of the running command holding texts from outside.
  void entries(std::vector<std::string> data);

  // The text of the next scan; an empty one (not answered) is passed over.
  // Before anything is typed it is the mark. A text that lost its end (a
  // letter the user took back) marks afresh from where it still agrees.
  void follow(const std::string& text);
  // AutoCAD's reply to the last command typed; nullopt while its echo has
  // not come. When a scan since the command was typed shared nothing with
  // the one before (more new text than a scan shows), the echo may have
  // been in what no scan saw: all that scan brought, after an echo of a
  // text from outside it begins inside, is the reply then.
  std::optional<std::string> reply() const;
  const std::string& gained() const { return added_; }

  // Whether Orrick typed `word` as a command in this request.
  bool typed_command(std::string_view word) const;

 private:
  struct Typed {
    std::string text;
    bool word = false;
    std::size_t at = 0;  // the length of the gained text when it was typed
  };

  std::string last_;
  std::string added_;
  std::vector<std::size_t> cuts_;  // where in added_ each scan that shared nothing begins
  std::vector<Typed> typed_;
  std::size_t last_word_ = 0;  // index in typed_ of the last command's word
};

// The word AutoCAD's reply says it has no command for, as it quotes it
// ("そのようなコマンド "WORD" はありません。"): the first such in the reply.
std::optional<std::string> refused_word(std::string_view reply);

// The cause of a reply that refused a word: a command Orrick typed AutoCAD
// does not know (kCauseUnknownCommand), or an entry of Orrick's taken as a
// command, so AutoCAD was not where Orrick typed (kCauseOtherCommand);
// nullopt when no word was refused.
std::optional<std::string_view> refusal_cause(const CommandLineFollower& line, std::string_view reply);

// A path typed in double quotes (it holds a blank) as AutoCAD echoes it:
// without them.
std::string as_echoed(std::string_view typed);

}  // namespace lmx::orrick
