// Every form of the five programs as designed (the two link modules have
// none): no shown control lies over another, every caption fits its control
// and keeps clear of its frame's line in the font and style the Qt binding
// gives the programs, and a fixed window holds no empty band; in no locale
// and in the Japanese one (the test starts itself again in it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QGroupBox>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "main_program/auto_isometric/select_3v.h"
#include "main_program/cad_exchange/config_dlg.h"
#include "main_program/cad_exchange/draw_dlg.h"
#include "main_program/cad_exchange/file_io_dlg.h"
#include "main_program/editing/auto_pt.h"
#include "main_program/editing/plan_view.h"
#include "main_program/editing/pre_defind.h"
#include "main_program/main_window/form1.h"
#include "main_program/main_window/palette.h"
#include "main_program/perspective/pers_log.h"
#include "main_program/program.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/qt/form_window.h"
#include "platform/qt/qt_host.h"
#include "platform/winbus.h"
#include "tests/support/child_process.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_dir.h"
#include "toolbar/draxel.h"
#include "tests/support/qt_app.h"
#include "tests/support/shots.h"

namespace lmx {
namespace {

using forms::Control;
using forms::ControlKind;

using test_support::qt_app;

// Overlaps the windows are designed with. A field set into the blank of
// the sentence that labels it: form, sentence, field (the field must lie
// above the sentence).
const std::set<std::array<std::string, 3>> kFieldsInSentences = {
    {"sel_cen_l2", "Label1", "angle"},      {"draw_dlg", "scale_op(2)", "scale1"},
    {"draw_dlg", "scale_op(3)", "scale08"}, {"config_dlg", "LimLbl", "ArcDevTxt"},
    {"config_dlg", "LimLbl2", "LimAngTxt"}, {"config_dlg", "LimLbl3", "LimRadTxt"},
    {"config_dlg", "LimLbl3", "LimLenTxt"},
};
// Controls laid over a canvas or a button on purpose: form and the two
// controls (with what they hold). The drawing window's tool column stands
// over the canvas's right edge and its hint line a pixel under its bottom;
// the plan view's buttons leave the canvas once the window's resize rule
// has run at its show; the launcher's pictures sit on their buttons.
const std::set<std::array<std::string, 3>> kLaidOver = {
    {"Form1", "Picture1", "FrmModBtn2"}, {"Form1", "Picture1", "hintbox"},
    {"PlanView", "Picture1", "Command1"}, {"PlanView", "Picture1", "Command3"},
    {"LmxMenu", "BtnCmd(0)", "Picture2"}, {"LmxMenu", "BtnCmd(1)", "PicUtl"},
};
// Rows of picture buttons laid a pixel over one another, edge on edge: form,
// frame. Their captions stand in for the pictures.
const std::set<std::array<std::string, 2>> kPictureRows = {{"main", "Frame1"}, {"main", "Frame2"}, {"main", "Frame5"}};

struct Placed {
    Control* control;
    QRect twips;  // on the form
    bool shown;
};

std::string name_of(const Control& c) {
    return c.index() >= 0 ? c.name() + "(" + std::to_string(c.index()) + ")" : c.name();
}

bool has_window(ControlKind k) {
    return k != ControlKind::Timer && k != ControlKind::ImageList && k != ControlKind::MenuItem &&
           k != ControlKind::Form;
}

void collect(forms::Container& holder, QPoint origin, bool shown, std::vector<Placed>& out) {
    for (Control* c : holder.children()) {
        if (!has_window(c->kind())) continue;
        const QRect r(origin.x() + c->left(), origin.y() + c->top(), c->width(), c->height());
        const bool visible = shown && c->visible();
        out.push_back({c, r, visible});
        if (auto* k = dynamic_cast<forms::Container*>(c)) collect(*k, r.topLeft(), visible, out);
    }
}

// Whether `inner` sits in `outer`, directly or deeper.
bool inside(const Control& inner, const Control& outer) {
    for (const Control* c = &inner; c->container();) {
        c = c->container()->container_control();
        if (!c) return false;
        if (c == &outer) return true;
    }
    return false;
}

QString shown_text(const std::string& caption) {
    QString t = QString::fromStdString(caption);
    return t.replace("&&", "\x01").remove('&').replace('\x01', '&');
}

int px(int twips) { return forms::twips_to_px(twips); }

// Why the caption does not fit its control; empty when it fits.
std::string caption_misfit(const Control& c) {
    const QString text = shown_text(c.caption());
    if (text.isEmpty()) return {};
    const QFontMetrics fm(QApplication::font());
    QStyle* style = QApplication::style();
    const QRect box(0, 0, px(c.width()), px(c.height()));
    const auto too_wide = [&](int room) {
        const int need = fm.horizontalAdvance(text);
        return need > room ? "needs " + std::to_string(need) + " px, has " + std::to_string(room) : std::string();
    };
    const auto too_low = [&](int room) {
        return fm.height() > room ? "needs " + std::to_string(fm.height()) + " px high, has " + std::to_string(room)
                                  : std::string();
    };
    QStyleOptionButton opt;
    opt.rect = box;
    opt.fontMetrics = fm;
    opt.text = text;
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    switch (c.kind()) {
        case ControlKind::Label: {
            const int frame = static_cast<const forms::Label&>(c).border() ? 1 : 0;
            const QRect room = box.adjusted(frame, frame, -frame, -frame);
            const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text);
            if (need.width() > room.width()) return too_wide(room.width());
            if (need.height() > room.height())
                return "needs " + std::to_string(need.height()) + " px high, has " + std::to_string(room.height());
            return {};
        }
        case ControlKind::Frame: {
            if (!static_cast<const forms::Frame&>(c).border()) return {};
            QStyleOptionGroupBox g;
            g.rect = box;
            g.fontMetrics = fm;
            g.text = text;
            g.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            const QRect label = style->subControlRect(QStyle::CC_GroupBox, &g, QStyle::SC_GroupBoxLabel);
            return label.right() > box.right() ? too_wide(box.width() - label.left()) : std::string();
        }
        case ControlKind::CheckBox:
            if (static_cast<const forms::CheckBox&>(c).style() != forms::ButtonStyle::Graphical)
                contents = QStyle::SE_CheckBoxContents;
            break;
        case ControlKind::OptionButton:
            if (static_cast<const forms::OptionButton&>(c).style() != forms::ButtonStyle::Graphical)
                contents = QStyle::SE_RadioButtonContents;
            break;
        case ControlKind::CommandButton: break;
        default: return {};
    }
    const QRect room = style->subElementRect(contents, &opt);
    std::string why = too_wide(room.width());
    return why.empty() ? too_low(box.height()) : why;
}

// The line the style draws round a framed box of the frame's size and
// title, found by drawing one: the rectangle on the line.
QRect drawn_line(const forms::Frame& frame) {
    QGroupBox box(shown_text(frame.caption()));
    box.resize(px(frame.width()), px(frame.height()));
    const QImage img = box.grab().toImage();
    const int w = img.width(), h = img.height(), x = w * 3 / 4, y = h / 2;
    // Past the window's colour at the edge, the first colour that is not
    // the box's own inside is the line.
    const QRgb inside = img.pixel(w / 2, h / 2);
    const auto on_line = [&](int px_x, int px_y, QRgb edge) {
        const QRgb p = img.pixel(px_x, px_y);
        return p != edge && p != inside;
    };
    int top = 0, bottom = h - 1, left = 0, right = w - 1;
    while (top < y && !on_line(x, top, img.pixel(x, 0))) ++top;
    while (bottom > y && !on_line(x, bottom, img.pixel(x, h - 1))) --bottom;
    while (left < x && !on_line(left, y, img.pixel(0, y))) ++left;
    while (right > x && !on_line(right, y, img.pixel(w - 1, y))) --right;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Where a control without a border of its own draws its caption.
std::optional<QRect> caption_place(const Control& c) {
    const QFontMetrics fm(QApplication::font());
    const QRect at(px(c.left()), px(c.top()), px(c.width()), px(c.height()));
    const int width = fm.horizontalAdvance(shown_text(c.caption()));
    QStyleOptionButton opt;
    opt.rect = at;
    opt.fontMetrics = fm;
    switch (c.kind()) {
        case ControlKind::Label: {
            const auto& l = static_cast<const forms::Label&>(c);
            if (l.border()) return std::nullopt;
            const int w = std::min(width, at.width());
            const int x = l.alignment() == forms::Alignment::Right    ? at.right() + 1 - w
                          : l.alignment() == forms::Alignment::Center ? at.left() + (at.width() - w) / 2
                                                                        : at.left();
            return QRect(x, at.top(), w, std::min(fm.height(), at.height()));
        }
        case ControlKind::CheckBox:
        case ControlKind::OptionButton: {
            const bool check = c.kind() == ControlKind::CheckBox;
            if ((check ? static_cast<const forms::CheckBox&>(c).style()
                       : static_cast<const forms::OptionButton&>(c).style()) == forms::ButtonStyle::Graphical)
                return std::nullopt;
            const QRect text = QApplication::style()->subElementRect(
                check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt);
            const int h = std::min(fm.height(), at.height());
            return QRect(at.left(), at.top() + (at.height() - h) / 2, text.left() - at.left() + width, h);
        }
        default: return std::nullopt;
    }
}

// Why the control's caption touches the line or the title of the framed box
// it sits in; empty when a pixel clear of them.
std::string touches_frame(const Control& c) {
    const auto* frame = dynamic_cast<const forms::Frame*>(c.container() ? c.container()->container_control() : nullptr);
    if (!frame || !frame->border() || c.caption().empty()) return {};
    const std::optional<QRect> text = caption_place(c);
    if (!text) return {};
    if (!drawn_line(*frame).adjusted(2, 2, -2, -2).contains(*text)) return "touches the line of " + name_of(*frame);
    QStyleOptionGroupBox g;
    g.rect = QRect(0, 0, px(frame->width()), px(frame->height()));
    g.fontMetrics = QFontMetrics(QApplication::font());
    g.text = shown_text(frame->caption());
    g.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (!g.text.isEmpty() &&
        QApplication::style()->subControlRect(QStyle::CC_GroupBox, &g, QStyle::SC_GroupBoxLabel).intersects(*text))
        return "lies on the title of " + name_of(*frame);
    return {};
}

// Whether `c` is the control named `name` or sits in it.
bool is_or_in(const Control& c, const std::string& name) {
    for (const Control* k = &c; k; k = k->container() ? k->container()->container_control() : nullptr)
        if (name_of(*k) == name) return true;
    return false;
}

bool laid_over(const forms::Form& form, const Control& a, const Control& b) {
    for (const auto& [f, one, other] : kLaidOver)
        if (f == form.name() && ((is_or_in(a, one) && is_or_in(b, other)) || (is_or_in(a, other) && is_or_in(b, one))))
            return true;
    return false;
}

bool in_picture_row(const forms::Form& form, const Control& c) {
    const Control* holder = c.container() ? c.container()->container_control() : nullptr;
    return holder && kPictureRows.count({form.name(), name_of(*holder)});
}

// The reports for one form: shown controls over one another, captions that
// do not fit or touch their frame.
std::vector<std::string> layout_faults(forms::Form& form) {
    std::vector<Placed> placed;  // in creation order: a later one lies above
    collect(form, QPoint(0, 0), true, placed);
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& a = placed[i];
        const std::string at = form.name() + ": ";
        // Captions count hidden too: they show in another mode.
        if (std::string why = caption_misfit(*a.control); !why.empty() && !in_picture_row(form, *a.control))
            faults.push_back(at + "caption of " + name_of(*a.control) + " does not fit: " + why);
        if (std::string why = touches_frame(*a.control); !why.empty())
            faults.push_back(at + "caption of " + name_of(*a.control) + " " + why);
        if (!a.shown) continue;
        for (std::size_t j = 0; j < placed.size(); ++j) {
            const Placed& b = placed[j];
            if (j == i || !b.shown || inside(*a.control, *b.control) || inside(*b.control, *a.control)) continue;
            if (!a.twips.intersects(b.twips)) continue;
            if (kFieldsInSentences.count({form.name(), name_of(*a.control), name_of(*b.control)})) {
                if (j < i || a.control->container() != b.control->container())
                    faults.push_back(at + name_of(*b.control) + " lies under " + name_of(*a.control));
                continue;
            }
            if (j < i || kFieldsInSentences.count({form.name(), name_of(*b.control), name_of(*a.control)})) continue;
            if (in_picture_row(form, *a.control) && in_picture_row(form, *b.control)) continue;
            if (laid_over(form, *a.control, *b.control)) continue;
            faults.push_back(at + name_of(*a.control) + " and " + name_of(*b.control) + " overlap");
        }
    }
    return faults;
}

// What the dialogs made apart from the windows that own them ask of them.
struct NoDrawingWindow : DrawDlgWindow, DrawingWindowPort {
    explicit NoDrawingWindow(forms::Application& a) : app_(a) {}
    bool dlayer(int) const override { return false; }
    void unload_drawing_window() override {}
    void show_drawing_window() override {}
    forms::Application& app() override { return app_; }
    void tick_dlayer(int) override {}
    void set_Label3(const std::string&) override {}
    void Wrt_MenuDefault() override {}
    forms::Application& app_;
};

// The widest empty band a window may show past its last control beyond the
// margin it keeps before its first one, pixels.
constexpr int kMostBand = 8;

// The empty bands at the right and the bottom of a window that the user
// cannot resize, past its last shown control, when one is more than
// kMostBand wider than the window's margin at the left or the top: a window
// that shows the frame and caption it was designed with.
std::string empty_band(const forms::Form& form) {
    if (form.border_style() == forms::BorderStyle::Sizable ||
        form.border_style() == forms::BorderStyle::SizableToolWindow)
        return {};
    QRect used;
    for (Control* c : form.children())
        if (has_window(c->kind()) && c->visible()) used |= QRect(c->left(), c->top(), c->width(), c->height());
    const int band_w = px(form.width() - form.frame_width() - used.x() - used.width());
    const int band_h = px(form.height() - form.frame_height() - used.y() - used.height());
    if (band_w <= px(used.x()) + kMostBand && band_h <= px(used.y()) + kMostBand) return {};
    return form.name() + ": " + std::to_string(band_w) + " px empty at the right, " + std::to_string(band_h) +
           " px at the bottom";
}

// Set in the run of these tests in the Japanese locale.
const char* const kJapaneseRun = "LMX_LAYOUT_JAPANESE";

std::vector<std::string> faults_of(const forms::Application& app) {
    // In the Japanese locale the settings as they show, for a person to look
    // at.
    if (std::getenv(kJapaneseRun))
        if (auto* host = dynamic_cast<qtbind::QtHost*>(app.host()))
            for (forms::Form* f : app.forms()) {
                if (f->name() != "config_dlg") continue;
                f->show();
                if (QWidget* w = host->window(*f))
                    w->grab().save(QString::fromStdString(test_support::shot_path("layout_ja_" + f->name() + ".png")));
                f->hide();
            }
    std::vector<std::string> all;
    for (forms::Form* f : app.forms()) {
        const std::vector<std::string> faults = layout_faults(*f);
        all.insert(all.end(), faults.begin(), faults.end());
        if (std::string band = empty_band(*f); !band.empty()) all.push_back(band);
    }
    return all;
}

TEST(FormsLayout, DrawingProgramFormsShowEveryControlAndCaption) {
    qt_app();
    auto prog = std::make_unique<Program>();
    forms::Application app("LUMAREX6");
    qtbind::QtHost host(app);  // the programs' font
    Form1 form1(app, *prog);
    MainPalette palette(app, *prog, form1);
    NoDrawingWindow window(app);
    auto_pt outline(app, *prog, DrawingWindowCalls{});
    PlanView plan(app, *prog);
    pre_defind predefined(app, *prog, [] {});
    FilePers pers_files(app, *prog);
    FileIO file_io(app, *prog);
    draw_dlg output(app, *prog, window);
    config_dlg settings(app, *prog, window);
    EXPECT_GE(app.forms().size(), 13u);
    EXPECT_EQ(faults_of(app), std::vector<std::string>{});
}

TEST(FormsLayout, LauncherFormsShowEveryControlAndCaption) {
    qt_app();
    test_support::TempDir dir("lmx-layout");
    forms::Application app("Lmx6_Menu");
    qtbind::QtHost host(app);
    StartupPaths paths;
    paths.app_dir = dir.path().string();
    paths.user_dir = (dir.path() / "user").string();
    launcher::HostSystem sys(paths.user_dir);
    launcher::Launcher launcher(app, sys, paths, dir.path() / "registry.reg");
    EXPECT_EQ(app.forms().size(), 6u);
    EXPECT_EQ(faults_of(app), std::vector<std::string>{});
}

TEST(FormsLayout, ToolbarFormShowsEveryControlAndCaption) {
    qt_app();
    test_support::TempDir dir("lmx-layout");
    forms::Application app("Draxel");
    qtbind::QtHost host(app);
    winbus::MemoryWindowSystem windows;
    draxel::Draxel draxel(app, windows, dir.path());
    EXPECT_EQ(app.forms().size(), 1u);
    EXPECT_EQ(faults_of(app), std::vector<std::string>{});
}

// A Japanese desktop's locale: fontconfig names the fonts by their Japanese
// names there. Every form's captions fit as well.
TEST(FormsLayout, EveryCaptionFitsInTheJapaneseLocale) {
    if (std::getenv(kJapaneseRun)) {
        qt_app();
        EXPECT_EQ(QLocale().language(), QLocale::Japanese) << "not in the Japanese locale";
        forms::Application app("LUMAREX6");
        qtbind::QtHost host(app);
        const QString family = QFontInfo(QApplication::font()).family();
        EXPECT_TRUE(family == "IPAPGothic" || family == "IPA Pゴシック") << family.toStdString();
        return;
    }
    std::string error;
    const auto locales = test_support::made_locale_dir("ja_JP.UTF-8", &error);
    ASSERT_TRUE(locales) << error;
    test_support::TempDir dir("lmx-layout-ja");
    const std::filesystem::path out = dir.path() / "out";
    test_support::ChildProcess child(
        std::filesystem::read_symlink("/proc/self/exe"), {"--gtest_filter=FormsLayout.*"}, dir.path(),
        {"LOCPATH=" + locales->string(), "LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8", "QT_QPA_PLATFORM=offscreen",
         std::string(kJapaneseRun) + "=1"},
        out);
    const std::optional<int> status = child.wait(300000);
    std::printf("%s", test_support::read_file(out).c_str());
    EXPECT_EQ(status, std::optional<int>(0)) << "in the Japanese locale: see the output above";
}

}  // namespace
}  // namespace lmx
