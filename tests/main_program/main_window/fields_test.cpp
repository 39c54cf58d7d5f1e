// The value fields with their ranges and messages, the layer list in the
// erase and trim tools, and the picks from the CAD program: a request from a
// button, its answer through the palette's poll and the completion.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "main_program/cad_exchange/link_params.h"
#include "platform/process_identity.h"
#include "main_program/main_window/menu_defaults.h"
#include "tests/main_program/cad_exchange/link_double.h"
#include "tests/main_program/main_window/main_window_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;

struct Folder {
    test::TempDir dir{"fields"};
    Folder() {
        test::put_cadlink(dir);
        // The selected CAD's link program; its starts are played by the test.
        test::write_lines(dir / "Quenby.exe", {"#!/bin/sh"});
        fs::permissions(dir / "Quenby.exe", fs::perms::owner_all, fs::perm_options::replace);
    }
};

struct FieldsTest : ::testing::Test {
    FieldsTest() { [&] { ASSERT_TRUE(test::started(s)); f.show_at_remembered(); }(); }
    std::string work() const { return p.link.work_dir; }
    // One tick of the palette's answer poll.
    void poll() { s.app.timers().advance(100); }
    std::string request() const { return link.starts.empty() ? "" : link.starts.back().request; }

    Folder folder;
    linktest::LinkDouble link;
    test::Started s{folder.dir};
    Form1& f = s.form1;
    Program& p = *s.prog;
};

