// Following AutoCAD's command line through one request: each step reads
// only AutoCAD's reply to the command Orrick typed for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lmx::orrick {

// The text AutoCAD's command line gained since the request began, gathered
// scan by scan (a scan shows only the last acad::kCmdlineChars characters),
// and what Orrick typed, in order. The reply to a command is what came
// after the echo of its word, without the echoes of the texts from outside
// typed with it (a path, a layer name). What the command line held before
// the request, and those echoes, never decide a step.
class CommandLineFollower {
 public:
  // `mark`: the command line as it stood before anything was typed.
  explicit CommandLineFollower(std::string mark) : last_(std::move(mark)) {}

  // Orrick typed a command: `word` as AutoCAD echoes it, then `data`, the
  // texts from outside in the line, in order.
  void command(std::string word, std::vector<std::string> data = {});
  // Orrick typed entries of the running command holding texts from outside.
  void entries(std::vector<std::string> data);

  // The text of the next scan; an empty one (not answered) is passed over.
  void follow(const std::string& text);
  // AutoCAD's reply to the last command typed; nullopt while its echo has
  // not come. When a scan came after more than a window of new text, the
  // echo may have been in what no scan saw: all that came after the echoes
  // found is the reply then.
  std::optional<std::string> reply() const;
  const std::string& gained() const { return added_; }

 private:
  struct Typed {
    std::string text;
    bool word = false;
  };

  std::string last_;
  std::string added_;
  bool cut_ = false;
  std::vector<Typed> typed_;
  std::size_t last_word_ = 0;  // index in typed_ of the last command's word
};

// A path typed in double quotes (it holds a blank) as AutoCAD echoes it:
// without them.
std::string as_echoed(std::string_view typed);

}  // namespace lmx::orrick
