// The Illustrator hand-off: after the output dialog wrote rudwick_temp.dxf,
// the drawing module chosen in LMX_Ill.INI is started when a window of
// Illustrator with an open document is found on the window bus.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "main_program/cad_exchange/config_dlg.h"
#include "main_program/cad_exchange/link_requests.h"
#include "platform/winbus.h"
#include "main_program/cad_exchange/exchange.h"

namespace lmx {

namespace forms {
class Prompter;
}

inline constexpr std::string_view kIllustTitlePrefix = "Adobe Illustrator";

inline constexpr std::string_view kTitleIllustSearch = "Illustrator検索";
inline constexpr std::string_view kMsgNoIllustrator = "起動しているIllustratorが見つかりません";
inline constexpr std::string_view kMsgNoDocument = "Illustratorで作図対象の書類が開かれていません";
inline constexpr std::string_view kTitleIllustModule = "Illustrator作図モジュール";
inline constexpr std::string_view kMsgIllustFailed = "作図に失敗しました。";
inline constexpr std::string_view kMsgNoIllustModule =
    "使用するIllustrator作図モジュールが設定されていません。\r"
    "「設定」の「Illustrator書出し設定」で選んでください。";

// The Illustrator window search.
struct IllWindows {
    winbus::Handle ill_hwnd = 0;   // the last top-level window whose title begins with "Adobe Illustrator"
    winbus::Handle ill_child = 0;  // the last descendant of such a window with a title: an open document
};
IllWindows find_ill_wnd(winbus::WindowSystem& windows);

// The module of LMX_Ill.INI that the hand-off uses: the row at the position
// of line 2, the last row when the file has fewer; none for 0 or -1.
struct IllustModule {
    std::string illust_name;
    std::string illust_exe;
};
IllustModule chosen_illust_module(const IllustList& list);

// The program a module file name of LMX_Ill.INI starts ("fennick0.Exe" gives
// "Fennick0.exe"); the names are compared exactly. Empty for any other name.
std::string illust_module_program(std::string_view illust_exe);

enum class IllustResult {
    started,         // the module runs
    no_illustrator,  // "起動しているIllustratorが見つかりません"
    no_document,     // "Illustratorで作図対象の書類が開かれていません"
    no_module,       // no module chosen, or a name no module has: said so
    failed,          // "作図に失敗しました。"
};

// Reads LMX_Ill.INI (illust_list_file), looks for Illustrator with an open
// document and starts the chosen module from the work folder, without
// arguments, through `start` (lmx::proc::start_program when empty). Every
// outcome but `started` is told to the user through `ui`.
IllustResult illust_draw(const LinkState& link, forms::Prompter& ui, winbus::WindowSystem& windows,
                         const ProgramStarter& start = {});

}  // namespace lmx
