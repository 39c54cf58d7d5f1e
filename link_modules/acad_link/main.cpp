// Orrick: started by the main program from its work folder, without
// arguments, for one request.
#include <cstdint>
#include <string>

#include "link_modules/acad_link/orrick.h"
#include "main_program/cad_exchange/link_runs.h"
#include "platform/proc.h"
#include "platform/qt/program_prompter.h"
#include "platform/text.h"
#include "platform/winbus.h"

int main(int argc, char** argv) {
  lmx::text::use_utf8_character_type();
  // A second start while one runs ends at once, writes nothing and fails
  // (the main program waits for the running one's answer). When the lock
  // cannot be made at all, or the running one is where this start cannot
  // see it, the request is refused with a message.
  lmx::proc::InstanceLock lock;
  if (!lock.acquire(lmx::link_program_lock("Orrick")) && lock.error().empty() && !lock.holder_unseen()) return 1;

  return lmx::qtbind::run_with_prompter(argc, argv, "Orrick", [&](lmx::forms::Prompter& prompter, lmx::qtbind::MessagePump) {
    // The main program brings a box waiting for the user to the front.
    lmx::qtbind::put_boxes_on_bus(prompter);
    if (lock.holder_unseen()) {
      prompter.msg_box(std::string(lmx::orrick::kRunningMsg) + "\r\n" + lock.unseen_holder_message(),
                       lmx::forms::MsgButtons::Ok, lmx::forms::MsgIcon::Exclamation);
      return 1;
    }
    if (!lock.held()) {
      prompter.msg_box(lock.failure_message(), lmx::forms::MsgButtons::Ok, lmx::forms::MsgIcon::Critical);
      return 1;
    }
    // Without a folder of its own it has nowhere to take a request from.
    if (const std::string why = lmx::proc::start_dir_refusal(); !why.empty()) {
      prompter.msg_box(why, lmx::forms::MsgButtons::Ok, lmx::forms::MsgIcon::Critical);
      return 1;
    }
    // Without a bus AutoCAD cannot be found: the cause is said first.
    lmx::qtbind::tell_missing_runtime_dir(prompter, "Orrick", false);
    lmx::winbus::BusClient windows;
    const std::int16_t result = lmx::orrick::run({windows, prompter, lmx::proc::start_dir()});
    return result < 0 ? 1 : 0;
  });
}
