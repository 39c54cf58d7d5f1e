// A program, a recording canvas, a scripted prompter and a drawing window
// stand-in for the editing tools, with a work folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main_program/editing/edit_window.h"
#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "platform/forms/canvas.h"
#include "platform/forms/prompter.h"

namespace lmx::test {

namespace fs = std::filesystem;

using Line = std::array<double, 4>;

// Stands in for the drawing window and stores each callback's effect in a field, so tests can
// check what the tools called; its prompter is the fixture's scripted one.
struct TestEditWindow : EditWindow {
    TestEditWindow(forms::ScriptedPrompter& s, PlainRedrawWindow& rw) : script(s), rw(rw) {}
    forms::Prompter& prompter() override { return script; }
    void tick_dlayer(int layer) override {
        // Turns the layer on in the redraw window as well as logging it; the layer must be a valid
        // index into rw.layers, because no range check is made.
        rw.layers[static_cast<std::size_t>(layer)] = true;
        ticked.push_back(layer);
    }
    void set_undo_buttons(bool u, bool r) override {
        undo_on = u;
        redo_on = r;
    }
    void clear_hintbox() override { ++hint_clears; }
    void busy_cursor(bool on) override { cursor.push_back(on); }

    forms::ScriptedPrompter& script;
    PlainRedrawWindow& rw;
    std::vector<int> ticked;
    bool undo_on = false;
    bool redo_on = false;
    int hint_clears = 0;
    std::vector<bool> cursor;
};

class EditTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so each test, even across
        // parallel test processes, gets its own work folder.
        dir = fs::temp_directory_path() / ("lmx_edit_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left from an earlier run under the same name before the folder is made
        // again.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The trailing slash is needed because file names are appended straight to work_dir, as
        // the snapshot path expected in fix_tools_test shows.
        prog->link.work_dir = dir.string() + "/";
        // A table limit reaches the test as a Critical message in the script, e.g. fix_dat[2] full
        // at 10000 gives "limit fix_dat[2] 10000".
        prog->set_limit_reporter([this](const FigTable& t, int limit) {
            script.msg_box("limit " + t.name() + " " + std::to_string(limit), forms::MsgButtons::Ok,
                           forms::MsgIcon::Critical);
        });
        canvas.resize(785, 537);
        canvas.scale(-50, 50, 50, -50);
        prog->view.view_half = 50;
        rw.work_plane_off = true;
    }
    void TearDown() override { fs::remove_all(dir); }

    Program& p() { return *prog; }
    // Appends lines to a layer (colour 15, kind 0).
    void fixed(int layer, std::initializer_list<Line> lines) {
        // ASSERT_TRUE in a void helper ends only this helper when an append fails; the calling
        // test goes on.
        for (const Line& l : lines) ASSERT_TRUE(prog->fig.fix_dat[layer].append({0, l[0], l[1], l[2], l[3], 0, 15}));
    }
    std::vector<Line> layer_lines(int layer) const {
        std::vector<Line> out;
        const FigTable& t = prog->fig.fix_dat[layer];
        // Only rows below fix_cnt are read, so rows left in the table beyond the count are not
        // seen.
        for (int i = 0; i < prog->fig.fix_cnt[layer]; ++i) out.push_back({t(i, 1), t(i, 2), t(i, 3), t(i, 4)});
        return out;
    }
    // Display-list rows, also as the projected lines that every canvas
    // redraw lists again.
    void preview(std::initializer_list<Line> lines) {
        FigureTables& f = prog->fig;
        f.tmp_dat.clear();
        int n = 0;
        for (const Line& l : lines) {
            ASSERT_TRUE(f.tmp_dat.append_line(l[0], l[1], l[2], l[3]));
            // Row n of pti gets the same four coordinates, in columns 1 to 4, as row n of tmp_dat.
            for (int c = 1; c <= 4; ++c) f.pti(n, c) = l[static_cast<std::size_t>(c - 1)];
            ++n;
        }
        f.wk_cnt = static_cast<std::int16_t>(n);
    }
    std::vector<Line> buffer_lines() const {
        std::vector<Line> out;
        for (int i = 0; i < prog->edit.ebuf_cnt; ++i)
            out.push_back({prog->edit.ebuf(i, 1), prog->edit.ebuf(i, 2), prog->edit.ebuf(i, 3), prog->edit.ebuf(i, 4)});
        return out;
    }
    // Lines with their ends in order and rounded, sorted: compares figures
    // whatever their row order and direction.
    static std::vector<Line> normal(std::vector<Line> ls) {
        for (Line& l : ls) {
            // Rounding to 1e-6 hides floating-point noise; adding 0.0 turns -0.0 into 0.0, so both
            // compare and sort the same.
            for (double& v : l) v = std::round(v * 1e6) / 1e6 + 0.0;
            // Puts the smaller end, by x then y, first: {10, 0, 0, 0} becomes {0, 0, 10, 0}.
            if (std::make_pair(l[2], l[3]) < std::make_pair(l[0], l[1])) l = {l[2], l[3], l[0], l[1]};
        }
        std::sort(ls.begin(), ls.end());
        return ls;
    }
    std::vector<std::string> messages() const { return script.messages(); }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::RecordingCanvas canvas;
    PlainRedrawWindow rw;
    forms::ScriptedPrompter script;
    // Members are built in declaration order: win needs script and rw, and r needs *prog, canvas
    // and rw, so these must be declared above them.
    TestEditWindow win{script, rw};
    RedrawOf<Editing> r{*prog, canvas, rw};
    fs::path dir;
};

}  // namespace lmx::test
