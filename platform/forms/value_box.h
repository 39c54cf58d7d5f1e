// The one rule for a box that holds a number: at the button that takes the
// values, a box whose whole text is not a number in the range of its value
// is refused with a message naming the box and the range, and focused;
// what is taken is the number the box shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/forms/controls.h"
#include "platform/forms/prompter.h"
#include "platform/value_range.h"

namespace lmx::forms {

// The box's number when its whole text, blanks around it aside, is one,
// at the 15 significant digits the settings files keep.
std::optional<double> box_number(const TextBox& box);

// The box's number when its whole text, blanks around it aside, is one
// within the range. It is the number at the 15 significant digits the
// settings files keep ("89.99999999999999" is 90), so that what a box takes
// is stored and read back as it was taken.
std::optional<double> box_value(const TextBox& box, const ValueRange& range);

// "<name>が無効です。\r<the range in words>を指定してください。"
std::string bad_value_message(std::string_view name, const ValueRange& range);
std::string bad_value_message(std::string_view name, std::string_view range_words);

// "\r（1000000 として判断しました）" when the number the box is judged by (its
// text at 15 digits) is not the number its text writes; else empty. Every
// refusal of a box ends with it.
std::string judged_value_note(const TextBox& box);

// How a refusal is shown: the box's own message when it has one, the title
// of the box (empty: the program's) and the icon.
struct Refusal {
  Refusal(std::string message = {}, std::string title = {}, MsgIcon icon = MsgIcon::Critical)
      : message(std::move(message)), title(std::move(title)), icon(icon) {}
  std::string message;
  std::string title;
  MsgIcon icon;
};

// Tells why the box's text is refused (`how`, with the box's
// judged_value_note) and focuses the box; its
// window is shown again first when it was minimized, so the box named is on
// the screen.
void refuse(TextBox& box, const Refusal& how);

// The box's number, or nullopt once the box has been refused: the message
// shown (bad_value_message unless `how` gives one) and the box focused.
std::optional<double> take_value(TextBox& box, std::string_view name, const ValueRange& range,
                                 const Refusal& how = {});

}  // namespace lmx::forms
