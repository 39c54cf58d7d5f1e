/*
 * Shows the lines of one face of the perspective box flat in a picture box, lets the user pick
 * some of them, and copies the drawing window's rows of the same indexes into the current layer.
 * Face lines come from fig.pbox_line[plan_face], with columns 1..4 holding the two ends, and every
 * loop is bounded by face_count. Hovering picks the nearest line, and holding the left button
 * grows a chain through lines that share an end, kept in EditState's trace arrays. A right press
 * and release followed by a second click selects by window, a middle drag pans, and the wheel and
 * zoom check box rescale. Picks collect in plan_sel; only Command3_Click writes them out, after an
 * undo snapshot.
 */
#include "main_program/editing/plan_view.h"

#include <algorithm>
#include <cmath>

#include "main_program/editing/edit_window.h"
#include "main_program/editing/undo.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/redraw.h"
#include "platform/forms/application.h"

namespace lmx {
namespace {

using edit_detail::guarded;
using edit_detail::same_pt;
using forms::Color;
using forms::MouseEvent;

// Indexes passed to Color::qb for the face lines and the traced chain; kColEndMark goes through
// pal_color instead, for the marker at the nearest end.
constexpr int kColFace = 15;    // standard colours
constexpr int kColChain = 13;
constexpr int kColEndMark = 12;  // palette
const Color kRubber = Color::rgb(200, 200, 200);

// Shown by Command3_Click when the current layer reaches kFixMaxLines.
std::string fix_limit_text() {
    return "確定図形が最大値 " + std::to_string(kFixMaxLines) + " を超えました\r幾つかの図形は無視されました。";
}

}  // namespace

// Only builds and wires the form: the view state is reset in Form_Load, and the first drawing
// waits for Form_Activate because plan_scale needs Picture1's size.
PlanView::PlanView(forms::Application& app, Editing prog)
    : Form(app, "PlanView", "平面ビューから選択", {0, 0, 7290, 6675}), prog_(prog) {
    set_border_style(forms::BorderStyle::SizableToolWindow);
    set_frame(forms::kDesignedFrameWidth, forms::kDesignedFrameHeight);
    set_min_button(false);
    set_max_button(false);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::WindowsDefault);
    Text1.set_locked(true);
    ChkZoom.set_style(forms::ButtonStyle::Graphical);
    ChkZoom.set_tool_tip("窓ズーム");
    BtnZClr.set_style(forms::ButtonStyle::Graphical);
    BtnZClr.set_tool_tip("全体表示");
    ChkZoom.set_picture(forms::drawn("zoom_window.xpm"));
    BtnZClr.set_picture(forms::drawn("zoom_all.xpm"));
    Picture1.set_auto_redraw(true);
    Picture1.set_back_color(Color::rgb(0, 0, 0));
    Image1.set_visible(false);
    Image2.set_visible(false);

    on_load = [this] { Form_Load(); };
    on_activate = [this] { Form_Activate(); };
    on_resize = [this] { Form_Resize(); };
    on_unload = [this] { Form_Unload(); };
    Picture1.on_mouse_down = [this](const MouseEvent& e) { Picture1_MouseDown(e.button, e.shift, e.x, e.y); };
    Picture1.on_mouse_move = [this](const MouseEvent& e) { Picture1_MouseMove(e.button, e.shift, e.x, e.y); };
    Picture1.on_mouse_up = [this](const MouseEvent& e) { Picture1_MouseUp(e.button, e.shift, e.x, e.y); };
    ChkZoom.on_click = [this] { ChkZoom_Click(); };
    BtnZClr.on_click = [this] { BtnZClr_Click(); };
    Command1.on_click = [this] { Command1_Click(); };
    Command3.on_click = [this] { Command3_Click(); };
}

// The number of face lines every loop may visit. It is 0 when plan_face is not 1..3; otherwise
// pbox_cnt is clamped into the table, so a negative count gives 0 and a count past the rows gives
// the row count.
int PlanView::face_count() const {
    if (plan_face < 1 || plan_face > 3) return 0;
    const FigTable& t = prog_.fig.pbox_line[static_cast<std::size_t>(plan_face)];
    return std::clamp<int>(prog_.fig.pbox_cnt[static_cast<std::size_t>(plan_face)], 0, t.rows());
}

