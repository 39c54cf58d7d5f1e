// Form1: fixing, the new drawing and the clear-all of the fixed figures.
#include <algorithm>
#include <string>

#include "main_program/cad_exchange/fix_transform.h"
#include "main_program/main_window/form1.h"
#include "main_program/main_window/palette.h"
#include "main_program/projection/face_box.h"

namespace lmx {

namespace {

constexpr const char* kFixClrTitle = " 確定図形全クリア";

// True when at least one layer holds a positive count. A negative count is treated as an empty
// layer, the same as zero.
bool any_fixed(const FigureTables& f) {
    return std::any_of(f.fix_cnt.begin(), f.fix_cnt.end(), [](std::int16_t n) { return n > 0; });
}

// The limit message of a layer that would pass 10000 lines.
std::string fix_limit_message() {
    // The number in the text comes from kFixMaxLines, so the message follows that constant.
    return "確定図形が最大値 " + std::to_string(kFixMaxLines) + " を超えました\r幾つかの図形は無視されました。";
}

}  // namespace

void Form1::draw_fiX() { lmx::draw_fiX(rd()); }

// ---- Fixing ----

void Form1::fix_revolve_pass() {
    // sect_mode 0 runs the hidden-line hook, and 1 runs the section hook. Any other value runs
    // neither. An unset hook is skipped without notice.
    const SolidsTables& s = prog.solids;
    if (s.sect_mode == 0) {
        if (fix_hooks.rot_hidden_fiX) fix_hooks.rot_hidden_fiX();
        return;
    }
    if (s.sect_mode != 1) return;
    // Answering anything but Yes drops only the section pass. Returning here does not stop
    // fix_bt_Click, so the preview lines are still fixed afterwards.
    if (s.sect_warn == 1) {
        const forms::MsgResult answer =
            app().msg_box("この図形に対しては、断面の変化が大きすぎます\r隠線処理が行えませんが実行しますか",
                          forms::MsgButtons::YesNo, forms::MsgIcon::Question);
        if (answer != forms::MsgResult::Yes) return;
    }
    if (fix_hooks.rot_sect_fiX) fix_hooks.rot_sect_fiX();
}

// A click first runs the revolve pass under method 3, then checks the preview lines, then takes an
// undo snapshot, and only then appends them to the current layer. Each try_step isolates its step,
// so a failing redraw or hook does not stop the steps after it.
void Form1::fix_bt_Click() {
    Program& p = prog;
    FigureTables& f = p.fig;
    forms::BusyPointer busy(app());
    if (p.mode.tmeth == 3) {
        try_step([&] { fix_revolve_pass(); });
        // Also after a pass that stopped half-way: the tool's pointer again.
        try_step([&] { set_cmd_cursor(); });
    }
    // A preview line past the drawing limit is never fixed, nor are the others.
    const int previewed = std::clamp<int>(f.tmp_cnt, 0, f.tmp_dat.rows());
    for (int i = 0; i < previewed; ++i)
        for (int col = 1; col <= 4; ++col)
            if (!drawing_value_ok(f.tmp_dat(i, col))) {
                app().msg_box(std::string(kMsgFixedBeyondLimit), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
                return;
            }
    // Taken also when nothing is appended; without it nothing is fixed.
    bool snapshot = false;
    // If canvas_make_undo fails or returns false, the click ends with the layer tables untouched.
    try_step([&] { snapshot = canvas_make_undo(); });
    if (!snapshot) return;

    const int layer = f.cur_layer;
    try_step([&] {
        // A layer outside 0..kLayers-1 skips the append, but the redraw and the fix_unout mark
        // below still run.
        if (layer < 0 || layer >= kLayers) return;
        FigTable& dst = f.fix_dat[static_cast<std::size_t>(layer)];
        const int c = std::max<int>(f.fix_cnt[static_cast<std::size_t>(layer)], 0);
        const int n = std::clamp<int>(f.tmp_cnt, 0, f.tmp_dat.rows());
        // Copying stops at kFixMaxLines. For example, with c 9998, n 5 and a limit of 10000, two
        // rows are copied and the count is pinned at the limit with a warning. Column 6 takes the
        // current colour, and column 5 is not written here.
        for (int i = 0; i < n && c + i < kFixMaxLines; ++i) {
            for (int col = 1; col <= 4; ++col) dst(c + i, col) = f.tmp_dat(i, col);
            dst(c + i, 6) = f.cur_color;
        }
        // When c + n equals the limit exactly, the else branch stores it and no warning is shown.
        if (c + n > kFixMaxLines) {
            f.fix_cnt[static_cast<std::size_t>(layer)] = kFixMaxLines;
            app().msg_box(fix_limit_message(), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
        } else {
            f.fix_cnt[static_cast<std::size_t>(layer)] = static_cast<std::int16_t>(c + n);
        }
    });
    // fix_exist is only ever set here, never cleared.
    if (any_fixed(f)) p.edit.fix_exist = 1;

    try_step([&] { hintbox.set_text(""); });
    try_step([&] { clear_canvas(rd()); });
    // The new lines are shown even when their layer was hidden.
    try_step([&] {
        // The guard covers a layer index that has no checkbox in dlayer.
        if (dlayer.contains(layer)) dlayer(layer).set_value(1);
    });
    try_step([&] { draw_fiX(); });
    try_step([&] {
        const std::string& word = p.mode.cmd_word;
        if ((word == "erase" || word == "trim") && edit_tools.ebuf_load) edit_tools.ebuf_load();
    });
    // -1 is stored after every fix that passes the snapshot. The clear paths reset it to 0 only
    // when no fixed figure remains.
    p.xchg.fix_unout = -1;
    focus_canvas();
}

// ---- New drawing ----

void Form1::enable_palette_requests() {
    // With no palette, nothing is enabled.
    if (!palette_) return;
    palette_->BtnSelect_add.for_each([](int, forms::CommandButton& b) { b.set_enabled(true); });
    palette_->BtnSelect_base.for_each([](int, forms::CommandButton& b) { b.set_enabled(true); });
}

void Form1::select3v_clear() {
    ThreeViewTables& t = prog.three;
    t.v3_front = t.v3_left = t.v3_right = t.v3_top = t.v3_bottom = 0;
    t.v3_req_front = t.v3_req_left = t.v3_req_right = t.v3_req_top = t.v3_req_bottom = 0;
    // Only view indices 1 to 3 are reset, and index 0 is left as it is.
    for (std::size_t v = 1; v <= 3; ++v) {
        t.v3_cnt[v] = 0;
        t.v3_cir_cnt[v] = 0;
        t.v3_cir_cnt_org[v] = 0;
    }
    t.view3_kind = 0;
    t.edge3d_cnt = 0;
    prog.solids.rot_sect_cnt = 0;
    BtnAutoIsomClr.set_enabled(false);
    BtnTeigi.set_enabled(true);
    BtnOutline.set_enabled(true);
    enable_palette_requests();
    // The dialog's own buttons back to their start, its automatic-isometric
    // button disabled.
    if (fix_hooks.select3v_reset_buttons) fix_hooks.select3v_reset_buttons();
}

// The steps run in a fixed order. The two answers, fixed_yes and selection_yes, are kept so that
// step 5 can choose its redraw.
void Form1::new_Click() {
    Program& p = prog;
    FigureTables& f = p.fig;
    const auto ask = [&](const std::string& text) {
        forms::MessageRequest q;
        q.text = text;
        q.buttons = forms::MsgButtons::YesNo;
        q.icon = forms::MsgIcon::Question;
        q.system_modal = true;
        return app().prompter().message(q) == forms::MsgResult::Yes;
    };
    const auto ticked = [&](int layer) { return dlayer(layer).value() == 1; };

    // 1-2. The fixed figures of the shown layers.
    bool fixed_yes = false;
    try_step([&] {
        // With no fixed figures there is no question, and fixed_yes stays false.
        if (!any_fixed(f)) return;
        std::string text = "現在表示されている確定図形（";
        if (ticked(0)) text += "ｱｲｿﾒ";
        for (int layer = 1; layer < kLayers; ++layer)
            if (ticked(layer)) text += " ,ﾚｲﾔ" + std::to_string(layer);
        text += "）を削除しますか";
        fixed_yes = ask(text);
        if (!fixed_yes) return;
        // Only ticked layers are emptied. For example, with layers 0 and 2 ticked, layer 1 keeps
        // its lines.
        for (int layer = 0; layer < kLayers; ++layer)
            if (ticked(layer)) f.fix_cnt[static_cast<std::size_t>(layer)] = 0;
        pfix_check(p);
        // Hidden layers keep their figures, and with them the quit warning.
        if (!any_fixed(f)) p.xchg.fix_unout = 0;
    });

    // 3. The selected source figures.
    bool selection_yes = false;
    try_step([&] {
        // With no selection there is no question, and selection_yes stays false.
        if (f.sel_cnt == 0) return;
        selection_yes = ask("選択した図形をクリアしますか");
        if (!selection_yes) return;
        f.wk_cnt = f.cir_cnt = f.sel_cnt = f.proj_cnt = f.tmp_cnt = 0;
        p.three.edge3d_cnt = 0;
        SolidsTables& s = p.solids;
        s.side_vis_cnt = s.pted_cnt = s.rot_sect_cnt = 0;

        BtnAutoIsomClr.set_enabled(false);
        for (forms::Control* c : std::initializer_list<forms::Control*>{&BtnTeigi, &BtnOutline, &OptGon, &OptGoff})
            c->set_enabled(true);
        enable_palette_requests();

        // The per-view counts are reset only when a three-view load exists.
        if (p.three.view3_kind != 0) {
            for (std::size_t v = 1; v <= 3; ++v) {
                p.three.v3_cnt[v] = 0;
                f.pbox_cnt[v] = 0;
                f.pbox_pti_cnt[v] = 0;
                p.pers.pers_wire_cnt[v] = 0;
                p.pers.pers_line_cnt[v] = 0;
                p.three.v3_cir_cnt[v] = 0;
                p.three.v3_cir_cnt_org[v] = 0;
            }
            p_box_ready(rd());
        }
        p.view.scale_set = 0;
        // With a palette, its Command1 click performs the reset. Without one, select3v_clear does
        // the same directly.
        if (palette_) palette_->select_3v.Command1.click();
        else select3v_clear();
    });

    // 4. A fresh canvas with the axes.
    try_step([&] {
        f.tmp_cnt = 0;
        clear_canvas(rd());
        draw_axis_iso(rd());
    });

    // 5. Redraw by the answers and what is left.
    try_step([&] {
        // Both Yes: a full reset to method 1. Otherwise the figures are reprojected when the fixed
        // figures were cleared, or when the selection was kept and projected figures remain. For
        // example, answering No then Yes zeroes proj_cnt at step 3, so only draw_fiX runs.
        if (fixed_yes && selection_yes) {
            p.three.view3_kind = 0;
            if (p.mode.tmeth != 1) tmeth1_select();
            Init_non3ViewLoad();
        } else if (fixed_yes || (!selection_yes && f.proj_cnt != 0)) {
            proj_xyz_Click(rd());
        } else {
            draw_fiX();
        }
    });

    // 6. Whatever the answers.
    try_step([&] { Change_View_mode(); });
    // The undo history is cleared whatever was answered, even when both answers are No.
    try_step([&] { clear_undo(); });
}

// ---- Clear-all ----

void Form1::BtnFixClr_Click() {
    Program& p = prog;
    FigureTables& f = p.fig;
    // The early return leaves fix_unout as it is and does not refocus the canvas.
    if (!any_fixed(f)) {
        app().msg_box("確定図形がありません", forms::MsgButtons::Ok, forms::MsgIcon::Exclamation, kFixClrTitle);
        return;
    }
    const forms::MsgResult answer = app().msg_box("全ての確定図形をクリアしてもよろしいですか",
                                                  forms::MsgButtons::YesNo, forms::MsgIcon::Question, kFixClrTitle);
    if (answer == forms::MsgResult::Yes) {
        bool snapshot = false;
        try_step([&] { snapshot = canvas_make_undo(); });
        // A failed snapshot returns before any count changes, and the canvas is not refocused.
        if (!snapshot) return;
        p.mode.cmd_word.clear();
        try_step([&] { rearm_cmd_mode(); });
        Picture1.set_mouse_pointer(forms::MousePointer::Arrow);
        // Every layer is emptied, hidden ones included, unlike new_Click.
        f.fix_cnt.fill(0);
        try_step([&] {
            clear_canvas(rd());
            draw_axis_iso(rd());
            draw_screen(rd());
        });
    }
    // Answered No the figures stay, and so does the quit warning.
    if (!any_fixed(f)) p.xchg.fix_unout = 0;
    focus_canvas();
}

}  // namespace lmx
