/*
 * Builds one of the eight shapes the tabs offer from numbers typed into that tab's boxes, previews
 * it beside the source lines and appends it to them. The table kBoxes drives each box: its tab,
 * its place on the frame, its accepted range and the ShapeValues field an accepted number goes to.
 * Each accepted change writes val and calls build, where make_shape fills the preview rows
 * pre_line; Command2_Click appends those rows after the sel_cnt source lines in fig_line. Closing
 * copies the source lines to fig_save and calls the callback given at construction. The loading
 * flag holds back rebuilds during a pass over many boxes, and told_ keeps such a pass to one
 * message.
 */
#include "main_program/editing/pre_defind.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "main_program/editing/edit_window.h"
#include "main_program/projection/redraw.h"
#include "platform/forms/application.h"
#include "platform/forms/value_box.h"
#include "platform/vbfmt.h"

namespace lmx {
namespace {

using edit_detail::guarded;
using forms::Rect;

// The bound for lengths in both directions, and the upper bound of Range::Positive.
constexpr double kMaxLength = 1000000.0;
constexpr int kMaxSourceLines = 9999;  // the source lines after an add

// Accepted numbers of a box.
enum class Range { Length, Copies, ArrayCopies, Any, Angle, Teeth, Positive };

// Where a box sits in its tab: beside its own label, after the Ｘ or Ｙ of a
// shared label, or under the left or right word of a shared label.
enum class Place { Single, AfterX, AfterY, UnderLeft, UnderRight };

// In kBoxes exactly one of value and count is non-null; box_Change writes through it and
// tab_boxes_taken compares through it. label is null for the second box of a shared row, so each
// row gets one label.
struct BoxDef {
    const char* name;
    int tab;
    double ShapeValues::*value;        // or nullptr for a 16-bit value
    std::int16_t ShapeValues::*count;  // the 16-bit value
    Range range;
    const char* def;
    int row;
    Place place;
    const char* label;  // the label of the row (the first box of a shared one)
};

using V = ShapeValues;
// In each tab's order: the order in which a tab change re-reads its boxes.
const BoxDef kBoxes[] = {
    {"rec_b1", 0, &V::base_len, nullptr, Range::Length, "50", 0, Place::Single, "底辺の長さ ：Ｘ"},
    {"rec_h1", 0, &V::height, nullptr, Range::Length, "30", 1, Place::Single, "高さ          ：Ｙ"},
    {"rec_xoff1", 0, &V::off_x, nullptr, Range::Length, "0", 2, Place::Single, "基点ｵﾌｾｯﾄ ：Ｘ"},
    {"rec_yoff1", 0, &V::off_y, nullptr, Range::Length, "0", 3, Place::Single, "基点ｵﾌｾｯﾄ ：Ｙ"},
    {"rec_b2", 1, &V::ary_base_len, nullptr, Range::Length, "10", 0, Place::Single, "底辺の長さ ：Ｘ"},
    {"rec_h2", 1, &V::ary_height, nullptr, Range::Length, "10", 1, Place::Single, "高さ          ：Ｙ"},
    {"rec_xoff2", 1, &V::ary_off_x, nullptr, Range::Length, "0", 2, Place::Single, "基点ｵﾌｾｯﾄ ：Ｘ"},
    {"rec_yoff2", 1, &V::ary_off_y, nullptr, Range::Length, "0", 3, Place::Single, "基点ｵﾌｾｯﾄ ：Ｙ"},
    {"rec_xcopy", 1, &V::copies_x, nullptr, Range::Copies, "2", 4, Place::AfterX, "ｺﾋﾟｰ数：Ｘ                   Ｙ"},
    {"rec_ycopy", 1, &V::copies_y, nullptr, Range::Copies, "2", 4, Place::AfterY, nullptr},
    {"rec_xdist", 1, &V::space_x, nullptr, Range::Length, "20", 5, Place::AfterX, "間隔   ：Ｘ                   Ｙ"},
    {"rec_ydist", 1, &V::space_y, nullptr, Range::Length, "20", 5, Place::AfterY, nullptr},
    {"cir_dia", 2, &V::dia, nullptr, Range::Length, "10", 0, Place::Single, "直径         ：Ｄ"},
    {"cir_xoff1", 2, &V::off_x, nullptr, Range::Length, "0", 1, Place::Single, "中心ｵﾌｾｯﾄ ：Ｘ"},
    {"cir_yoff1", 2, &V::off_y, nullptr, Range::Length, "0", 2, Place::Single, "中心ｵﾌｾｯﾄ ：Ｙ"},
    {"cir_dia2", 3, &V::ary_dia, nullptr, Range::Length, "10", 0, Place::Single, "直径         ：Ｄ"},
    {"cir_xoff2", 3, &V::ary_off_x, nullptr, Range::Length, "0", 1, Place::Single, "配列中心ｵﾌｾｯﾄ ：Ｘ"},
    {"cir_yoff2", 3, &V::ary_off_y, nullptr, Range::Length, "0", 2, Place::Single, "配列中心ｵﾌｾｯﾄ ：Ｙ"},
    {"cir_ncopy", 3, nullptr, &V::ary_copies, Range::ArrayCopies, "6", 3, Place::UnderLeft,
     "ｺﾋﾟｰ数               配列半径"},
    {"cir_rcopy", 3, &V::ary_rad, nullptr, Range::Any, "20", 3, Place::UnderRight, nullptr},
    {"arc_cir_rad", 4, &V::radius, nullptr, Range::Length, "10", 0, Place::Single, "半径         ：Ｒ"},
    {"arc_inc_ang", 4, &V::inc_ang, nullptr, Range::Angle, "90", 1, Place::Single, "中心角      ：θ"},
    {"arc_xoff1", 4, &V::off_x, nullptr, Range::Length, "0", 2, Place::Single, "中心ｵﾌｾｯﾄ ：Ｘ"},
    {"arc_yoff1", 4, &V::off_y, nullptr, Range::Length, "0", 3, Place::Single, "中心ｵﾌｾｯﾄ ：Ｙ"},
    {"obl_b1", 5, &V::base_len, nullptr, Range::Length, "20", 0, Place::Single, "底辺の長さ ：Ｘ"},
    {"obl_dia", 5, &V::dia, nullptr, Range::Length, "10", 1, Place::Single, "穴径         ：Ｄ"},
    {"obl_xoff1", 5, &V::off_x, nullptr, Range::Length, "0", 2, Place::Single, "基点ｵﾌｾｯﾄ ：Ｘ"},
    {"obl_yoff1", 5, &V::off_y, nullptr, Range::Length, "0", 3, Place::Single, "基点ｵﾌｾｯﾄ ：Ｙ"},
    {"gia_dia", 6, &V::dia, nullptr, Range::Length, "20", 0, Place::Single, "外径         ：Ｄ"},
    {"gia_xoff1", 6, &V::off_x, nullptr, Range::Length, "0", 1, Place::Single, "中心ｵﾌｾｯﾄ ：Ｘ"},
    {"gia_yoff1", 6, &V::off_y, nullptr, Range::Length, "0", 2, Place::Single, "中心ｵﾌｾｯﾄ ：Ｙ"},
    {"gia_n1", 6, nullptr, &V::teeth, Range::Teeth, "12", 3, Place::UnderLeft, "歯数                 歯の高さ"},
    {"gia_h1", 6, &V::height, nullptr, Range::Length, "2.4", 3, Place::UnderRight, nullptr},
    {"key_dia", 7, &V::dia, nullptr, Range::Length, "20", 0, Place::Single, "外径         ：Ｄ"},
    {"key_xoff1", 7, &V::off_x, nullptr, Range::Length, "0", 1, Place::Single, "中心ｵﾌｾｯﾄ ：Ｘ"},
    {"key_yoff1", 7, &V::off_y, nullptr, Range::Length, "0", 2, Place::Single, "中心ｵﾌｾｯﾄ ：Ｙ"},
    {"key_b1", 7, &V::base_len, nullptr, Range::Positive, "4", 3, Place::UnderLeft, "ｷｰの幅             ｷｰの高さ"},
    {"key_h1", 7, &V::height, nullptr, Range::Positive, "3", 3, Place::UnderRight, nullptr},
};
// Ties the table to the 38 member pointers in the constructor's named array, which follow kBoxes
// order, and to the 38 names in kDefaultOrder.
constexpr int kBoxCount = static_cast<int>(sizeof(kBoxes) / sizeof(kBoxes[0]));
static_assert(kBoxCount == 38);

// The order in which the load sets the defaults; the cross tests accept
// every default in it.
const char* const kDefaultOrder[] = {
    "rec_b2",    "rec_h2",     "rec_xoff2",   "rec_yoff2",   "rec_xcopy", "rec_ycopy", "rec_xdist", "rec_ydist",
    "cir_dia",   "cir_xoff1",  "cir_yoff1",   "cir_dia2",    "cir_xoff2", "cir_yoff2", "cir_ncopy", "cir_rcopy",
    "arc_cir_rad", "arc_inc_ang", "arc_xoff1", "arc_yoff1",  "obl_b1",    "obl_dia",   "obl_xoff1", "obl_yoff1",
    "gia_h1",    "gia_dia",    "gia_xoff1",   "gia_yoff1",   "gia_n1",    "key_b1",    "key_dia",   "key_xoff1",
    "key_yoff1", "key_h1",     "rec_b1",      "rec_h1",      "rec_xoff1", "rec_yoff1",
};

struct Tab {
    const char* caption;
    const char* note;
};
// Indexed by the tab number used in kBoxes and Frame1, one less than the strip's 1-based
// selection.
const Tab kTabs[kShapeTabs] = {
    {"矩形", "標準の基点は、矩形の左下点です基点ｵﾌｾｯﾄの指定で、各座標の方向に基点がシフトします。"},
    {"配列矩形", "標準の基点は、矩形の左下点です配列は、左下矩形が基準です"},
    {"  円", "標準の基点は、円の中心点です。基点ｵﾌｾｯﾄの指定で、各座標の方向に基点がシフトします。"},
    {"配列 円", "標準の基点は、円配列の中心点です。配列半径の距離分、円の中心点はＸ方向にシフトします。"},
    {"円弧", "Ｘ方向の０度を開始点とする中心角θの円弧を作成します。           標準の基点は、円の中心点です。"},
    {"長穴", "標準の基点は、左円弧の中心点です。基点ｵﾌｾｯﾄの指定で、各座標の方向に基点がシフトします。"},
    {"歯車", "１つの歯をピッチ１／３の角度で近似化した歯車を作成します。      標準の基点は、歯車の中心です。"},
    {"ｷｰ付穴", "標準の基点は、穴の中心です。  ｷｰ溝は、０度方向に作成されます"},
};

const char* const kGearMessage = "歯の高さに対して直径が小さすぎます";
const char* const kKeyMessage = "キーの幅に対して直径が小さすぎます";
const char* const kTooManyMessage = "選択図形が多すぎます。";

// Bounds: lengths ±1000000, copies 1..10, array copies 1..20, teeth 8..60, angles 0..360 and
// positive lengths 0..1000000; the flags after the bounds are handed to box_value and take_value
// unchanged.
const ValueRange& value_range(Range r) {
    static constexpr ValueRange kLength{-kMaxLength, kMaxLength};
    // Counts are whole: a fraction would be drawn as another count.
    static constexpr ValueRange kCopies{1, 10, false, false, true};
    static constexpr ValueRange kArrayCopies{1, 20, false, false, true};
    static constexpr ValueRange kAny{-kDrawingValueLimit, kDrawingValueLimit};
    static constexpr ValueRange kAngle{0, 360, true, true};
    static constexpr ValueRange kTeeth{8, 60, false, false, true};
    static constexpr ValueRange kPositive{0, kMaxLength, true, false};
    switch (r) {
        case Range::Length: return kLength;
        case Range::Copies: return kCopies;
        case Range::ArrayCopies: return kArrayCopies;
        case Range::Any: return kAny;
        case Range::Angle: return kAngle;
        case Range::Teeth: return kTeeth;
        case Range::Positive: return kPositive;
    }
    // Reached only with a Range value outside the enumerators.
    return kAny;
}

// The number a box holds when it is one within `r`.
bool number_of(const forms::TextBox& box, Range r, double& out) {
    // A box whose text is not a number inside r leaves out as it was.
    const std::optional<double> x = forms::box_value(box, value_range(r));
    if (x) out = *x;
    return x.has_value();
}

// The name a box goes by in a message: its row's label, or for a box that
// shares its row the label's word over it.
std::string box_name(const BoxDef& d) {
    static const std::pair<const char*, const char*> kShared[] = {
        {"rec_xcopy", "ｺﾋﾟｰ数：Ｘ"}, {"rec_ycopy", "ｺﾋﾟｰ数：Ｙ"}, {"rec_xdist", "間隔：Ｘ"}, {"rec_ydist", "間隔：Ｙ"},
        {"cir_ncopy", "ｺﾋﾟｰ数"},     {"cir_rcopy", "配列半径"},   {"gia_n1", "歯数"},       {"gia_h1", "歯の高さ"},
        {"key_b1", "ｷｰの幅"},        {"key_h1", "ｷｰの高さ"},
    };
    // The ten boxes that share a row get fixed words, because their row's label names two boxes.
    // Every other box uses its label with the ASCII spaces removed, so "高さ          ：Ｙ" gives
    // "高さ：Ｙ".
    for (const auto& [name, words] : kShared)
        if (std::string_view(d.name) == name) return words;
    std::string s;
    for (const char* c = d.label; c && *c; ++c)
        if (*c != ' ') s += *c;
    return s;
}

// Frame-relative places of a box and of its row's label.
constexpr int kRowPitch = 330;
constexpr int kRowTop = 60;

Rect box_place(const BoxDef& d) {
    // Example: rec_ycopy at row 4 with AfterY gets {2295, 60 + 4 × 330 = 1380, 720, 285}; the
    // Under places sit one row lower, beneath their shared label.
    const int top = kRowTop + d.row * kRowPitch;
    switch (d.place) {
        case Place::Single: return {1800, top, 1215, 285};
        case Place::AfterX: return {960, top, 720, 285};
        case Place::AfterY: return {2295, top, 720, 285};
        case Place::UnderLeft: return {60, top + kRowPitch, 1215, 285};
        case Place::UnderRight: return {1560, top + kRowPitch, 1215, 285};
    }
    return {};
}

Rect label_place(const BoxDef& d) {
    // 30 below the box's top; a shared label spans the frame so its words stand beside or over
    // both boxes.
    const int top = kRowTop + d.row * kRowPitch + 30;
    return d.place == Place::Single ? Rect{60, top, 1740, 255} : Rect{60, top, 3015, 255};
}

}  // namespace

pre_defind::pre_defind(forms::Application& app, Editing prog, std::function<void()> proj_xyz_Click)
    : Form(app, "pre_defind", "定義図形", {0, 0, 7935, 4830}),
      prog_(prog),
      proj_xyz_Click_(std::move(proj_xyz_Click)) {
    set_border_style(forms::BorderStyle::FixedToolWindow);
    set_min_button(false);
    set_max_button(false);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::CenterOwner);
    Picture1.set_auto_redraw(true);
    Picture1.set_mouse_pointer(forms::MousePointer::Cross);