// Image1 is hidden and only holds the pick cursor; a mouse_icon setting other than 0 keeps the
// system arrow.
void PlanView::set_normal_pointer() {
    if (prog_.settings.mouse_icon == 0) {
        Picture1.set_mouse_icon(Image1.picture());
        Picture1.set_mouse_pointer(forms::MousePointer::Custom);
    } else {
        Picture1.set_mouse_pointer(forms::MousePointer::Arrow);
    }
}

void PlanView::Form_Load() {
    ModeState& m = prog_.mode;
    // Slot 1 of the wheel hooks, together with wheel_target 1, lets wheel_wnd_proc reach this
    // view's zoom. Form_Unload clears both, so no wheel message calls into the closed form.
    m.wheel_hooks[1] = {[this] { vbWheelzoomup2(); }, [this] { vbWheelzoomdown2(); }};
    const auto wheel = [this](const forms::WheelEvent& e) { wheel_wnd_proc(prog_.mode, e); };
    Picture1.on_wheel = wheel;
    on_wheel = wheel;
    m.wheel_target = 1;
    plan_factor = 1.1;
    win_state = 0;
    held = false;
    zoom_first = false;
    // With an act_plane outside 1..3, face_count is 0, so nothing is drawn or picked.
    plan_face = m.act_plane;
    plan_sel_cnt = 0;
    // The trace arrays live in the shared EditState; clearing the count keeps a chain from an
    // earlier use from being extended or added here.
    prog_.edit.trace_cnt = 0;
    // -1 matches no line, so the first hover always redraws and starts a chain.
    prev_near = -1;
    set_normal_pointer();
}

void PlanView::Form_Activate() {
    // Refits on every activation: the centre returns to the middle of the face lines, while
    // plan_factor (the zoom) is kept.
    plan_fit();
    Picture1.canvas().cls();
    plan_draw();
    plan_draw_sel();
}

void PlanView::Form_Resize() {
    const int w = width();
    const int h = height();
    // Picture1 and the buttons keep fixed offsets from the right and bottom edges; the picture
    // never shrinks below 15, so plan_scale's aspect ratio never divides by zero.
    Picture1.move({Picture1.left(), Picture1.top(), std::max(w - 345, 15), std::max(h - 1400, 15)});
    Command1.move({w - 3240, h - 825, Command1.width(), Command1.height()});
    Command3.move({w - 1680, h - 825, Command3.width(), Command3.height()});
    ChkZoom.set_left(w - 960);
    BtnZClr.set_left(w - 600);
}

void PlanView::Form_Unload() {
    Picture1.on_wheel = nullptr;
    on_wheel = nullptr;
    prog_.mode.wheel_hooks[1] = {};
    prog_.mode.wheel_target = 0;
}

// ---- View ----

void PlanView::plan_fit() {
    // The bounds are seeded from row 0 even when face_count is 0, and the table index is clamped
    // so that an invalid plan_face still reads a real table. Example: lines (0,0)-(10,0) and
    // (10,0)-(10,4) give extents 10 by 4 and centre (5,2).
    const FigTable& t = prog_.fig.pbox_line[static_cast<std::size_t>(std::clamp<int>(plan_face, 1, 3))];
    min_x = max_x = t(0, 1);
    min_y = max_y = t(0, 2);
    for (int i = 0; i < face_count(); ++i)
        for (int e = 0; e < 2; ++e) {
            min_x = std::min(min_x, t(i, 1 + 2 * e));
            max_x = std::max(max_x, t(i, 1 + 2 * e));
            min_y = std::min(min_y, t(i, 2 + 2 * e));
            max_y = std::max(max_y, t(i, 2 + 2 * e));
        }
    ext_w = max_x - min_x;
    ext_h = max_y - min_y;
    cen_x = (min_x + max_x) / 2.0;
    cen_y = (min_y + max_y) / 2.0;
    plan_scale();
}