// A test whose program did not start fails with what the program said and
// never ends by a signal of its own making: here the start fails because
// another process holds the program's lock, and this same program runs the
// test.
TEST(UnstartedProgram, FailsTheTestWithAMessage) {
    Folder folder;
    const fs::path locks = folder.dir / "locks";
    fs::create_directories(locks / std::to_string(::getuid()));
    fs::permissions(locks / std::to_string(::getuid()), fs::perms::owner_all, fs::perm_options::replace);
    const int lock = ::open((locks / std::to_string(::getuid()) / proc::lock_file_name("Lumarex6")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const fs::path out = folder.dir / "test.out";
    test_support::ChildProcess child("/proc/self/exe",
                                     {"--gtest_filter=FieldsTest.DistancePicksHideTheWindowAndFillTheirFieldOnTheAnswer"},
                                     folder.dir.path(), {"LMX_LOCK_SCOPE=" + locks.string()}, out);
    const std::optional<int> status = child.wait(120000);
    const std::string said = test_support::read_file(out);
    EXPECT_EQ(status, std::optional(1)) << said;
    EXPECT_NE(said.find("the program did not start; it said: "), std::string::npos) << said;
    ::close(lock);
}

TEST_F(FieldsTest, FieldsTakeNumbersInTheirRanges) {
    struct Case {
        forms::TextBox Form1::*field;
        const char* text;
        double* value;
        double expected;  // the value afterwards (it starts at -7)
        const char* message;
    };
    double grid_x = 0;
    const Case cases[] = {
        {&Form1::depth_b, "1000000", &p.proj.plane_depth, -7, nullptr},
        {&Form1::depth_b, "999999.9", &p.proj.plane_depth, 999999.9, nullptr},
        {&Form1::depth_b, "-999999.9", &p.proj.plane_depth, -999999.9, nullptr},
        {&Form1::depth_b, "12abc", &p.proj.plane_depth, -7, nullptr},
        {&Form1::en_rad_size, "-1000000", &p.proj.cyl_rad, -7, nullptr},
        {&Form1::en_rad_size, "1e3", &p.proj.cyl_rad, 1000, nullptr},
        {&Form1::sui_ang_size, "89.9", &p.proj.cone_ang, deg2rad(89.9), nullptr},
        {&Form1::sui_ang_size, "-89.9", &p.proj.cone_ang, deg2rad(-89.9), nullptr},
        {&Form1::sui_ang_size, "89.95", &p.proj.cone_ang, -7, "円錐傾きが無効です。\r-89.9 以上 89.9 以下の値を指定してください。"},
        {&Form1::CircleDia, "-5", &p.mode.circle_dia, 5, nullptr},
        {&Form1::GridX, "-20", &grid_x, 20, nullptr},
        {&Form1::GridX, "", &grid_x, -7, nullptr},
        // Full-width, as an input method types them.
        {&Form1::depth_b, "１２．５", &p.proj.plane_depth, 12.5, nullptr},
        {&Form1::en_rad_size, "１Ｅ３", &p.proj.cyl_rad, 1000, nullptr},
        {&Form1::sui_ang_size, "－４５", &p.proj.cone_ang, deg2rad(-45), nullptr},
        {&Form1::CircleDia, "－５", &p.mode.circle_dia, 5, nullptr},
        {&Form1::GridX, "２０", &grid_x, 20, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        *c.value = -7;
        f.redraw_state.grid.grid_x = -7;
        const std::size_t before = s.messages().size();
        (f.*c.field).set_text("x");
        (f.*c.field).set_text(c.text);
        if (c.value == &grid_x) grid_x = f.redraw_state.grid.grid_x;
        EXPECT_DOUBLE_EQ(*c.value, c.expected);
        if (c.message) {
            ASSERT_EQ(s.messages().size(), before + 1);
            EXPECT_EQ(s.messages().back(), c.message);
            EXPECT_EQ(s.app.script().log().back().message.icon, forms::MsgIcon::Critical);
        } else {
            EXPECT_EQ(s.messages().size(), before);
        }
    }
}

// The user's way into a field: the focus, the whole text selected, then the
// keys one by one, each applied as it is typed.
void type_into(forms::TextBox& field, const std::string& text) {
    ASSERT_TRUE(field.set_focus());
    field.set_sel_start(0);
    field.set_sel_length(static_cast<int>(field.text().size()));
    field.type(text);
}

TEST_F(FieldsTest, ATypedFieldThatIsNoNumberInItsRangeIsRefusedWhenLeft) {
    struct Case {
        forms::TextBox Form1::*field;
        const char* typed;
        double* value;      // the value the field sets, from 50 before the typing
        double scale;       // value units per field unit
        const char* message;
    };
    const Case cases[] = {
        {&Form1::en_rad_size, "1e400", &p.proj.cyl_rad, 1,
         "円柱半径が無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。"},
        {&Form1::en_rad_size, "12345678", &p.proj.cyl_rad, 1,
         "円柱半径が無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。"},
        {&Form1::depth_b, "5x", &p.proj.plane_depth, 1,
         "ｵﾌｾｯﾄ距離が無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。"},
        {&Form1::op_size, "1e16", &p.proj.op_depth, 1,
         "奥行ｻｲｽﾞが無効です。\r0 以上 1E+15 以下の値を指定してください。"},
        {&Form1::CircleDia, "7-", &p.mode.circle_dia, 1,
         "円の直径が無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。"},
        // Judged at 15 digits: the message says the number it judged.
        {&Form1::CircleDia, "999999.9999999999", &p.mode.circle_dia, 1,
         "円の直径が無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。\r（1000000 として判断しました）"},
        {&Form1::GridY, "-999999.9999999999", &f.redraw_state.grid.grid_y, 1,
         "ｸﾞﾘｯﾄﾞｻｲｽﾞ Yが無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。\r（-1000000 として判断しました）"},
        // Read as -1000000 already, beyond the 15 digits.
        {&Form1::GridX, "-999999.99999999995", &f.redraw_state.grid.grid_x, 1,
         "ｸﾞﾘｯﾄﾞｻｲｽﾞ Xが無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。\r（-1000000 として判断しました）"},
        {&Form1::GridX, "2e6", &f.redraw_state.grid.grid_x, 1,
         "ｸﾞﾘｯﾄﾞｻｲｽﾞ Xが無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。"},
        {&Form1::GridY, "-", &f.redraw_state.grid.grid_y, 1,
         "ｸﾞﾘｯﾄﾞｻｲｽﾞ Yが無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。"},
        {&Form1::sui_ang_size, "45°", &p.proj.cone_ang, deg2rad(1),
         "円錐傾きが無効です。\r-89.9 以上 89.9 以下の値を指定してください。"},
        {&Form1::x_sl_ang, "45abc", &p.proj.x_rot, deg2rad(1),
         "X 角度が無効です。\r-90 以上 90 以下の値を指定してください。"},
    };
    p.mode.tmeth = 2;  // op_size takes a depth in extrude
    f.off_chk.set_enabled(true);
    f.off_chk.set_value(1);  // depth_b offsets the face
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed));
        forms::TextBox& field = f.*c.field;
        field.set_enabled(true);
        f.en_rad_sizep.set_enabled(true);
        field.set_text("50");
        ASSERT_DOUBLE_EQ(*c.value, 50 * c.scale);
        type_into(field, c.typed);
        EXPECT_EQ(field.text(), c.typed);
        const std::size_t before = s.messages().size();
        // Left by Tab, or by a click on a button: refused, the act dropped.
        if (n++ % 2 == 0)
            f.default_key(forms::kKeyTab);
        else
            f.en_rad_sizep.user_click();
        ASSERT_EQ(s.messages().size(), before + 1);
        EXPECT_EQ(s.messages().back(), c.message);
        EXPECT_TRUE(field.has_focus());
        EXPECT_TRUE(f.visible());
        EXPECT_TRUE(link.starts.empty());
        EXPECT_EQ(field.text(), c.typed);
        // The figure keeps the value it had, not one typed on the way.
        EXPECT_DOUBLE_EQ(*c.value, 50 * c.scale);

        // Mended, the field is left without a word and shows what is drawn.
        field.set_sel_start(0);
        field.set_sel_length(static_cast<int>(field.text().size()));
        field.type("12.5");
        f.default_key(forms::kKeyTab);
        EXPECT_EQ(s.messages().size(), before + 1);
        EXPECT_FALSE(field.has_focus());
        EXPECT_DOUBLE_EQ(*c.value, 12.5 * c.scale);
    }
}

