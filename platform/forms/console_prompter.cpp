#include "platform/forms/console_prompter.h"

#include <cstdio>

namespace lmx::forms {

MsgResult ConsolePrompter::ask_message(const MessageRequest& request) {
  std::fprintf(stderr, "%s: %s\n", request.title.c_str(), request.text.c_str());
  return MsgResult::Ok;
}

std::optional<std::string> ConsolePrompter::ask_file(const FileRequest&) { return std::nullopt; }

void ConsolePrompter::drive_modal(Form&) {}

}  // namespace lmx::forms
