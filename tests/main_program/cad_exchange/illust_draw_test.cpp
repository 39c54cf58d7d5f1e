// The Illustrator hand-off: the window search, the module row of
// LMX_Ill.INI, the module names, the messages, and a stub module started
// for an "Adobe Illustrator" window served on the bus, by this process or by
// the stand-in program.
#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "main_program/cad_exchange/draw_dlg.h"
#include "main_program/cad_exchange/illust_draw.h"
#include "main_program/program.h"
#include "platform/clock.h"
#include "platform/forms/application.h"
#include "platform/items.h"
#include "platform/text.h"
#include "platform/winbus.h"
#include "tests/support/child_process.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgIcon;
using winbus::Handle;

TEST(IllustWindowSearch, TakesTheLastIllustratorAndItsLastTitledChild) {
    winbus::MemoryWindowSystem ws;
    // A window counts only when its title starts with "Adobe Illustrator"; this one puts the name
    // later in its title.
    ws.create_window(1, "Illustrator を使う");  // title does not begin with the name
    const Handle first = ws.create_window(2, "Adobe Illustrator CS2");
    const Handle frame = ws.create_window(2, "", first);
    const Handle doc = ws.create_window(2, "図面1.ai @ 100% (RGB/プレビュー)", frame);
    ws.create_window(2, "", first);
    // The child found is the last titled window under any match: here doc, a grandchild, and not
    // the later untitled child.
    IllWindows found = find_ill_wnd(ws);
    EXPECT_EQ(found.ill_hwnd, first);
    EXPECT_EQ(found.ill_child, doc);

    const Handle second = ws.create_window(3, "Adobe Illustrator 10");
    // The new last match has no children, so the child found under the first match stays.
    found = find_ill_wnd(ws);
    EXPECT_EQ(found.ill_hwnd, second);
    EXPECT_EQ(found.ill_child, doc);  // children of every match count

    winbus::MemoryWindowSystem none;
    none.create_window(1, "adobe illustrator");  // the prefix is compared exactly
    found = find_ill_wnd(none);
    // With no match, both handles are 0.
    EXPECT_EQ(found.ill_hwnd, 0u);
    EXPECT_EQ(found.ill_child, 0u);
}

TEST(IllustModules, RowAtLineTwoAndExactModuleNames) {
    IllustList list;
    // There is one row, stored at index 1. position picks the row: values past the end take the
    // last row, and 0 or less choose none.
    list.illust_cnt = 1;
    list.illust_names[1] = "CS2";
    list.illust_exes[1] = "fennick10.Exe";
    list.position = 2;  // beyond the rows: the last row
    EXPECT_EQ(chosen_illust_module(list).illust_exe, "fennick10.Exe");
    list.position = 0;
    EXPECT_EQ(chosen_illust_module(list).illust_exe, "");
    list.position = -1;
    EXPECT_EQ(chosen_illust_module(list).illust_exe, "");

    // Only the exact form fennickN.Exe maps, to FennickN.exe; any other spelling, or an empty
    // name, gives an empty result.
    EXPECT_EQ(illust_module_program("fennick0.Exe"), "Fennick0.exe");
    EXPECT_EQ(illust_module_program("fennick10.Exe"), "Fennick10.exe");
    EXPECT_EQ(illust_module_program("fennick11.Exe"), "Fennick11.exe");
    EXPECT_EQ(illust_module_program("Fennick0.exe"), "");
    EXPECT_EQ(illust_module_program(""), "");
}

class IllustDrawTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("lmx_illust_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "app");
        fs::create_directories(dir / "work");
        prog->link.app_dir = (dir / "app").string() + "/";
        prog->link.work_dir = (dir / "work").string() + "/";
        // Any prompt that was not scripted fails the test.
        app.script().on_unexpected = [](const std::string& what) { ADD_FAILURE() << what; };
    }
    void TearDown() override { fs::remove_all(dir); }

    void write_ini(int position, std::initializer_list<std::pair<const char*, const char*>> rows,
                   const char* name = "LMX_Ill.INI") {
        // The module list goes into the program folder: the position written twice, then one
        // name/exe pair per row.
        items::ItemWriter w;
        w.write_items({position});
        w.write_items({position});
        for (const auto& [n, exe] : rows) w.write_items({n, exe});
        ASSERT_TRUE(w.save(dir / "app" / name));
    }
    // An executable module in the work folder; it writes its folder and its
    // argument count into `started`.
    void make_module(const std::string& file) {
        const fs::path p = dir / "work" / file;
        // The line is written to a temporary name and then renamed, so started appears with its
        // line already in it.
        std::ofstream(p) << "#!/bin/sh\necho \"$(pwd) $#\" > started.tmp && mv started.tmp started\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    // Illustrator with an open document in the memory window system.
    void illustrator(bool document) {
        // This is process 7's main window; the document is its titled child.
        const Handle main = ws->create_window(7, "Adobe Illustrator CS2");
        if (document) ws->create_window(7, "無題-1 @ 66.67% (CMYK/プレビュー)", main);
    }
    IllustResult run() {
        // The launcher records the program, checks that it gets no arguments and runs in the work
        // folder (with a trailing separator), and reports success.
        return illust_draw(prog->link, app.prompter(), *ws,
                           [this](const fs::path& exe, const std::vector<std::string>& args,
                                  const fs::path& working_dir, std::string*) {
                               started.push_back(exe);
                               EXPECT_TRUE(args.empty());
                               EXPECT_EQ(working_dir, dir / "work" / "");
                               return true;
                           });
    }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::Application app{"LUMAREX6"};
    std::unique_ptr<winbus::MemoryWindowSystem> ws = std::make_unique<winbus::MemoryWindowSystem>();
    std::vector<fs::path> started;
    fs::path dir;
};