// A text pasted into a field is judged at the 15 digits the settings file
// keeps by the while-typing check, the check on leaving, the drawing, the
// file and its reader alike: drawn at once and taken, or refused with the
// field's one message.
TEST_F(FieldsTest, ATextIsDrawnAtOnceAndTakenOrRefusedByOneRange) {
    struct Case {
        forms::TextBox Form1::*field;
        const char* pasted;
        double* value;
        double drawn;  // the value after the paste (50 before), in the value's units
        int line;      // of LUMAREX6.MNU
        const char* message;  // while typing and on leaving; none: taken
    };
    const std::string slope = "円錐傾きが無効です。\r-89.9 以上 89.9 以下の値を指定してください。";
    const Case cases[] = {
        {&Form1::op_size, "1000000000000000.1", &p.proj.op_depth, 1e15, 38, nullptr},
        {&Form1::sui_ang_size, "89.90000000000002", &p.proj.cone_ang, deg2rad(89.9), 37, nullptr},
        {&Form1::sui_ang_size, "89.95", &p.proj.cone_ang, deg2rad(50), 37, slope.c_str()},
        {&Form1::sui_ang_size, "-89.90000000000002", &p.proj.cone_ang, deg2rad(-89.9), 37, nullptr},
        {&Form1::x_sl_ang, "89.99999999999999", &p.proj.x_rot, deg2rad(90), 46, nullptr},
        {&Form1::en_rad_size, "999999.9999999999", &p.proj.cyl_rad, 50, 36,
         "円柱半径が無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。\r（1000000 として判断しました）"},
        {&Form1::sui_ang_size, "89.95000000000001", &p.proj.cone_ang, deg2rad(50), 37,
         "円錐傾きが無効です。\r-89.9 以上 89.9 以下の値を指定してください。\r（89.95 として判断しました）"},
    };
    p.mode.tmeth = 2;  // op_size takes an extrude height
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        forms::TextBox& field = f.*c.field;
        field.set_enabled(true);
        field.set_text("50");
        ASSERT_TRUE(field.set_focus());
        const std::size_t before = s.messages().size();
        field.user_edit(c.pasted, static_cast<int>(std::string(c.pasted).size()));
        EXPECT_DOUBLE_EQ(*c.value, c.drawn);
        f.default_key(forms::kKeyTab);
        if (c.message) {
            // The slope is also refused as it is typed.
            ASSERT_EQ(s.messages().size(), before + (c.field == &Form1::sui_ang_size ? 2 : 1));
            for (std::size_t k = before; k < s.messages().size(); ++k) EXPECT_EQ(s.messages()[k], c.message);
            EXPECT_TRUE(field.has_focus());
            EXPECT_DOUBLE_EQ(*c.value, c.drawn);
            field.set_text("50");
            continue;
        }
        EXPECT_EQ(s.messages().size(), before);
        EXPECT_FALSE(field.has_focus());
        EXPECT_DOUBLE_EQ(*c.value, c.drawn);
        // Stored as typed, and read back as the value drawn.
        ASSERT_TRUE(f.Wrt_MenuDefault());
        const auto lines = MenuLines::read(menu_defaults_path(p));
        ASSERT_TRUE(lines);
        EXPECT_EQ(lines->text(c.line), c.pasted);
        field.set_text("50");
        *c.value = -7;
        double left = 0, top = 0;
        f.read_menu_defaults_at_activation(*lines, left, top);
        EXPECT_DOUBLE_EQ(*c.value, c.drawn);
    }
}