    // Each tab gets a borderless frame at the same place, with only tab 0 shown, holding its own
    // note frame and text.
    for (int t = 0; t < kShapeTabs; ++t) {
        TabStrip1.add_tab("tab" + std::to_string(t), kTabs[t].caption);
        forms::Frame& f = Frame1.add(t, *this, Rect{4560, 840, 3135, 3255}, "");
        f.set_border(false);
        f.set_visible(t == 0);
        forms::Frame& note = FrameNote.add(t, f, Rect{60, 2100, 3015, 1095}, "説明");
        LabelNote.add(t, note, Rect{120, 300, 2775, 735}, kTabs[t].note);
    }
    TabStrip1.set_selected(1);
    // The tabs' row only: the shape frames below it take the strip's page.
    TabStrip1.set_height(480);

    // A box is made for every kBoxes row, plus a label for the first box of each row; owned_ keeps
    // them alive, and boxes_ and the named members point at the same boxes.
    for (int b = 0; b < kBoxCount; ++b) {
        const BoxDef& d = kBoxes[b];
        forms::Frame& f = Frame1(d.tab);
        if (d.label) {
            owned_.push_back(std::make_unique<forms::Label>(f, std::string("Label_") + d.name, label_place(d), d.label));
        }
        auto box = std::make_unique<forms::TextBox>(f, d.name, box_place(d));
        // Each box reports its own kBoxes index, which box_Change uses to find the box's range and
        // field.
        box->on_change = [this, b] { box_Change(b); };
        boxes_[static_cast<std::size_t>(b)] = box.get();
        owned_.push_back(std::move(box));
    }
    forms::TextBox** named[] = {
        &rec_b1,   &rec_h1,    &rec_xoff1, &rec_yoff1, &rec_b2,    &rec_h2,    &rec_xoff2,   &rec_yoff2,
        &rec_xcopy, &rec_ycopy, &rec_xdist, &rec_ydist, &cir_dia,   &cir_xoff1, &cir_yoff1,   &cir_dia2,
        &cir_xoff2, &cir_yoff2, &cir_ncopy, &cir_rcopy, &arc_cir_rad, &arc_inc_ang, &arc_xoff1, &arc_yoff1,
        &obl_b1,   &obl_dia,   &obl_xoff1, &obl_yoff1, &gia_dia,   &gia_xoff1, &gia_yoff1,   &gia_n1,
        &gia_h1,   &key_dia,   &key_xoff1, &key_yoff1, &key_b1,    &key_h1,
    };
    // named follows kBoxes order, so index b pairs each member with its box.
    for (int b = 0; b < kBoxCount; ++b) *named[b] = boxes_[static_cast<std::size_t>(b)];

