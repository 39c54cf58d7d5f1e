// Questions to the user: message boxes, file dialogs and modal forms. The Qt
// binding shows real dialogs; tests answer from a script, and a question the
// script did not expect fails the test at once instead of waiting.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lmx::forms {

class Form;

enum class MsgButtons { Ok = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
// Critical is the error icon, Exclamation the warning icon.
enum class MsgIcon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class MsgResult { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageRequest {
  std::string text;
  std::string title;  // empty: the program's title
  MsgButtons buttons = MsgButtons::Ok;
  MsgIcon icon = MsgIcon::None;
  bool system_modal = false;
};

struct FileRequest {
  enum class Mode { Open, Save };
  Mode mode = Mode::Open;
  std::string title;
  // Filter as pairs "description|patterns|description|patterns", e.g.
  // "LUMAREX6ファイル (*.lx6)|*.lx6|Ver5以下 (*.lmx)|*.lmx".
  std::string filter;
  int filter_index = 1;
  std::string initial_dir;
  std::string file_name;
  bool overwrite_prompt = true;  // save: ask before replacing a file
  bool file_must_exist = true;   // open
};

class Prompter {
 public:
  virtual ~Prompter() = default;

  // A message box; a request without title gets the program's title.
  MsgResult message(MessageRequest request);
  MsgResult msg_box(const std::string& text, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                    const std::string& title = {});
  // The chosen full path; nullopt when cancelled.
  std::optional<std::string> file_dialog(const FileRequest& request) { return ask_file(request); }
  // Runs a form shown modally until it is hidden or unloaded.
  void run_modal(Form& form) { drive_modal(form); }

  const std::string& default_title() const { return default_title_; }
  void set_default_title(const std::string& t) { default_title_ = t; }

 protected:
  virtual MsgResult ask_message(const MessageRequest& request) = 0;
  virtual std::optional<std::string> ask_file(const FileRequest& request) = 0;
  virtual void drive_modal(Form& form) = 0;

 private:
  std::string default_title_;
};

// Thrown by a ScriptedPrompter for a question its script does not hold
// (unless on_unexpected is set).
class UnexpectedPrompt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One question as it was asked.
struct PromptRecord {
  enum class Kind { Message, File, Modal };
  Kind kind = Kind::Message;
  MessageRequest message;
  FileRequest file;
  std::string form;
};

// Answers from a script, in order. Each question takes the next entry; a
// question of another kind, or a message whose text differs from an
// expected one, is unexpected.
class ScriptedPrompter : public Prompter {
 public:
  // The next message box, whatever it says, is answered `r`.
  ScriptedPrompter& answer(MsgResult r);
  // The next message box must say `text`; it is answered `r`.
  ScriptedPrompter& expect(const std::string& text, MsgResult r = MsgResult::Ok);
  // The next file dialog returns `path`, or is cancelled.
  ScriptedPrompter& choose_file(const std::string& path);
  ScriptedPrompter& cancel_file();
  // The next modal form must be `form_name`; `drive` works it (it should
  // close it, e.g. by pressing its OK button).
  ScriptedPrompter& run_form(const std::string& form_name, std::function<void(Form&)> drive);
  // Message boxes with just an OK button are answered without an entry.
  void set_auto_ok(bool v) { auto_ok_ = v; }

  // Every question asked, in order.
  const std::vector<PromptRecord>& log() const { return log_; }
  // The texts of the message boxes asked.
  std::vector<std::string> messages() const;
  const MessageRequest* last_message() const;
  // Script entries not used yet.
  int pending() const { return static_cast<int>(script_.size()); }

  // Called with a description of an unexpected question; the question then
  // gets a cautious answer (Cancel, No or OK; no file; the form unloaded).
  // Without it an UnexpectedPrompt is thrown.
  std::function<void(const std::string& what)> on_unexpected;

 protected:
  MsgResult ask_message(const MessageRequest& request) override;
  std::optional<std::string> ask_file(const FileRequest& request) override;
  void drive_modal(Form& form) override;

 private:
  struct Entry {
    PromptRecord::Kind kind = PromptRecord::Kind::Message;
    std::optional<std::string> text;  // message text expected
    MsgResult result = MsgResult::Ok;
    std::optional<std::string> file;
    std::string form;
    std::function<void(Form&)> drive;
  };
  void unexpected(const std::string& what);

  std::deque<Entry> script_;
  std::vector<PromptRecord> log_;
  bool auto_ok_ = false;
};

}  // namespace lmx::forms