// Ctrl+Z, Ctrl+Y and an Esc that ends a tool are acts like a click: with a
// field that refuses its text, one box, the focus stays in the field and the
// act does not happen.
TEST_F(FieldsTest, KeysThatActAreRefusedWhileAFieldRefusesItsText) {
    int undos = 0, redos = 0;
    f.undo_keys.undo_fiX = [&] { ++undos; };
    f.undo_keys.redo_fiX = [&] { ++redos; };
    // The keys' own way, not the menu entries' shortcuts.
    f.mnuUndo.set_enabled(false);
    f.mnuRndo.set_enabled(false);
    const std::string refusal = "X 角度が無効です。\r-90 以上 90 以下の値を指定してください。";
    struct Key {
        const char* what;
        int code, shift;
    };
    f.x_sl_ang.set_enabled(true);
    f.OptRotX.set_enabled(true);
    for (const Key& k : {Key{"Ctrl+Z", 'Z', forms::kCtrlMask}, Key{"Ctrl+Y", 'Y', forms::kCtrlMask},
                         Key{"Esc", forms::kKeyEscape, 0}}) {
        SCOPED_TRACE(k.what);
        f.OptRotX.set_value(true);
        ASSERT_EQ(p.mode.cmd_word, "rot_x");
        type_into(f.x_sl_ang, "5a");
        const std::size_t before = s.messages().size();
        const int acts = undos + redos;
        f.press_key(k.code, k.shift);
        ASSERT_EQ(s.messages().size(), before + 1);
        EXPECT_EQ(s.messages().back(), refusal);
        EXPECT_EQ(undos + redos, acts);
        EXPECT_EQ(p.mode.cmd_word, "rot_x");
        EXPECT_TRUE(f.OptRotX.value());
        EXPECT_TRUE(f.x_sl_ang.has_focus());
        EXPECT_EQ(f.x_sl_ang.text(), "5a");
        // Mended, the same key acts without a word.
        f.x_sl_ang.backspace();
        f.press_key(k.code, k.shift);
        EXPECT_EQ(s.messages().size(), before + 1);
    }
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(redos, 1);
    EXPECT_EQ(p.mode.cmd_word, "");
    // Esc with no tool on acts too: it sets the drawing mode afresh and
    // gives the canvas the keys.
    type_into(f.x_sl_ang, "5a");
    const std::size_t before = s.messages().size();
    f.press_key(forms::kKeyEscape, 0);
    ASSERT_EQ(s.messages().size(), before + 1);
    EXPECT_EQ(s.messages().back(), refusal);
    EXPECT_TRUE(f.x_sl_ang.has_focus());
    EXPECT_EQ(f.x_sl_ang.text(), "5a");
}

TEST_F(FieldsTest, EnterAppliesAFieldAndAPickOutsideItsRangeIsRefused) {
    f.en_rad_size.set_enabled(true);
    type_into(f.en_rad_size, "1e9");
    f.default_key(forms::kKeyReturn);
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_EQ(s.messages()[0], "円柱半径が無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。");
    EXPECT_DOUBLE_EQ(p.proj.cyl_rad, 50);
    f.en_rad_size.backspace();
    f.en_rad_size.type("3");
    f.default_key(forms::kKeyReturn);
    EXPECT_EQ(s.messages().size(), 1u);
    EXPECT_DOUBLE_EQ(p.proj.cyl_rad, 1e3);

    // A distance the CAD program answers is refused as a typed one.
    f.en_rad_sizep_Click();
    linktest::answer_distance(work(), 2e6);
    poll();
    EXPECT_TRUE(f.visible());
    EXPECT_EQ(f.en_rad_size.text(), "2000000");
    ASSERT_EQ(s.messages().size(), 2u);
    EXPECT_EQ(s.messages()[1], s.messages()[0]);
    EXPECT_TRUE(f.en_rad_size.has_focus());
    EXPECT_DOUBLE_EQ(p.proj.cyl_rad, 1e3);
}