    on_load = [this] { Form_Load(); };
    on_unload = [this] { Form_Unload(); };
    TabStrip1.on_click = [this] { TabStrip1_Click(); };
    Command1.on_click = [this] { Command1_Click(); };
    Command2.on_click = [this] { Command2_Click(); };
}

// Linear search; -1 for a name not in kBoxes.
int pre_defind::box_index(const std::string& name) const {
    for (int b = 0; b < kBoxCount; ++b)
        if (name == kBoxes[b].name) return b;
    return -1;
}

void pre_defind::Form_Load() {
    Picture1.set_back_color(pal_color(prog_, kColBackground));
    // next_cir starts from the committed circle count; Command2_Click writes it back to cir_cnt
    // only when the preview is actually added.
    val.next_cir = prog_.fig.cir_cnt;
    set_pre_default();
    TabStrip1.set_selected(1);
}

void pre_defind::set_pre_default() {
    // With loading set, the defaults only write val and rebuild nothing; a single build of tab 0
    // follows.
    loading = true;
    Frame1.for_each([](int t, forms::Frame& f) { f.set_visible(t == 0); });
    for (const char* name : kDefaultOrder) {
        const int b = box_index(name);
        box(b).set_text(kBoxes[b].def);
    }
    loading = false;
    build(0);
}

