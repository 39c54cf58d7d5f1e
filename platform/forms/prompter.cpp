/*
 * Prompter fills a missing title with its default before passing a message to ask_message.
 * ScriptedPrompter answers message boxes, file dialogs and modal forms from a queue of scripted
 * entries, in order, and logs every prompt it is asked. A prompt consumes the front entry only
 * when its kind matches, and for a message its text if the entry has one, for a modal form its
 * name; anything else goes to unexpected, which calls on_unexpected or throws UnexpectedPrompt.
 * The script is built with the chaining calls before the code under test prompts.
 */
#include "platform/forms/prompter.h"

#include "platform/forms/form.h"

namespace lmx::forms {

MsgResult Prompter::message(MessageRequest request) {
  if (request.title.empty()) request.title = default_title_;
  return ask_message(request);
}

MsgResult Prompter::msg_box(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
  return message(MessageRequest{text, title, buttons, icon});
}

// An entry without text matches any message box.
ScriptedPrompter& ScriptedPrompter::answer(MsgResult r) {
  Entry e;
  e.result = r;
  script_.push_back(std::move(e));
  return *this;
}

ScriptedPrompter& ScriptedPrompter::expect(const std::string& text, MsgResult r) {
  Entry e;
  e.text = text;
  e.result = r;
  script_.push_back(std::move(e));
  return *this;
}

ScriptedPrompter& ScriptedPrompter::choose_file(const std::string& path) {
  Entry e;
  e.kind = PromptRecord::Kind::File;
  e.file = path;
  script_.push_back(std::move(e));
  return *this;
}

// The file is left unset, so ask_file returns it as no path: a cancelled dialog.
ScriptedPrompter& ScriptedPrompter::cancel_file() {
  Entry e;
  e.kind = PromptRecord::Kind::File;
  script_.push_back(std::move(e));
  return *this;
}

ScriptedPrompter& ScriptedPrompter::run_form(const std::string& form_name, std::function<void(Form&)> drive) {
  Entry e;
  e.kind = PromptRecord::Kind::Modal;
  e.form = form_name;
  e.drive = std::move(drive);
  script_.push_back(std::move(e));
  return *this;
}

std::vector<std::string> ScriptedPrompter::messages() const {
  std::vector<std::string> out;
  for (const auto& r : log_)
    if (r.kind == PromptRecord::Kind::Message) out.push_back(r.message.text);
  return out;
}

const MessageRequest* ScriptedPrompter::last_message() const {
  for (auto it = log_.rbegin(); it != log_.rend(); ++it)
    if (it->kind == PromptRecord::Kind::Message) return &it->message;
  return nullptr;
}

void ScriptedPrompter::unexpected(const std::string& what) {
  // With a handler set, the caller carries on with its fallback answer instead of a throw.
  if (on_unexpected) {
    on_unexpected(what);
    return;
  }
  throw UnexpectedPrompt(what);
}

MsgResult ScriptedPrompter::ask_message(const MessageRequest& request) {
  PromptRecord rec;
  rec.kind = PromptRecord::Kind::Message;
  rec.message = request;
  log_.push_back(rec);
  if (!script_.empty() && script_.front().kind == PromptRecord::Kind::Message &&
      (!script_.front().text || *script_.front().text == request.text)) {
    MsgResult r = script_.front().result;
    script_.pop_front();
    return r;
  }
  // auto_ok_ answers Ok-only boxes not in the script; a matching script entry is still consumed
  // first.
  if (auto_ok_ && request.buttons == MsgButtons::Ok) return MsgResult::Ok;
  std::string what = "unexpected message box \"" + request.text + "\" (title \"" + request.title + "\")";
  // Reached only when the front entry has text, since one without text would have matched above.
  if (!script_.empty() && script_.front().kind == PromptRecord::Kind::Message)
    what += "; the script expects \"" + *script_.front().text + "\"";
  unexpected(what);
  // When on_unexpected returns, the box gets the refusing answer of its button set.
  switch (request.buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    default: return MsgResult::Cancel;
  }
}

std::optional<std::string> ScriptedPrompter::ask_file(const FileRequest& request) {
  PromptRecord rec;
  rec.kind = PromptRecord::Kind::File;
  rec.file = request;
  log_.push_back(rec);
  // A file entry is consumed whether the dialog opens or saves.
  if (!script_.empty() && script_.front().kind == PromptRecord::Kind::File) {
    auto f = script_.front().file;
    script_.pop_front();
    return f;
  }
  unexpected(std::string("unexpected file dialog (") +
             (request.mode == FileRequest::Mode::Open ? "open" : "save") + ")");
  return std::nullopt;
}

void ScriptedPrompter::drive_modal(Form& form) {
  PromptRecord rec;
  rec.kind = PromptRecord::Kind::Modal;
  rec.form = form.name();
  log_.push_back(rec);
  if (!script_.empty() && script_.front().kind == PromptRecord::Kind::Modal && script_.front().form == form.name()) {
    auto drive = std::move(script_.front().drive);
    script_.pop_front();
    if (drive) drive(form);
    // A script that leaves the form shown has it unloaded, then reported.
    if (form.loaded() && form.visible()) {
      form.unload();
      unexpected("modal form " + form.name() + " was left open by its script");
    }
    return;
  }
  // An unscripted modal form is unloaded before the report, so the modal run does not leave it
  // open.
  form.unload();
  unexpected("unexpected modal form " + form.name());
}

}  // namespace lmx::forms