TEST_F(FieldsTest, DepthOfExtrudeAndHollowOnly) {
    struct Case {
        int tmeth;
        const char* text;
        double expected;
        const char* message;
    };
    const Case cases[] = {
        {2, "0", 0, nullptr},
        {2, "-1", -7, "押出しコマンドでは、マイナス数値の入力は行えません"},
        {22, "-1", -7, "くり貫きコマンドでは、マイナス数値の入力は行えません"},
        {22, "5", 5, nullptr},
        {1, "-1", -7, nullptr},
        {3, "8", -7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tmeth) + " " + c.text);
        p.mode.tmeth = static_cast<std::int16_t>(c.tmeth);
        p.proj.op_depth = -7;
        const std::size_t before = s.messages().size();
        f.op_size.set_text(c.text);
        EXPECT_EQ(f.op_size.text(), c.text);  // a refused text stays
        EXPECT_DOUBLE_EQ(p.proj.op_depth, c.expected);
        EXPECT_EQ(s.messages().size(), before + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_EQ(s.messages().back(), c.message);
        }
        f.op_size.set_text("x");
    }
}

TEST_F(FieldsTest, LayerChangeInTrimStoresTheOldLayerFirst) {
    std::vector<std::string> calls;
    f.edit_tools.ebuf_store = [&] { calls.push_back("store " + std::to_string(p.fig.cur_layer)); };
    f.edit_tools.ebuf_load = [&] { calls.push_back("load " + std::to_string(p.fig.cur_layer)); };
    f.Combo1.set_list_index(2);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(p.fig.cur_layer, 2);

    p.fig.fix_dat[2].append({0, 0, 0, 5, 5, 0, 15});
    f.OptTrim.set_value(true);
    ASSERT_EQ(p.mode.cmd_word, "trim");
    calls.clear();
    f.Combo1.set_list_index(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"store 2", "load 1"}));
    EXPECT_EQ(p.fig.cur_layer, 1);
}

TEST_F(FieldsTest, DistancePicksHideTheWindowAndFillTheirFieldOnTheAnswer) {
    struct Case {
        void (Form1::*button)();
        forms::TextBox Form1::*field;
        int step;
        double* value;
    };
    const Case cases[] = {
        {&Form1::depth_bp_Click, &Form1::depth_b, 5, &p.proj.plane_depth},
        {&Form1::en_rad_sizep_Click, &Form1::en_rad_size, 6, &p.proj.cyl_rad},
        {&Form1::op_sizep_Click, &Form1::op_size, 9, &p.proj.op_depth},
    };
    p.mode.tmeth = 2;  // op_size takes a depth in extrude
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        (f.*c.button)();
        EXPECT_FALSE(f.visible());
        EXPECT_EQ(p.link.link_step, c.step);
        EXPECT_EQ(request(), "GET_DIST\r\n");
        EXPECT_TRUE(s.palette.Timer1.timer_enabled());

        poll();  // not answered yet
        EXPECT_FALSE(f.visible());
        linktest::answer_distance(work(), -12.5);
        poll();
        EXPECT_TRUE(f.visible());
        EXPECT_FALSE(s.palette.Timer1.timer_enabled());
        EXPECT_EQ((f.*c.field).text(), "12.5");
        EXPECT_DOUBLE_EQ(*c.value, 12.5);
    }
    // The answers went into the settings file.
    const auto settings = test::read_lines(fs::path(work()) / "LUMAREX6.MNU");
    ASSERT_GT(settings.size(), 34u);
    EXPECT_EQ(settings[34], "12.5");
}