void pre_defind::refuse(const std::string& text) {
    // During a bulk pass (loading set) the first message sets told_, and the rest stay silent
    // until TabStrip1_Click clears it; a refusal outside a pass leaves told_ false.
    if (told_) return;
    told_ = loading;
    app().msg_box(text, forms::MsgButtons::Ok, forms::MsgIcon::Critical);
}

// The four boxes whose number depends on a partner box: the partner's text
// is re-read first. False when the number is refused (with its message).
bool pre_defind::cross_test(int b, double x) {
    const std::string name = kBoxes[b].name;
    double partner = 0.0;
    // The partner's box is read again because val may hold an older number; if its text is not a
    // number, the stored value is used, and the partner's number stays in val even when x is
    // refused.
    if (name == "gia_dia") {
        if (number_of(*gia_h1, Range::Length, partner)) val.height = partner;
        // The diameter must exceed twice the tooth height: 20 with 2.4 passes (4.8 < 20), while 4
        // with 2.4 is refused.
        if (2.0 * val.height >= x) {
            refuse(kGearMessage);
            return false;
        }
    } else if (name == "gia_h1") {
        if (number_of(*gia_dia, Range::Length, partner)) val.dia = partner;
        // The tooth height must be positive and below half the diameter.
        if (!(x > 0) || !(val.dia / 2.0 > x)) {
            refuse(kGearMessage);
            return false;
        }
    } else if (name == "key_dia") {
        if (number_of(*key_b1, Range::Positive, partner)) val.base_len = partner;
        // The key diameter must exceed the key width, and the width must stay below the diameter.
        if (!(x > val.base_len)) {
            refuse(kKeyMessage);
            return false;
        }
    } else if (name == "key_b1") {
        if (number_of(*key_dia, Range::Length, partner)) val.dia = partner;
        if (x >= val.dia) {
            refuse(kKeyMessage);
            return false;
        }
    }
    return true;
}

