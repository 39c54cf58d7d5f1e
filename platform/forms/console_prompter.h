// Message boxes without a display: the message goes to the standard error
// stream as "title: text" and counts as answered with OK, so a program never
// waits for a box that nobody can see. File dialogs are cancelled and modal
// forms are not run.
#pragma once

#include <optional>
#include <string>

#include "platform/forms/prompter.h"

namespace lmx::forms {

// Writes the box to the standard error stream as one line "title: text",
// each line break of the text a blank.
void tell_on_terminal(const MessageRequest& request);

class ConsolePrompter final : public Prompter {
 protected:
  MsgResult ask_message(const MessageRequest& request) override;
  std::optional<std::string> ask_file(const FileRequest& request) override;
  void drive_modal(Form& form) override;
};

}  // namespace lmx::forms