void PlanView::plan_scale() {
    // Half the larger extent, or 1 when every line sits on one point, so the visible area never
    // collapses to nothing.
    double d = ext_h > ext_w ? ext_h / 2.0 : ext_w / 2.0;
    if (d == 0.0) d = 1.0;
    const double pw = Picture1.width();
    const double ph = Picture1.height();
    double half_w = 0.0, half_h = 0.0;
    // The axis with the larger extent gets d * plan_factor, and the other follows Picture1's
    // aspect, so a data unit is equally long both ways. Example: extents 10 by 4, factor 1.1,
    // picture 7095 by 5655 give half_w 5.5 and half_h 5.5 * 5655 / 7095 ≈ 4.38.
    if (ext_h > ext_w) {
        half_h = d * plan_factor;
        half_w = d * plan_factor * pw / ph;
    } else {
        half_w = d * plan_factor;
        half_h = d * plan_factor * ph / pw;
    }
    vis_left = cen_x - half_w;
    // Top lies above bottom, so y grows upwards and mouse positions arrive in face coordinates,
    // which the picking code compares directly with the line table.
    vis_top = cen_y + half_h;
    vis_right = cen_x + half_w;
    vis_bottom = cen_y - half_h;
    Picture1.canvas().scale(vis_left, vis_top, vis_right, vis_bottom);
}

void PlanView::plan_draw() {
    const FigTable& t = prog_.fig.pbox_line[static_cast<std::size_t>(std::clamp<int>(plan_face, 1, 3))];
    forms::Canvas& c = Picture1.canvas();
    c.set_draw_width(1);
    for (int i = 0; i < face_count(); ++i) c.line(t(i, 1), t(i, 2), t(i, 3), t(i, 4), Color::qb(kColFace));
}

void PlanView::plan_draw_sel() {
    const FigTable& t = prog_.fig.pbox_line[static_cast<std::size_t>(std::clamp<int>(plan_face, 1, 3))];
    forms::Canvas& c = Picture1.canvas();
    c.set_draw_width(2);
    const Color col = Color::qb(prog_.fig.cur_color);
    // Indexes outside the face lines are skipped, and a line picked twice is simply drawn twice;
    // the width goes back to 1 for the draws that follow.
    for (int k = 0; k < plan_sel_cnt; ++k) {
        const int i = plan_sel[static_cast<std::size_t>(k)];
        if (i >= 0 && i < face_count()) c.line(t(i, 1), t(i, 2), t(i, 3), t(i, 4), col);
    }
    c.set_draw_width(1);
}

void PlanView::redraw() {
    Picture1.canvas().cls();
    plan_draw();
    plan_draw_sel();
}

void PlanView::vbWheelzoomup2() {
    // A larger factor shows more around the same centre. The factors 1.2 and 0.8 are not inverses,
    // so one step each way leaves 0.96 of the zoom.
    plan_factor *= 1.2;
    Picture1.canvas().cls();
    plan_scale();
    plan_draw();
    plan_draw_sel();
}

void PlanView::vbWheelzoomdown2() {
    plan_factor *= 0.8;
    Picture1.canvas().cls();
    plan_scale();
    plan_draw();
    plan_draw_sel();
}

void PlanView::plan_pan(double x, double y) {
    const ModeState& m = prog_.mode;
    // The anchor set at the middle press never moves: after the shift, the cursor's pixel maps
    // back onto it, so each move adds only the newest motion. Example: anchor x 5 and cursor at 6
    // move cen_x by -1, and that pixel then reads 5 again.
    cen_x -= x - m.pan_x0;
    cen_y -= y - m.pan_y0;
    Picture1.canvas().cls();
    plan_scale();
    plan_draw();
    plan_draw_sel();
}

void PlanView::ChkZoom_Click() {
    // Any toggle forgets a first zoom corner, so every zoom starts with a fresh first click.
    zoom_first = false;
    if (ChkZoom.value() == 1) {
        Picture1.set_mouse_icon(Image2.picture());
        Picture1.set_mouse_pointer(forms::MousePointer::Custom);
    } else {
        set_normal_pointer();
    }
}