void pre_defind::box_Change(int b) {
    const BoxDef& d = kBoxes[b];
    double x = 0.0;
    // An unreadable or out-of-range number leaves val with its old value.
    if (!number_of(box(b), d.range, x)) {
        // These three rebuild the preview with the old value.
        const bool rebuild = d.range == Range::ArrayCopies || d.range == Range::Any || d.range == Range::Teeth;
        // For the other ranges the preview stays as it was.
        if (rebuild && !loading) build(d.tab);
        return;
    }
    // A number the cross test refused is not stored either.
    if (!cross_test(b, x)) return;
    if (d.value) {
        val.*d.value = x;
    } else {
        std::int16_t n = 0;
        // Count fields take the number through vb::cint; their ranges admit whole numbers only,
        // and a failed conversion keeps the old count.
        if (vb::cint(x, n)) val.*d.count = n;
    }
    // During loading the caller builds once at the end instead.
    if (!loading) build(d.tab);
}

void pre_defind::TabStrip1_Click() {
    // The strip's selection is 1-based; out-of-range selections are clamped to a real tab.
    const int tab = std::clamp(TabStrip1.selected() - 1, 0, kShapeTabs - 1);
    Frame1.for_each([tab](int t, forms::Frame& f) { f.set_visible(t == tab); });
    loading = true;
    told_ = false;
    // Re-reads every box of the new tab in kBoxes order, so val holds that tab's numbers before
    // the single build; told_ is cleared before and after, so the pass shows at most one message
    // and later edits still show theirs.
    for (int b = 0; b < kBoxCount; ++b)
        if (kBoxes[b].tab == tab) box_Change(b);
    loading = false;
    build(tab);
    told_ = false;
}