TEST_F(IllustDrawTest, StartsTheChosenModuleFromTheWorkFolder) {
    write_ini(2, {{"Illustrator 10", "fennick10.Exe"}});  // line 2 beyond the rows
    make_module("Fennick10.exe");
    illustrator(true);
    EXPECT_EQ(run(), IllustResult::started);
    ASSERT_EQ(started.size(), 1u);
    // The module is started from the work folder under its mapped name, and no prompt appears.
    EXPECT_EQ(started[0], dir / "work" / "Fennick10.exe");
    EXPECT_TRUE(app.script().log().empty());
}

TEST_F(IllustDrawTest, EachFailureIsTold) {
    struct Case {
        const char* what;
        bool ini, illust, document, module;
        const char* exe;
        IllustResult result;
        std::string text;
        std::string_view title;
    };
    // The cases are: no window, a window without a document, no module list, an exe in a spelling
    // the mapping rejects, and a module file absent from the work folder.
    const Case cases[] = {
        {"no Illustrator", true, false, false, true, "fennick0.Exe", IllustResult::no_illustrator,
         std::string(kMsgNoIllustrator), kTitleIllustSearch},
        {"no document", true, true, false, true, "fennick0.Exe", IllustResult::no_document,
         std::string(kMsgNoDocument), kTitleIllustSearch},
        {"no LMX_Ill.INI", false, true, true, true, "", IllustResult::no_module, std::string(kMsgNoIllustModule),
         kTitleIllustModule},
        {"other letter case", true, true, true, true, "Fennick0.exe", IllustResult::no_module,
         std::string(kMsgNoIllustModule), kTitleIllustModule},
        // The program the module row names, where it was looked for.
        {"module missing", true, true, true, false, "fennick0.Exe", IllustResult::failed,
         std::string(kMsgIllustFailed) + "\r\n" + (dir / "work" / "Fennick0.exe").string() + "\r\n見つかりません。",
         kTitleIllustModule},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new window system and removes the list and the module left by
        // the case before.
        fs::remove(dir / "app" / "LMX_Ill.INI");
        fs::remove(dir / "work" / "Fennick0.exe");
        ws = std::make_unique<winbus::MemoryWindowSystem>();
        if (c.ini) write_ini(1, {{"CS", c.exe}});
        if (c.module) make_module("Fennick0.exe");
        if (c.illust) illustrator(c.document);
        app.script().expect(c.text);
        EXPECT_EQ(run(), c.result);
        ASSERT_NE(app.script().last_message(), nullptr);
        EXPECT_EQ(app.script().last_message()->title, c.title);
        // Every failure uses the exclamation icon, titled by either the search step or the module
        // step.
        EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Exclamation);
    }
    // The launcher is never called, not even in the case where only the module file is missing.
    EXPECT_TRUE(started.empty());
}

TEST_F(IllustDrawTest, UnreadableModuleListFailsWithTheReason) {
    // The file name is in lower case, yet it is the one that is read, as the message naming it
    // shows.
    std::ofstream(dir / "app" / "lmx_ill.ini") << "1\r\n1\r\n\"\x82\"\r\n";  // not CP932
    illustrator(true);
    // The read fault follows the fixed failure text and a CRLF.
    app.script().expect(std::string(kMsgIllustFailed) + "\r\n" +
                        text::unreadable_file_message(dir / "app" / "lmx_ill.ini", text::ReadFault::not_cp932));
    EXPECT_EQ(run(), IllustResult::failed);
    EXPECT_TRUE(started.empty());
}

// The modules are those installed in the program folder, the choice the
// user's: a copy written before a module was installed hides none of them.
TEST_F(IllustDrawTest, TheUsersChoiceIsARowOfTheInstalledList) {
    // The program folder lists two modules with position 0; the user's copy in the work folder has
    // position 2 and no rows, so the second installed row is taken.
    write_ini(0, {{"Illustrator 10", "fennick10.Exe"}, {"Illustrator CS", "fennick11.Exe"}});
    ASSERT_TRUE(text::write_text_file(dir / "work" / "LMX_Ill.ini", "2\n2\n"));
    make_module("Fennick11.exe");
    illustrator(true);
    EXPECT_EQ(run(), IllustResult::started);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], dir / "work" / "Fennick11.exe");
}

