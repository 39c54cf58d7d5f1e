/*
 * Takes numbers from text boxes and refuses bad ones. take_value gets the number through
 * box_value, which parses it with box_number and checks it against the range. On failure it calls
 * refuse with the caller's message or one built by bad_value_message. refuse adds
 * judged_value_note, restores a minimized form, shows the message through the application's
 * prompter and focuses the box.
 */
#include "platform/forms/value_box.h"

#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/vbfmt.h"

namespace lmx::forms {

std::optional<double> box_number(const TextBox& box) {
  // What a box takes reads back the same from the settings files.
  return vb::written_number(box.text());
}

std::optional<double> box_value(const TextBox& box, const ValueRange& range) {
  const std::optional<double> v = box_number(box);
  if (!v || !range.contains(*v)) return std::nullopt;
  return v;
}

std::string bad_value_message(std::string_view name, const ValueRange& range) {
  return bad_value_message(name, range.words());
}

std::string bad_value_message(std::string_view name, std::string_view range_words) {
  return std::string(name) + "が無効です。\r" + std::string(range_words) + "を指定してください。";
}

std::string judged_value_note(const TextBox& box) {
  const std::optional<double> v = box_number(box);
  if (!v) return {};
  const std::string judged = vb::cstr(*v);
  // The note stays empty when vb::same_number finds that the box text and the 15-digit form of its
  // number agree.
  if (vb::same_number(box.text(), judged)) return {};
  return "\r（" + judged + " として判断しました）";
}

void refuse(TextBox& box, const Refusal& how) {
  Form& form = box.form();
  if (form.loaded() && form.window_state() == WindowState::Minimized) form.set_window_state(WindowState::Normal);
  box.app().msg_box(how.message + judged_value_note(box), MsgButtons::Ok, how.icon, how.title);
  box.set_focus();
}

std::optional<double> take_value(TextBox& box, std::string_view name, const ValueRange& range, const Refusal& how) {
  if (const std::optional<double> v = box_value(box, range)) return v;
  // An empty message in `how` selects the built message, while the caller's title and icon are
  // kept in either case.
  refuse(box, how.message.empty() ? Refusal(bad_value_message(name, range), how.title, how.icon) : how);
  return std::nullopt;
}

}  // namespace lmx::forms