void PlanView::BtnZClr_Click() {
    plan_factor = 1.1;
    Picture1.canvas().cls();
    plan_fit();
    plan_draw();
    plan_draw_sel();
}

// ---- Mouse ----

void PlanView::Picture1_MouseDown(int button, int /*shift*/, float x, float y) {
    if (ChkZoom.value() == 1) return;  // the window zoom counts releases
    ModeState& m = prog_.mode;
    if (button == forms::kMiddleButton) {
        // The pan anchor lives in the shared ModeState; MouseMove pans while mid_pan is 1, and
        // MouseUp clears it.
        m.mid_pan = 1;
        m.pan_x0 = x;
        m.pan_y0 = y;
    } else if (button == forms::kLeftButton) {
        // In state 2 the next left release completes the window, so it must not also end a chain.
        if (win_state != 2) held = true;
    } else if (button == forms::kRightButton) {
        // A right press starts a window only when idle. win_sel rows are 1-based, with x in column
        // 1 and y in column 2; row 1 is the first corner.
        if (win_state == 0) {
            m.win_sel[1] = {0.0, x, y};
            win_state = 1;
        }
    }
}

void PlanView::Picture1_MouseMove(int /*button*/, int /*shift*/, float x, float y) {
    ModeState& m = prog_.mode;
    // mm_busy drops a move that arrives while an earlier one is still being handled. The branches
    // below run in priority order: zoom rubber band, pan, window rubber band, chain.
    if (m.mm_busy != 0) return;
    m.mm_busy = 1;
    guarded([&] {
        forms::Canvas& c = Picture1.canvas();
        if (ChkZoom.value() == 1) {
            if (!zoom_first) return;
            // The redraw erases the previous rubber band before the new rectangle from the first
            // corner to the cursor is drawn.
            redraw();
            zoom_x2 = x;
            zoom_y2 = y;
            c.line(zoom_x1, zoom_y1, x, zoom_y1, kRubber);
            c.line(x, zoom_y1, x, y, kRubber);
            c.line(x, y, zoom_x1, y, kRubber);
            c.line(zoom_x1, y, zoom_x1, zoom_y1, kRubber);
        } else if (m.mid_pan == 1) {
            plan_pan(x, y);
        } else if (win_state == 2) {
            m.win_sel[3] = {0.0, x, y};
            redraw();
            plan_win_rubber();
        } else if (face_count() > 0) {
            // With the left button held, the chain grows from its last line; otherwise hovering
            // restarts it at the nearest line.
            if (held)
                plan_chain_trace(x, y);
            else
                plan_chain_pick(x, y);
        }
    });
    m.mm_busy = 0;
}

