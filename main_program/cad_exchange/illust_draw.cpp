/*
 * Hands the drawing over to an Illustrator module. The module settings are read first, then the
 * window bus is searched for Illustrator and for a titled child window. After that, the chosen
 * row's file name is mapped to a fixed program name, resolved in the work folder and started. Each
 * step that fails stops the hand-off with its own message and result.
 */
#include "main_program/cad_exchange/illust_draw.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "main_program/cad_exchange/exchange.h"
#include "platform/forms/prompter.h"
#include "platform/items.h"
#include "platform/proc.h"
#include "platform/text.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;

// Each entry pairs a settings row spelling with the program file it starts; the two differ in
// case.
struct ModuleName {
    std::string_view row;      // as the module row names it
    std::string_view program;  // the file started from the work folder
};
constexpr ModuleName kModules[] = {
    {"fennick0.Exe", "Fennick0.exe"},
    {"fennick10.Exe", "Fennick10.exe"},
    {"fennick11.Exe", "Fennick11.exe"},
};

IllustResult tell(forms::Prompter& ui, IllustResult result, std::string_view text, std::string_view title) {
    ui.msg_box(std::string(text), forms::MsgButtons::Ok, forms::MsgIcon::Exclamation, std::string(title));
    return result;
}

}  // namespace

IllWindows find_ill_wnd(winbus::WindowSystem& windows) {
    IllWindows found;
    // Every top window is scanned with no early exit, so the last matching window and its last
    // titled descendant win.
    for (winbus::Handle top : windows.top_windows()) {
        if (!windows.title(top).starts_with(kIllustTitlePrefix)) continue;
        found.ill_hwnd = top;
        for (winbus::Handle child : windows.descendants(top))
            if (!windows.title(child).empty()) found.ill_child = child;
    }
    return found;
}

IllustModule chosen_illust_module(const IllustList& list) {
    // Position 0 or -1, or an empty list, means no module is chosen. Otherwise the row is clipped
    // to the count: position 5 with 3 rows takes row 3.
    if (list.position < 1 || list.illust_cnt < 1) return {};
    const int row = std::min<int>(list.position, list.illust_cnt);
    return {list.illust_names[row], list.illust_exes[row]};
}

std::string illust_module_program(std::string_view illust_exe) {
    for (const ModuleName& m : kModules)
        if (illust_exe == m.row) return std::string(m.program);
    return {};
}

IllustResult illust_draw(const LinkState& link, forms::Prompter& ui, winbus::WindowSystem& windows,
                         const ProgramStarter& start) {
    fs::path ini;
    text::ReadFault fault = text::ReadFault::none;
    const IllustList list = read_illust_settings(link, &fault, &ini);
    // A missing settings file is not an error here. It leaves the list empty, which is later told
    // as no module chosen.
    if (fault != text::ReadFault::none && fault != text::ReadFault::missing)
        return tell(ui, IllustResult::failed,
                    std::string(kMsgIllustFailed) + "\r\n" + text::unreadable_file_message(ini, fault),
                    kTitleIllustModule);
    const IllustModule module = chosen_illust_module(list);

    // Illustrator is looked for before the module, so its absence is reported even when no module
    // is set.
    const IllWindows ill = find_ill_wnd(windows);
    if (ill.ill_hwnd == 0) return tell(ui, IllustResult::no_illustrator, kMsgNoIllustrator, kTitleIllustSearch);
    if (ill.ill_child == 0) return tell(ui, IllustResult::no_document, kMsgNoDocument, kTitleIllustSearch);

    const std::string program = illust_module_program(module.illust_exe);
    if (program.empty()) return tell(ui, IllustResult::no_module, kMsgNoIllustModule, kTitleIllustModule);

    // The program is named with why it did not start.
    std::string why;
    const std::optional<fs::path> exe = proc::resolve_program(link.work_dir, program, &why);
    const fs::path work(link.work_dir);
    // When resolving fails without a reason, the reason is a missing program in the work folder.
    if (!exe && why.empty()) why = proc::distrust_message(work / program, proc::Distrust::missing);
    // The injected starter is used when one is given; otherwise proc::start_program is used.
    // Either one may fill `why`, which is then added to the failure message.
    const bool running = exe && (start ? start(*exe, {}, work, &why) : proc::start_program(*exe, {}, work, &why));
    if (!running)
        return tell(ui, IllustResult::failed,
                    why.empty() ? std::string(kMsgIllustFailed) : std::string(kMsgIllustFailed) + "\r\n" + why,
                    kTitleIllustModule);
    return IllustResult::started;
}

}  // namespace lmx