// The dialog's "Illustrator" with its default hand-off: the window is served
// on the bus by this process, the stub module really runs.
TEST_F(IllustDrawTest, OutputDialogHandsOverThroughTheBus) {
    const fs::path bus = dir / "bus";
    // LMX_WINBUS names the bus folder; it is set before the dialog runs so that the default
    // hand-off finds the host's windows there.
    ASSERT_EQ(::setenv("LMX_WINBUS", bus.c_str(), 1), 0);
    {
        // This process serves the Illustrator window and its document on the bus until the block
        // ends.
        winbus::BusHost host(bus);
        ASSERT_TRUE(host.ok()) << host.error();
        const Handle main = host.add_window("Adobe Illustrator CS2");
        host.add_window("無題-1 @ 66.67% (CMYK/プレビュー)", main);

        write_ini(1, {{"Illustrator CS", "fennick11.Exe"}});
        make_module("fennick11");
        // One fixed figure on layer 0 with x2 = 10, and the unoutput mark set.
        prog->fig.fix_cnt[0] = 1;
        prog->fig.fix_dat[0](0, 3) = 10;
        prog->settings.pline_all = 1;
        prog->xchg.fix_unout = -1;

        // Drawing-window stub: every layer counts as shown, and unloading and showing do nothing.
        struct : DrawDlgWindow {
            bool dlayer(int) const override { return true; }
            void unload_drawing_window() override {}
            void show_drawing_window() override {}
        } win;
        ManualClock clock;
        ScopedClock scoped(clock);
        draw_dlg dlg(app, *prog, win);
        dlg.load();
        // Command2 starts the Illustrator hand-off; success clears the unoutput mark without any
        // prompt.
        dlg.Command2.click();
        EXPECT_EQ(prog->xchg.fix_unout, 0);
        EXPECT_TRUE(app.script().log().empty());
    }
    ::unsetenv("LMX_WINBUS");

    const fs::path marker = dir / "work" / "started";
    std::string said;
    // The module writes its line at once; wait until the whole line is there.
    // Its bytes are the folder's name as the system gives it (UTF-8).
    ASSERT_TRUE(test_support::eventually(
        [&] { return text::read_bytes(marker, said) && !said.empty() && said.back() == '\n'; }, 120000))
        << "the module did not run";
    // The module ran in the work folder with no arguments.
    EXPECT_EQ(said, (dir / "work").string() + " 0\n");
    std::string dxf;
    // The drawing the dialog wrote for the module is in the work folder, and with pline_all set no
    // " 40" line appears in it.
    ASSERT_TRUE(text::read_text_file(dir / "work" / "rudwick_temp.dxf", dxf));
    EXPECT_EQ(dxf.find(" 40\r\n"), std::string::npos);
}

// The stand-in program's windows, found through the bus.
TEST_F(IllustDrawTest, StandInProgramIsFoundOnTheBus) {
    const fs::path program = fs::path(LMX_BIN_DIR) / "illust_standin";
    if (!fs::exists(program)) GTEST_SKIP() << "illust_standin is not built";
    const fs::path bus = dir / "bus";
    ASSERT_EQ(::setenv("LMX_WINBUS", bus.c_str(), 1), 0);
    write_ini(1, {{"Illustrator 10", "fennick0.Exe"}});
    make_module("Fennick0.exe");

    for (const bool document : {true, false}) {
        SCOPED_TRACE(document ? "with a document" : "without a document");
        std::vector<std::string> args;
        if (!document) args.push_back("--no-document");
        const fs::path out = dir / (document ? "standin_doc.log" : "standin_nodoc.log");
        test_support::ChildProcess standin(program, args, dir, {"LMX_WINBUS=" + bus.string()}, out);
        // "ready" comes once every window of the stand-in is registered.
        ASSERT_TRUE(test_support::eventually(
            [&] {
                std::string log;
                return text::read_bytes(out, log) && log.find("ready") != std::string::npos;
            },
            120000));

        // The search goes through a bus client, not through the memory window system.
        winbus::BusClient client(bus);
        if (!document) app.script().expect(std::string(kMsgNoDocument));
        const IllustResult got = illust_draw(prog->link, app.prompter(), client,
                                             [this](const fs::path& exe, const std::vector<std::string>&,
                                                    const fs::path&, std::string*) {
                                                 started.push_back(exe);
                                                 return true;
                                             });
        EXPECT_EQ(got, document ? IllustResult::started : IllustResult::no_document);
    }
    ::unsetenv("LMX_WINBUS");
    // Only the run with a document reaches the launcher.
    EXPECT_EQ(started.size(), 1u);
}

}  // namespace
}  // namespace lmx
