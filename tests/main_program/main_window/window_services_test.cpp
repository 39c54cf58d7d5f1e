// Window services: the wheel routing, the Illustrator window search, the
// split of a point answer and the full-table message.
#include <gtest/gtest.h>

#include "main_program/cad_exchange/link_params.h"
#include "main_program/main_window/window_services.h"
#include "platform/forms/form.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace fs = std::filesystem;
namespace {

// Every case, even the empty text, must return true. A missing part comes out 0 and a fourth part
// is dropped. Each part is read as its leading number, so " 7abc" gives 7, "1e2" gives 100 and
// ".5" gives 0.5.
TEST(SplitXyz, PartsByCommas) {
    struct Case {
        const char* text;
        double x, y, z;
    };
    const Case cases[] = {
        {"10.5,-3,0", 10.5, -3, 0}, {"1,2", 1, 2, 0},      {"1,2,3,4", 1, 2, 3},
        {",5", 0, 5, 0},            {"", 0, 0, 0},         {" 7abc,1e2,.5", 7, 100, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The outputs start at -1 so that a part `split_xyz` left unwritten would show, instead of
        // passing as a 0.
        double x = -1, y = -1, z = -1;
        EXPECT_TRUE(split_xyz(c.text, x, y, z));
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
        EXPECT_DOUBLE_EQ(z, c.z);
    }
}

// Each of the three targets gets its own up and down hook. A negative delta calls up and a
// positive one calls down. A target outside 0 to 2, such as 7, falls back to the hooks of target
// 0.
TEST(WheelRouting, TargetAndDirectionPickTheHook) {
    auto prog = std::make_unique<Program>();
    std::vector<std::string> calls;
    for (int t = 0; t < 3; ++t)
        prog->mode.wheel_hooks[static_cast<std::size_t>(t)] = {
            [&calls, t] { calls.push_back("up" + std::to_string(t)); },
            [&calls, t] { calls.push_back("down" + std::to_string(t)); }};
    // The routing reads `wheel_target` from the mode at each event, so it is set before every
    // turn.
    const auto turn = [&](int target, int delta) {
        prog->mode.wheel_target = static_cast<std::int16_t>(target);
        wheel_wnd_proc(prog->mode, forms::WheelEvent{delta, 0, 0, 0});
    };
    turn(0, -120);  // towards the user
    turn(0, 120);
    turn(1, -120);
    turn(2, 120);
    turn(7, -240);  // any other target is the drawing window
    EXPECT_EQ(calls, (std::vector<std::string>{"up0", "down0", "up1", "down2", "up0"}));
}

// The hook calls `wheel_wnd_proc` again from inside a step. That inner turn is dropped, so `steps`
// stays 1, and `wheel_busy` is back to 0 once the outer call returns.
TEST(WheelRouting, ATurnDuringAStepIsPassedOver) {
    auto prog = std::make_unique<Program>();
    int steps = 0;
    prog->mode.wheel_hooks[0].down = [&] {
        ++steps;
        wheel_wnd_proc(prog->mode, forms::WheelEvent{120, 0, 0, 0});
    };
    wheel_wnd_proc(prog->mode, forms::WheelEvent{120, 0, 0, 0});
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(prog->mode.wheel_busy, 0);
}

// Neither window is found: one title is lower case and the other has the words later in it. The
// search result is 0 and both handles in `ExchangeState` stay 0.
TEST(IllustratorSearch, TitleMustBeginWithTheWords) {
    winbus::MemoryWindowSystem ws;
    ExchangeState x;
    ws.create_window(10, "adobe illustrator lower case");
    ws.create_window(11, "My Adobe Illustrator");
    EXPECT_EQ(find_ill_wnd(ws, x).hwnd, 0u);
    EXPECT_EQ(x.ill_hwnd, 0);
    EXPECT_EQ(x.ill_child, 0);

    const winbus::Handle first = ws.create_window(12, "Adobe Illustrator CS2 - a.ai");
    const winbus::Handle doc = ws.create_window(12, "doc", first);
    const winbus::Handle last = ws.create_window(13, "Adobe Illustrator 10");
    const winbus::Handle untitled = ws.create_window(13, "", last);
    (void)untitled;
    // "doc" is a child of the first window, and the last top window has only an untitled child, so
    // the child found is `doc`.
    IllWindows found = find_ill_wnd(ws, x);
    EXPECT_EQ(found.hwnd, last);  // the last one enumerated wins
    EXPECT_EQ(found.child, doc);  // the last titled child of any of them: the last one has none
    EXPECT_NE(x.ill_hwnd, 0);
    EXPECT_NE(x.ill_child, 0);

    // A titled window is now made under the untitled child of the last top window. The search
    // finds it there and takes it in place of `doc`.
    const winbus::Handle named = ws.create_window(13, "Untitled-1 @ 100%", untitled);
    found = find_ill_wnd(ws, x);
    EXPECT_EQ(found.child, named);
    EXPECT_NE(x.ill_child, 0);
}

TEST(TableLimit, FixedFigureMessage) {
    auto prog = std::make_unique<Program>();
    // The message for the third fixed-figure table carries the limit it was given, 10000.
    EXPECT_EQ(table_limit_message(prog->fig.fix_dat[2], 10000),
              "確定図形が最大値 10000 を超えました\r幾つかの図形は無視されました。");
}

}  // namespace
}  // namespace lmx
