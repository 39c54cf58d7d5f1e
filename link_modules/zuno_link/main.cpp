// Quenby: started by the main program from its work folder, without
// arguments, for one request.
#include <cstdint>
#include <string>
#include <utility>

#include "link_modules/zuno_link/quenby.h"
#include "link_modules/zuno_link/zuno_rpc.h"
#include "platform/proc.h"
#include "platform/qt/program_prompter.h"
#include "platform/text.h"
#include "platform/winbus.h"

int main(int argc, char** argv) {
  lmx::text::use_utf8_character_type();
  return lmx::qtbind::run_with_prompter(
      argc, argv, "Quenby", [](lmx::forms::Prompter& prompter, lmx::qtbind::MessagePump pump) {
        // The main program brings a box waiting for the user to the front.
        lmx::qtbind::put_boxes_on_bus(prompter);
        // Without a folder of its own it has nowhere to take a request from.
        if (const std::string why = lmx::proc::start_dir_refusal(); !why.empty()) {
          prompter.msg_box(why, lmx::forms::MsgButtons::Ok, lmx::forms::MsgIcon::Critical);
          return 1;
        }
        // Without a bus the CAD cannot be found: the cause is said first.
        lmx::qtbind::tell_missing_runtime_dir(prompter, "Quenby", false);
        lmx::winbus::BusClient windows;
        const lmx::quenby::Environment env{windows, prompter, lmx::proc::start_dir(),
                                           lmx::quenby::rpc_factory(lmx::winbus::bus_dir()), std::move(pump)};
        const std::int16_t result = lmx::quenby::run(env);
        return result < 0 ? 1 : 0;
      });
}