void pre_defind::build(int tab) {
    const ShapeResult r = make_shape(prog_, val, tab);
    // On any result other than Built the picture keeps its old drawing, and shape_message's text,
    // if there is any, is shown.
    if (r == ShapeResult::Built) {
        fit_pre_view();
        Picture1.canvas().cls();
        draw_pre_fig();
        return;
    }
    const std::string text = shape_message(r);
    if (!text.empty()) refuse(text);
}

bool pre_defind::add_pre_fig() {
    FigureTables& f = prog_.fig;
    const int n = f.pre_cnt;
    if (n <= 0) return false;  // an empty preview adds nothing
    // Example: 9990 source lines plus a 12-line preview make 10002, over 9999, so nothing is
    // added.
    if (n + f.sel_cnt > kMaxSourceLines) {
        refuse(kTooManyMessage);
        return false;
    }
    // Columns 0..4 of each preview row go right after the existing source lines.
    for (int i = 0; i < n; ++i)
        for (int col = 0; col <= 4; ++col) f.fig_line(f.sel_cnt + i, col) = f.pre_line(i, col);
    f.sel_cnt = static_cast<std::int16_t>(f.sel_cnt + n);
    return true;
}

bool pre_defind::tab_boxes_taken() {
    const int tab = std::clamp(TabStrip1.selected() - 1, 0, kShapeTabs - 1);
    for (int b = 0; b < kBoxCount; ++b) {
        const BoxDef& d = kBoxes[b];
        if (d.tab != tab) continue;
        // take_value receives the box's message name; on failure the add stops there.
        const std::optional<double> x = forms::take_value(box(b), box_name(d), value_range(d.range));
        if (!x) return false;
        // A number the proportions refused is not in the preview.
        std::int16_t n = 0;
        // A number differing from val never passed box_Change's cross test, so it is tested now,
        // and its box takes the focus when refused.
        const bool in_preview = d.value ? val.*d.value == *x : vb::cint(*x, n) && val.*d.count == n;
        if (!in_preview && !cross_test(b, *x)) {
            box(b).set_focus();
            return false;
        }
    }
    return true;
}

void pre_defind::Command2_Click() {
    // The preview shows the boxes as they stand, or the add is refused.
    if (!tab_boxes_taken()) return;
    FigureTables& f = prog_.fig;
    const bool added = add_pre_fig();
    // The preview is emptied whether or not it was added, and the view refits to the source lines
    // alone.
    f.pre_cnt = 0;
    fit_pre_view();
    Picture1.canvas().cls();
    draw_pre_fig();
    // The circle numbers the preview used are committed only when it was added.
    if (added) f.cir_cnt = static_cast<std::int16_t>(val.next_cir);
    val.next_cir = f.cir_cnt;  // the emptied preview holds no circle records
}

void pre_defind::back_steps() {
    FigureTables& f = prog_.fig;
    // proj_cnt and fig_save receive every source line, columns 0..5, before the callback runs.
    f.proj_cnt = f.sel_cnt;
    for (int i = 0; i < f.sel_cnt; ++i)
        for (int col = 0; col <= 5; ++col) f.fig_save(i, col) = f.fig_line(i, col);
}