void PlanView::Picture1_MouseUp(int button, int /*shift*/, float x, float y) {
    ModeState& m = prog_.mode;
    if (ChkZoom.value() == 1) {
        // In zoom mode only left and right releases count: the first sets the first corner, and
        // the second zooms to the window.
        if (button != forms::kLeftButton && button != forms::kRightButton) return;
        if (!zoom_first) {
            redraw();
            zoom_x1 = zoom_x2 = x;
            zoom_y1 = zoom_y2 = y;
            zoom_first = true;
            return;
        }
        zoom_x2 = x;
        zoom_y2 = y;
        if (zoom_x1 != zoom_x2 || zoom_y1 != zoom_y2) {
            const double pw = Picture1.width();
            const double ph = Picture1.height();
            // Each side, taken as a share of the picture's size, decides which side must fill the
            // view. Because plan_scale's half spans are proportional to plan_factor, scaling the
            // factor by window span over visible span makes that side fill it. Example: visible
            // height 10 and a window 2.5 high and relatively taller than wide multiply the factor
            // by 0.25.
            const double rx = std::fabs(zoom_x1 - zoom_x2) / pw;
            const double ry = std::fabs(zoom_y1 - zoom_y2) / ph;
            cen_x = (zoom_x1 + zoom_x2) / 2.0;
            cen_y = (zoom_y1 + zoom_y2) / 2.0;
            if (ry >= rx)
                plan_factor = std::fabs((zoom_y1 - zoom_y2) / (vis_top - vis_bottom)) * plan_factor;
            else
                plan_factor = std::fabs((zoom_x1 - zoom_x2) / (vis_left - vis_right)) * plan_factor;
            Picture1.canvas().cls();
            plan_scale();
        } else {
            // Two releases on the same point give no window, so the view is only redrawn.
            Picture1.canvas().cls();
        }
        plan_draw();
        plan_draw_sel();
        ChkZoom.set_value(0);  // its click clears the first-corner flag
        zoom_first = false;
        set_normal_pointer();
        return;
    }
    if (button == forms::kMiddleButton) {
        m.mid_pan = 0;
        return;
    }
    // Either button's release in state 2 takes the cursor as the opposite corner and selects the
    // lines inside.
    if (win_state == 2 && (button == forms::kLeftButton || button == forms::kRightButton)) {
        m.win_sel[3] = {0.0, x, y};
        win_state = 0;
        held = false;
        plan_win_sel();
        return;
    }
    if (button == forms::kRightButton) {
        // The first right release only arms the window; the rubber band then follows the cursor
        // until the next release.
        if (win_state == 1) win_state = 2;
        return;
    }
    if (button == forms::kLeftButton) {
        // The whole traced chain joins the selection, and the redraw shows it in the selection
        // colour.
        held = false;
        plan_add_chain();
        redraw();
    }
}

// ---- Chains ----

void PlanView::take_nearest(int i, double x, double y) {
    const FigTable& t = prog_.fig.pbox_line[static_cast<std::size_t>(plan_face)];
    ModeState& m = prog_.mode;
    // near_idx, near_end (1 start, 2 end) and the near point go to the shared ModeState.
    m.near_idx = i;
    // The comparison is strict, so a point equally far from both ends takes the end (near_end 2).
    const bool start = dist_2p(x, y, t(i, 1), t(i, 2)) < dist_2p(x, y, t(i, 3), t(i, 4));
    m.near_end = start ? 1 : 2;
    m.near_x = start ? t(i, 1) : t(i, 3);
    m.near_y = start ? t(i, 2) : t(i, 4);
}

void PlanView::draw_chain_line(int i) {
    const FigTable& t = prog_.fig.pbox_line[static_cast<std::size_t>(plan_face)];
    forms::Canvas& c = Picture1.canvas();
    c.set_draw_width(3);
    c.line(t(i, 1), t(i, 2), t(i, 3), t(i, 4), Color::qb(kColChain));
    c.set_draw_width(1);
}

void PlanView::plan_chain_pick(double x, double y) {
    if (x == 0 && y == 0) return;
    const int n = face_count();
    if (n < 1) return;
    const FigTable& t = prog_.fig.pbox_line[static_cast<std::size_t>(plan_face)];
    int near = 0;
    double best = 0.0;
    for (int i = 0; i < n; ++i) {
        // Measures to the perpendicular foot clamped onto the segment, so a point beyond an end
        // measures to that end; the first line wins ties.
        const FootResult f = perp_foot_clamp(t(i, 1), t(i, 2), t(i, 3), t(i, 4), x, y);
        const double d = dist_2p(x, y, f.pt.x, f.pt.y);
        if (i == 0 || d < best) {
            best = d;
            near = i;
        }
    }
    take_nearest(near, x, y);
    // Only a change of line redraws; the new line becomes a one-line chain and its neighbours are
    // listed.
    if (near != prev_near) {
        redraw();
        draw_chain_line(near);
        EditState& e = prog_.edit;
        e.trace_cnt = 1;
        e.trace_idx[0] = static_cast<std::int16_t>(near);
        plan_chain_cand();
    }
    prev_near = near;
}

