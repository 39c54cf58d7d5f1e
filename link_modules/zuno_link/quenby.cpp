/*
 * Runs one request from start to end. run connects to the CAD and reads msg_flag and the request.
 * dispatch then hands the request word to its command, and a negative result is written as an
 * error answer. The Link members carry the shared state between the steps: the window, msg_flag,
 * the figure tables, the cause and the drawn count.
 */
#include "link_modules/zuno_link/quenby.h"

#include <exception>
#include <optional>

#include "link_modules/zuno_link/drawing_insert.h"
#include "link_modules/zuno_link/pick_commands.h"
#include "link_modules/zuno_link/point_commands.h"
#include "platform/clock.h"
#include "platform/items.h"

namespace lmx::quenby {
namespace {

void dispatch(Link& link, const std::string& word, std::int16_t& result) {
  if (word == kReqDxfin)
    zuno_dxfin(link, result);
  else if (word == kReqElem)
    zuno_get_elem(link, result);
  else if (word == kReqElemPoint)
    zuno_get_elem_point(link, result);
  else if (word == kReqElemSi)
    zuno_get_elem_si(link, result);
  else if (word == kReqPoint)
    zuno_get_point(link, result);
  else if (word == kReqDist)
    zuno_get_dist(link, result);
  // Any other word ("UTL" among them) is not for this program: no answer.
}

}  // namespace

void Link::pump() {
  if (env.pump_messages) env.pump_messages();
}

void Link::pause() {
  // Each pause keeps the program's window responsive while it waits for the CAD.
  pump();
  lmx::clock().sleep_ms(100);
}

void Link::prompt(const std::string& text, const std::string& title) {
  zuno_app->SetMessage(text);
  // A non-zero msg_flag leaves the prompt in the CAD only.
  if (msg_flag != 0) return;
  forms::MessageRequest box{text, title, forms::MsgButtons::Ok, forms::MsgIcon::None};
  box.system_modal = true;
  env.prompter.message(box);
}

void Link::foreground() { env.windows.set_foreground(zuno_wnd); }

void zuno_find_proc(Link& link, winbus::Handle window) {
  if (link.env.windows.title(window).starts_with(kZunoTitlePrefix)) link.zuno_wnd = window;
}

void zuno_connect(Link& link, std::int16_t& result) {
  result = kDone;
  try {
    link.link_dir = link_dir_of(link.env.program_dir);
    {
      // The object is released at the end of this block; the application and document pointers are
      // kept.
      const std::unique_ptr<ZunoObject> object = link.env.create_object(kZunoClassName);
      link.zuno_app = object->Application();
      link.zuno_doc = link.zuno_app->GetDoc();
    }
    link.zuno_wnd = 0;
    // The loop does not stop at the first match, so the last matching window wins.
    for (const winbus::Handle w : link.env.windows.top_windows()) zuno_find_proc(link, w);
  } catch (const std::exception&) {
    result = kConnectFailed;
    return;
  }
  if (link.zuno_wnd == 0) {
    link.env.prompter.msg_box(kNoCadMessage, forms::MsgButtons::Ok, forms::MsgIcon::None, kNoCadTitle);
    link.not_done(result, kCauseNoWindow);
  }
}

bool read_msg_flag(const std::string& link_dir, std::int16_t& msg_flag) {
  msg_flag = 0;
  const std::filesystem::path ini = exchange_file(link_dir, kZwCadIni);
  std::error_code ec;
  if (!std::filesystem::exists(ini, ec)) return true;
  auto reader = items::ItemReader::open(ini, nullptr, nullptr, text::kSettingsFileMax);
  // The first line is passed over and the flag comes from the second line.
  if (!reader || !reader->next_line()) return false;
  const std::optional<std::int16_t> flag = reader->next_int16();
  if (!flag) return false;
  msg_flag = *flag;
  return true;
}

std::int16_t run(const Environment& env) {
  Link link{env, {}, {}, {}, 0, 0, {}, {}, 0};
  std::int16_t result = kDone;
  zuno_connect(link, result);
  if (result != kDone) {
    env.prompter.msg_box(kNoLinkMessage, forms::MsgButtons::Ok, forms::MsgIcon::Critical, kNoLinkTitle);
  } else {
    // A parameter file or settings file that cannot be read, and any
    // unexpected failure of the program itself, still get an answer, so
    // that the main program's poll ends.
    try {
      if (!read_msg_flag(link.link_dir, link.msg_flag)) {
        result = kFileFailed;
      } else if (const auto request = read_link_request(link.link_dir)) {
        dispatch(link, request->word, result);
      } else {
        result = kFileFailed;
      }
    } catch (const std::exception&) {
      // A negative result already set by a step is kept; only a non-negative one becomes
      // kFileFailed.
      if (result >= 0) result = kFileFailed;
    }
    // The CAD may have gone meanwhile; the answer is written all the same.
    try {
      link.zuno_app->SetMessage(kIdlePrompt);
    } catch (const std::exception&) {
    }
    link.zuno_doc.reset();
    link.zuno_app.reset();
  }
  // An insertion stopped part way says how many figures are in the drawing.
  const std::string drawn = result == kInsertFailed && link.drawn > 0 ? std::to_string(link.drawn) : std::string();
  // The text after the code is the cause word for -1, the added-figure count for -11 when it is
  // above 0, and empty for the other codes.
  if (result < 0) write_error_answer(link.link_dir, result, result == kNotGiven ? link.cause : std::string_view(drawn));
  return result;
}

}  // namespace lmx::quenby