void pre_defind::Command1_Click() {
    // backing_ makes the Form_Unload run by unload() skip its own hand-over, so the lines are
    // copied and the callback called once.
    backing_ = true;
    back_steps();
    unload();
    backing_ = false;
    guarded([&] {
        if (proj_xyz_Click_) proj_xyz_Click_();
    });
}

void pre_defind::Form_Unload() {
    if (backing_) return;
    // The close box hands the source lines on as "< 戻る" does.
    back_steps();
    guarded([&] {
        if (proj_xyz_Click_) proj_xyz_Click_();
    });
}

void pre_defind::fit_pre_view() {
    FigureTables& f = prog_.fig;
    ViewState& v = prog_.view;
    // With fewer than two source lines the bounds start at the point (0, 1), which then always
    // stays inside the view.
    double minx = 0.0, maxx = 0.0, miny = 1.0, maxy = 1.0;
    guarded([&] {
        if (f.sel_cnt >= 2) {
            minx = maxx = f.fig_line(0, 1);
            miny = maxy = f.fig_line(0, 2);
            for (int i = 0; i < f.sel_cnt; ++i)
                for (int e = 0; e < 2; ++e) {
                    minx = std::min(minx, f.fig_line(i, 1 + 2 * e));
                    maxx = std::max(maxx, f.fig_line(i, 1 + 2 * e));
                    miny = std::min(miny, f.fig_line(i, 2 + 2 * e));
                    maxy = std::max(maxy, f.fig_line(i, 2 + 2 * e));
                }
        }
    });
    guarded([&] {
        for (int i = 0; i < f.pre_cnt; ++i)
            for (int e = 0; e < 2; ++e) {
                minx = std::min(minx, f.pre_line(i, 1 + 2 * e));
                maxx = std::max(maxx, f.pre_line(i, 1 + 2 * e));
                miny = std::min(miny, f.pre_line(i, 2 + 2 * e));
                maxy = std::max(maxy, f.pre_line(i, 2 + 2 * e));
            }
    });
    // The bounds and the view go to the shared ViewState.
    v.bb_min[1] = minx;
    v.bb_min[2] = miny;
    v.bb_max[1] = maxx;
    v.bb_max[2] = maxy;
    if (f.sel_cnt == 1 && f.pre_cnt == 0) {
        v.ext_w = std::fabs(f.pre_line(0, 1) - f.pre_line(0, 3));
        v.ext_h = std::fabs(f.pre_line(0, 2) - f.pre_line(0, 4));
    } else {
        v.ext_w = maxx - minx;
        v.ext_h = maxy - miny;
    }
    // Half the larger extent plus 4% gives a square window round the centre. Example: extents 100
    // by 40 centred at (50, 20) give view_half 52 and a window from x -2 to 102 and y -32 to 72.
    v.view_half = 0.52 * std::max(v.ext_w, v.ext_h);
    v.view_cx = (minx + maxx) / 2.0;
    v.view_cy = (miny + maxy) / 2.0;
    // A zero half span would scale to nothing, so the canvas keeps its previous scale and
    // view_half becomes 1.
    if (v.view_half != 0.0) {
        guarded([&] {
            Picture1.canvas().scale(v.view_cx - v.view_half, v.view_cy + v.view_half, v.view_cx + v.view_half,
                                    v.view_cy - v.view_half);
        });
    } else {
        v.view_half = 1.0;
    }
}

void pre_defind::draw_pre_fig() {
    const FigureTables& f = prog_.fig;
    forms::Canvas& c = Picture1.canvas();
    const forms::Color source = pal_color(prog_, kColPreview);
    const forms::Color shape = pal_color(prog_, kColHighlight);
    // Source lines are drawn in the preview colour and the shape in the highlight colour, each
    // line in its own guarded call.
    for (int i = 0; i < f.sel_cnt; ++i)
        guarded([&] { c.line(f.fig_line(i, 1), f.fig_line(i, 2), f.fig_line(i, 3), f.fig_line(i, 4), source); });
    for (int i = 0; i < f.pre_cnt; ++i)
        guarded([&] { c.line(f.pre_line(i, 1), f.pre_line(i, 2), f.pre_line(i, 3), f.pre_line(i, 4), shape); });
}

}  // namespace lmx
