#include "main_program/editing/undo.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/items.h"

namespace lmx {
namespace {

std::filesystem::path snapshot_path(const Program& prog, char letter, int n) {
    return std::filesystem::path(prog.link.work_dir + prog.link.tmp_prefix + letter +
                                 std::to_string(n) + ".lx$");
}

}  // namespace

void make_undo(Program& prog) {
    ++prog.edit.undo_cnt;
    items::ItemWriter w;
    w.print_text("LUMAREX6 UNDO情報データファイル");
    for (int layer = 0; layer < kLayers; ++layer) {
        const FigTable& t = prog.fig.fix_dat[layer];
        const int n = prog.fig.fix_cnt[layer];
        w.print_int(n);
        for (int i = 0; i < n; ++i)
            for (int col = 1; col <= 6; ++col) w.print_num(t(i, col));
    }
    w.save(snapshot_path(prog, 'U', prog.edit.undo_cnt));
}

void clear_undo(Program& prog) {
    prog.edit.undo_cnt = 0;
    prog.edit.redo_cnt = 0;
    namespace fs = std::filesystem;
    const fs::path dir = prog.link.work_dir.empty() ? fs::path(".") : fs::path(prog.link.work_dir);
    const std::string& prefix = prog.link.tmp_prefix;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".lx$") == 0) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace lmx