void PlanView::plan_chain_trace(double x, double y) {
    EditState& e = prog_.edit;
    if (e.trace_cnt < 1) return;
    // Only the chain's last line and its neighbours compete, so the chain can only grow at its
    // end, swap its last line or back up.
    const int k = e.trace_cnt - 1;
    const int cands = e.trace_cand_cnt[static_cast<std::size_t>(k)];
    // With no neighbours the chain cannot go on; this also happens when plan_chain_cand found the
    // last line out of range.
    if (cands == 0 || (x == 0 && y == 0)) return;
    const FigTable& t = prog_.fig.pbox_line[static_cast<std::size_t>(plan_face)];
    const int n = face_count();
    const auto valid = [n](int i) { return i >= 0 && i < n; };

    int near = -1;
    double best = 0.0;
    const auto offer = [&](int i) {
        if (!valid(i)) return;
        const FootResult f = perp_foot_clamp(t(i, 1), t(i, 2), t(i, 3), t(i, 4), x, y);
        const double d = dist_2p(x, y, f.pt.x, f.pt.y);
        if (near < 0 || d < best) {
            best = d;
            near = i;
        }
    };
    offer(e.trace_idx[static_cast<std::size_t>(k)]);
    for (int c = 0; c < cands; ++c) offer(e.trace_cand[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)]);
    if (near < 0) return;
    take_nearest(near, x, y);
    const ModeState& m = prog_.mode;
    // The end marker's radius follows prog_.view.view_half.
    Picture1.canvas().circle(m.near_x, m.near_y, 0.015 * prog_.view.view_half, pal_color(prog_, kColEndMark));

    if (near != prev_near) {
        bool switched = false, backed = false;
        // A neighbour of the line before last replaces the last line, as another branch from the
        // same end; the line before last itself backs up one step. Example: with chain A,B and C a
        // neighbour of A, moving onto C gives A,C, onto A gives A, and onto D (a neighbour of B
        // only) gives A,B,D.
        if (k >= 1) {
            const auto& before = e.trace_cand[static_cast<std::size_t>(k - 1)];
            const auto end = before.begin() + e.trace_cand_cnt[static_cast<std::size_t>(k - 1)];
            switched = std::find(before.begin(), end, near) != end;
            backed = !switched && near == e.trace_idx[static_cast<std::size_t>(k - 1)];
        }
        if (switched || backed) {
            if (backed)
                --e.trace_cnt;
            else
                e.trace_idx[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(near);
            // Shortening or replacing needs a full redraw to erase the dropped line; appending
            // only draws the new one.
            redraw();
            for (int s = 0; s < e.trace_cnt; ++s) {
                const int i = e.trace_idx[static_cast<std::size_t>(s)];
                if (valid(i)) draw_chain_line(i);
            }
        } else if (e.trace_cnt < EditState::kTraceMax) {
            e.trace_idx[static_cast<std::size_t>(e.trace_cnt)] = static_cast<std::int16_t>(near);
            ++e.trace_cnt;
            draw_chain_line(near);
        }
        plan_chain_cand();
    }
    prev_near = near;
}

void PlanView::plan_chain_cand() {
    EditState& e = prog_.edit;
    if (e.trace_cnt < 1) return;
    const int k = e.trace_cnt - 1;
    auto& cand = e.trace_cand[static_cast<std::size_t>(k)];
    std::int16_t& cnt = e.trace_cand_cnt[static_cast<std::size_t>(k)];
    // The count is zeroed first, so an out-of-range last line leaves no neighbours. Every other
    // line with an end matching either end of b by same_pt is listed, up to kTraceCands; a line
    // meeting both ends, such as a copy of b, is listed twice.
    cnt = 0;
    const int b = e.trace_idx[static_cast<std::size_t>(k)];
    const int n = face_count();
    if (b < 0 || b >= n) return;
    const FigTable& t = prog_.fig.pbox_line[static_cast<std::size_t>(plan_face)];
    const double ends[2][2] = {{t(b, 1), t(b, 2)}, {t(b, 3), t(b, 4)}};
    for (int i = 0; i < n; ++i) {
        if (i == b) continue;
        for (const auto& be : ends)
            for (int ie = 0; ie < 2; ++ie)
                if (same_pt(be[0], be[1], t(i, 1 + 2 * ie), t(i, 2 + 2 * ie)) && cnt < EditState::kTraceCands)
                    cand[static_cast<std::size_t>(cnt++)] = static_cast<std::int16_t>(i);
    }
}

