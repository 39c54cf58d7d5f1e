/*
 * Headless prompter: each message becomes one stderr line answered OK, file requests return no
 * file, and modal forms return at once.
 */
#include "platform/forms/console_prompter.h"

#include <cstdio>

namespace lmx::forms {

void tell_on_terminal(const MessageRequest& request) {
  std::string text;
  // Each run of line breaks becomes one blank: "a\r\nb" gives "a b".
  for (const char c : request.text) {
    if (c != '\r' && c != '\n')
      text += c;
    else if (!text.empty() && text.back() != ' ')
      text += ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::fprintf(stderr, "%s: %s\n", request.title.c_str(), text.c_str());
  std::fflush(stderr);
}

MsgResult ConsolePrompter::ask_message(const MessageRequest& request) {
  tell_on_terminal(request);
  return MsgResult::Ok;
}

std::optional<std::string> ConsolePrompter::ask_file(const FileRequest&) { return std::nullopt; }

void ConsolePrompter::drive_modal(Form&) {}

}  // namespace lmx::forms