TEST_F(FieldsTest, TwoPointSlopeIsTheSameInEitherOrder) {
    struct Case {
        const char* first;
        const char* second;
        const char* slope;
    };
    const Case cases[] = {
        {"0,0,0", "10,10,5", "45"},
        {"10,10,5", "0,0,0", "45"},
        {"-5,2,0", "5,-8,0", "-45"},
        {"5,-8,0", "-5,2,0", "-45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        f.sui_ang_sizep_Click();
        EXPECT_EQ(p.link.link_step, 7);
        EXPECT_EQ(request(), "GET_POINT\r\n");
        linktest::answer_point(work(), c.first);
        poll();
        // The second point is asked for at once; the window stays hidden.
        EXPECT_EQ(p.link.link_step, 8);
        EXPECT_EQ(request(), "GET_POINT\r\n");
        EXPECT_FALSE(f.visible());
        linktest::answer_point(work(), c.second);
        poll();
        EXPECT_TRUE(f.visible());
        EXPECT_EQ(f.sui_ang_size.text(), c.slope);
        EXPECT_NEAR(p.proj.cone_ang, deg2rad(std::stod(c.slope)), 1e-12);
    }
    // A vertical pair is 90ﾟ, outside the field's range: the message, and
    // the window shown again holds the slope in force, as stored.
    f.sui_ang_sizep_Click();
    linktest::answer_point(work(), "3,0,0");
    poll();
    linktest::answer_point(work(), "3,7,0");
    poll();
    EXPECT_EQ(s.messages().back(), "円錐傾きが無効です。\r-89.9 以上 89.9 以下の値を指定してください。");
    EXPECT_TRUE(f.visible());
    EXPECT_EQ(f.sui_ang_size.text(), "-45");
    EXPECT_NEAR(p.proj.cone_ang, deg2rad(-45), 1e-12);
    EXPECT_EQ(test::read_lines(menu_defaults_path(p)).at(36), "-45");
}

TEST_F(FieldsTest, AnErrorAnswerLeavesNoRequestForALateAnswer) {
    f.depth_b.set_text("3");
    f.depth_bp_Click();
    ASSERT_FALSE(f.visible());
    linktest::answer_error(work(), -2);
    poll();
    EXPECT_FALSE(s.palette.Timer1.timer_enabled());
    EXPECT_EQ(p.link.link_step, 0);
    // Said, and the window is back.
    ASSERT_FALSE(s.messages().empty());
    EXPECT_EQ(s.messages().back(),
              link_failed_message(p.link, kReqDist) + "\r\n" + link_answer_message(p.link.link_exe, "ERROR -2"));
    EXPECT_TRUE(f.visible());

    // A late answer, seen by a poll that runs again, completes nothing.
    linktest::answer_distance(work(), 40);
    s.palette.Timer1.set_enabled(true);
    poll();
    EXPECT_FALSE(s.palette.Timer1.timer_enabled());
    EXPECT_EQ(f.depth_b.text(), "3");
}

TEST_F(FieldsTest, APickThatCannotBeSentSaysSoAndShowsTheWindowAgain) {
    link.refuse = true;
    f.en_rad_sizep_Click();
    EXPECT_TRUE(f.visible());
    EXPECT_EQ(p.link.link_step, 0);
    EXPECT_FALSE(s.palette.Timer1.timer_enabled());
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_EQ(s.messages()[0], link_not_started_message("Quenby.exe"));
}

// Every way of ending, and a store while the user is still typing, keeps in
// the settings file the text in force, never one the field refuses.
TEST(FieldsEnd, WhatIsStoredIsTheTextInForceNeverARefusedOne) {
    enum class End { quit_button, drawing_window_close, palette_close, store_only };
    struct Case {
        const char* what;
        forms::TextBox Form1::*field;
        int line;  // of LUMAREX6.MNU
        const char* typed;
        bool taken;
        End end;
    };
    const Case cases[] = {
        {"終了, 1e400", &Form1::en_rad_size, 36, "1e400", false, End::quit_button},
        {"終了, 30", &Form1::en_rad_size, 36, "30", true, End::quit_button},
        {"drawing window ×", &Form1::sui_ang_size, 37, "45°", false, End::drawing_window_close},
        {"palette ×", &Form1::depth_b, 35, "5x", false, End::palette_close},
        {"alt+F4, a rotation", &Form1::x_sl_ang, 46, "45abc", false, End::drawing_window_close},
        {"store while typing", &Form1::en_rad_size, 36, "12345678", false, End::store_only},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        test::Started s{folder.dir};
        ASSERT_TRUE(test::started(s));
        Form1& f = s.form1;
        f.show_at_remembered();
        forms::TextBox& field = f.*c.field;
        field.set_enabled(true);
        const fs::path mnu = menu_defaults_path(*s.prog);
        ASSERT_TRUE(f.Wrt_MenuDefault());
        const std::string before = test::read_lines(mnu).at(static_cast<std::size_t>(c.line - 1));
        type_into(field, c.typed);
        switch (c.end) {
        case End::quit_button: s.palette.BtnEnd(0).user_click(); break;
        case End::drawing_window_close: EXPECT_TRUE(f.close_by_user()); break;
        case End::palette_close: EXPECT_TRUE(s.palette.close_by_user()); break;
        case End::store_only: ASSERT_TRUE(f.Wrt_MenuDefault()); break;
        }
        EXPECT_EQ(s.palette.loaded(), c.end == End::store_only);
        EXPECT_EQ(test::read_lines(mnu).at(static_cast<std::size_t>(c.line - 1)), c.taken ? c.typed : before);
        EXPECT_TRUE(s.messages().empty());
        if (c.end == End::store_only) {
            // The user's text stays in the field until he leaves it.
            EXPECT_EQ(field.text(), c.typed);
            f.default_key(forms::kKeyTab);
            EXPECT_EQ(s.messages().size(), 1u);
        }
    }
}

}  // namespace
}  // namespace lmx