void PlanView::select(int line) {
    // Repeats are kept: a line picked twice takes two entries, and Command3_Click adds it twice.
    if (plan_sel_cnt >= kSelMax) return;  // the selection holds 1001 entries
    plan_sel[static_cast<std::size_t>(plan_sel_cnt)] = static_cast<std::int16_t>(line);
    ++plan_sel_cnt;
}

void PlanView::plan_add_chain() {
    const EditState& e = prog_.edit;
    for (int s = 0; s < e.trace_cnt; ++s) select(e.trace_idx[static_cast<std::size_t>(s)]);
}

// ---- Window selection ----

void PlanView::plan_win_rubber() {
    auto& w = prog_.mode.win_sel;
    // Rows 2 and 4 combine the coordinates of rows 1 and 3 into the other two corners, and row 5
    // repeats row 1 so the loop closes the rectangle.
    w[2] = {0.0, w[1][1], w[3][2]};
    w[4] = {0.0, w[3][1], w[1][2]};
    w[5] = w[1];
    forms::Canvas& c = Picture1.canvas();
    for (int i = 1; i <= 4; ++i) c.line(w[i][1], w[i][2], w[i + 1][1], w[i + 1][2], kRubber);
}

void PlanView::plan_win_sel() {
    const auto& w = prog_.mode.win_sel;
    const double x1 = w[1][1], y1 = w[1][2], x3 = w[3][1], y3 = w[3][2];
    // A window with no width or no height selects nothing and leaves the picture as it is.
    if (x1 == x3 || y1 == y3) return;
    const double lo_x = std::min(x1, x3), hi_x = std::max(x1, x3);
    const double lo_y = std::min(y1, y3), hi_y = std::max(y1, y3);
    const auto inside = [&](double x, double y) { return x >= lo_x && x <= hi_x && y >= lo_y && y <= hi_y; };
    const FigTable& t = prog_.fig.pbox_line[static_cast<std::size_t>(plan_face)];
    for (int i = 0; i < face_count(); ++i)
        if (inside(t(i, 1), t(i, 2)) && inside(t(i, 3), t(i, 4))) select(i);
    redraw();
}

// ---- Buttons ----

void PlanView::Command3_Click() {
    FigureTables& f = prog_.fig;
    // Without its undo snapshot nothing is added; the picks stay for another try.
    if (!make_undo(prog_, app().prompter())) return;
    const int layer = std::clamp<int>(f.cur_layer, 0, kLayers - 1);
    FigTable& dst = f.fix_dat[static_cast<std::size_t>(layer)];
    std::int16_t& cnt = f.fix_cnt[static_cast<std::size_t>(layer)];
    // tmp_dat holds the drawing window's images, and a face line's index names its image row, so
    // picks at or past tmp_cnt are skipped.
    const int rows = std::clamp<int>(f.tmp_cnt, 0, f.tmp_dat.rows());
    bool over = false;
    bool added = false;
    for (int k = 0; k < plan_sel_cnt; ++k) {
        const int a = plan_sel[static_cast<std::size_t>(k)];
        if (a < 0 || a >= rows) continue;  // no image of this line on the drawing window
        if (cnt >= kFixMaxLines) {
            over = true;
            break;
        }
        // Row layout: kind in column 0, the two ends in columns 1..4, 0 in column 5 and the
        // current colour in column 6.
        dst(cnt, 0) = kKindLine;
        for (int col = 1; col <= 4; ++col) dst(cnt, col) = f.tmp_dat(a, col);
        dst(cnt, 5) = 0.0;
        dst(cnt, 6) = f.cur_color;
        ++cnt;
        added = true;
    }
    if (added) prog_.edit.fix_exist = 1;
    // Lines added before the limit stay; the message covers the picks that were left out.
    if (over) app().msg_box(fix_limit_text(), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    // The form closes whether or not anything was added, so the picks are not kept.
    unload();
}

// Closing without Command3 discards the picks.
void PlanView::Command1_Click() { unload(); }

}  // namespace lmx
