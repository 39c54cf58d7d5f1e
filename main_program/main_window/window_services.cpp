/*
 * Reads window titles from the window bus, cut at a NUL and at 254 UTF-8 characters, records the
 * Illustrator windows as nonzero 32-bit marks, and routes figure-table overflow messages to the
 * application's message boxes.
 */
#include "main_program/main_window/window_services.h"

#include "platform/text.h"

namespace lmx {

void set_topmost(forms::Form& form, std::int16_t flag) {
    if (flag == -1) {
        form.set_topmost(true);
        form.activate();
    } else {
        form.set_topmost(false);
    }
}

std::string wnd_text(winbus::WindowSystem& ws, winbus::Handle hwnd) {
    std::string t = ws.title(hwnd);
    const std::size_t nul = t.find('\0');
    if (nul != std::string::npos) t.resize(nul);
    if (text::u8_length(t) > 254) {
        // The first 254 characters.
        std::size_t chars = 0, i = 0;
        // Counts characters, not bytes: each step passes one lead byte and its 10xxxxxx
        // continuation bytes, so the cut never splits a multibyte character.
        while (i < t.size() && chars < 254) {
            ++i;
            while (i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) ++i;
            ++chars;
        }
        t.resize(i);
    }
    return t;
}

namespace {

// A handle as the 32-bit value the output dialog tests: 0 only for no window.
std::int32_t handle_mark(winbus::Handle h) {
    if (h == 0) return 0;
    const auto low = static_cast<std::int32_t>(h & 0x7fffffff);
    // A handle whose low 31 bits are all zero, such as 0x80000000, still gives 1, so only a
    // missing window reads as 0.
    return low != 0 ? low : 1;
}

}  // namespace

IllWindows find_ill_wnd(winbus::WindowSystem& ws, ExchangeState& x) {
    IllWindows found;
    x.ill_hwnd = 0;
    x.ill_child = 0;
    for (winbus::Handle w : ws.top_windows()) {
        // This is a prefix test. When several windows match, the last one listed wins, and child
        // keeps the last titled descendant met.
        if (wnd_text(ws, w).rfind(kIllustratorTitle, 0) != 0) continue;
        found.hwnd = w;
        for (winbus::Handle c : ws.descendants(w))
            if (!wnd_text(ws, c).empty()) found.child = c;
    }
    x.ill_hwnd = handle_mark(found.hwnd);
    x.ill_child = handle_mark(found.child);
    return found;
}

std::string table_limit_message(const FigTable& table, int limit) {
    const bool fixed = table.name().rfind("fix_dat", 0) == 0;
    return std::string(fixed ? "確定図形" : "図形") + "が最大値 " + std::to_string(limit) + " を超えました\r" +
           "幾つかの図形は無視されました。";
}

void install_limit_messages(Program& p, forms::Application& app) {
    forms::Application* a = &app;
    // The reporter keeps a pointer to app, so the application must outlive every report.
    p.set_limit_reporter([a](const FigTable& t, int limit) {
        a->msg_box(table_limit_message(t, limit), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    });
}

}  // namespace lmx
