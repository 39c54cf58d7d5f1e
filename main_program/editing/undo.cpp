/*
 * Keeps undo and redo snapshots of the four fixed layers as numbered files; undo_cnt and redo_cnt
 * are the numbers of the newest file of each kind. make_undo writes the next 'U' file before a
 * change. exchange_step reads the newest file of one kind and writes the current figures as the
 * next file of the other kind. Only then does it apply the snapshot and move both counters. Files
 * are reused, not deleted: after a step back from U3, the next undo snapshot writes U3 again.
 */
#include "main_program/editing/undo.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "main_program/editing/erase.h"
#include "platform/items.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUndoHeader = "LUMAREX6 UNDO情報データファイル";
constexpr const char* kRedoHeader = "LUMAREX6 REDO情報データファイル";

// Bytes go through unsigned char so tolower gets a valid argument for bytes above 127.
bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// A file of the kind that clear_undo deletes: prefix & "*.lx$", in any case.
bool is_snapshot_name(std::string_view name, std::string_view prefix) {
    // The size check comes first so both substr calls stay in range. Anything may stand between
    // prefix and extension: prefix tmp_ matches both TMP_R12.LX$ and tmp_x.lx$.
    constexpr std::string_view ext = ".lx$";
    return name.size() >= prefix.size() + ext.size() &&
           equal_nocase(name.substr(0, prefix.size()), prefix) &&
           equal_nocase(name.substr(name.size() - ext.size()), ext);
}

// Snapshot `top` (one past the bound) was just written: the oldest of its
// kind goes and the others move down one number.
void drop_oldest(Editing prog, char letter, int top) {
    std::error_code ec;
    // Errors are ignored. Ascending order moves each file onto the number just freed: 1 is
    // removed, 2 becomes 1, and so on up to top.
    fs::remove(snapshot_path(prog.link, letter, 1), ec);
    for (int k = 2; k <= top; ++k)
        fs::rename(snapshot_path(prog.link, letter, k), snapshot_path(prog.link, letter, k - 1), ec);
}

// Writes the next snapshot of `letter` after `count`; the new count, or 0
// when the file could not be written.
int push_snapshot(Editing prog, char letter, int count) {
    // A negative count counts as 0. The file is written before any old one is dropped, so a failed
    // write loses nothing. Example: count 32767 writes file 32768, drops file 1, renames the rest
    // down and returns 32767.
    int n = std::max(count, 0) + 1;
    if (!write_snapshot(snapshot_path(prog.link, letter, n), prog.fig, letter)) return 0;
    if (n > kUndoMax) {
        drop_oldest(prog, letter, n);
        n = kUndoMax;
    }
    return n;
}

// Counts and columns 1..6 of the snapshot into the layers; column 0 and the
// rows at and above each count keep what they held.
void apply_snapshot(FigureTables& fig, const FixSnapshot& s) {
    for (int layer = 0; layer < kLayers; ++layer) {
        const auto& rows = s.layers[static_cast<std::size_t>(layer)];
        FigTable& t = fig.fix_dat[static_cast<std::size_t>(layer)];
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (int c = 1; c <= 6; ++c) t(static_cast<int>(i), c) = rows[i][static_cast<std::size_t>(c - 1)];
        fig.fix_cnt[static_cast<std::size_t>(layer)] = static_cast<std::int16_t>(rows.size());
    }
}

// One step of undo (back = true) or redo.
void exchange_step(const RedrawOf<Editing>& r, EditWindow& w, bool back) {
    Editing p = r.p;
    // The references select the counter read from and the counter written to, so one body serves
    // both undo and redo.
    std::int16_t& from = back ? p.edit.undo_cnt : p.edit.redo_cnt;
    std::int16_t& to = back ? p.edit.redo_cnt : p.edit.undo_cnt;
    const char from_letter = back ? 'U' : 'R';
    const char to_letter = back ? 'R' : 'U';
    if (from > 0) {
        // The snapshot is read whole before anything changes.
        const fs::path src = snapshot_path(p.link, from_letter, from);
        text::ReadFault fault = text::ReadFault::none;
        const std::optional<FixSnapshot> snap = read_snapshot(src, &fault);
        if (!snap) {
            const std::string why = fault == text::ReadFault::none ? "" : "\r\n" + text::read_fault_text(fault);
            w.prompter().msg_box((back ? "元に戻す情報ファイルを読み込めませんでした：" : "やり直し情報ファイルを読み込めませんでした：") +
                                     src.string() + why,
                                 forms::MsgButtons::Ok, forms::MsgIcon::Critical);
            undo_btn_state(p.edit, w);
            return;
        }
        // The current figures are saved before anything is applied, so a failed write leaves
        // figures and counters unchanged.
        const int n = push_snapshot(p, to_letter, to);
        if (n == 0) {
            w.prompter().msg_box((back ? "やり直し情報ファイルを保存できませんでした：" : "元に戻す情報ファイルを保存できませんでした：") +
                                     snapshot_path(p.link, to_letter, std::max<int>(to, 0) + 1).string(),
                                 forms::MsgButtons::Ok, forms::MsgIcon::Critical);
            undo_btn_state(p.edit, w);
            return;
        }
        apply_snapshot(p.fig, *snap);
        to = static_cast<std::int16_t>(n);
        // The file just read stays on disk; the next push of its kind writes the same number over
        // it.
        --from;
        const std::string& word = p.mode.cmd_word;
        if (word == "trim" || word == "erase") edit_detail::guarded([&] { ebuf_load(r); });
        edit_detail::guarded([&] {
            clear_canvas(r);
            draw_screen(r);
        });
    }
    undo_btn_state(p.edit, w);
}

}  // namespace

fs::path snapshot_path(const LinkState& link, char letter, int n) {
    // This is plain string concatenation: work_dir needs its own trailing separator, and an empty
    // one gives a name in the current folder. Letter 'U', n 3 gives work_dir + tmp_prefix +
    // "U3.lx$".
    return fs::path(link.work_dir + link.tmp_prefix + letter + std::to_string(n) + ".lx$");
}

bool write_snapshot(const fs::path& path, const FigureTables& fig, char letter) {
    items::ItemWriter w;
    w.print_text(letter == 'R' ? kRedoHeader : kUndoHeader);
    for (int layer = 0; layer < kLayers; ++layer) {
        const FigTable& t = fig.fix_dat[static_cast<std::size_t>(layer)];
        // The clamp keeps the count written equal to the rows written.
        const int n = std::clamp<int>(fig.fix_cnt[static_cast<std::size_t>(layer)], 0, t.rows());
        w.print_int(n);
        for (int i = 0; i < n; ++i)
            for (int c = 1; c <= 6; ++c) w.print_num(t(i, c));
    }
    return w.save(path);
}

std::optional<FixSnapshot> read_snapshot(const fs::path& path, text::ReadFault* fault) {
    std::optional<items::ItemReader> in = items::ItemReader::open(path, nullptr, fault, kSnapshotFileMax);
    if (!in || !in->next_item()) return std::nullopt;  // the header, not checked
    FixSnapshot s;
    for (auto& rows : s.layers) {
        const std::optional<std::int16_t> count = in->next_int16();
        // A bad count, a missing number or a short file rejects the whole file.
        if (!count || *count < 0 || *count > kFixMaxLines) return std::nullopt;
        rows.resize(static_cast<std::size_t>(*count));
        for (auto& row : rows)
            for (double& v : row) {
                const std::optional<double> x = in->next_number();
                if (!x) return std::nullopt;
                v = *x;
            }
    }
    return s;
}

bool make_undo(Editing prog) {
    const int n = push_snapshot(prog, 'U', prog.edit.undo_cnt);
    if (n == 0) return false;
    prog.edit.undo_cnt = static_cast<std::int16_t>(n);
    return true;
}

bool make_undo(Editing prog, forms::Prompter& ui) {
    if (make_undo(prog)) return true;
    // undo_cnt is unchanged after the failure, so undo_cnt + 1 names the file that could not be
    // written.
    ui.msg_box("元に戻す情報ファイルを保存できませんでした：" +
                   snapshot_path(prog.link, 'U', std::max<int>(prog.edit.undo_cnt, 0) + 1).string(),
               forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    return false;
}

bool make_undo(Editing prog, EditWindow& w) {
    const bool ok = make_undo(prog, w.prompter());
    undo_btn_state(prog.edit, w);
    return ok;
}

void undo_fiX(const RedrawOf<Editing>& r, EditWindow& w) { exchange_step(r, w, true); }

void redo_fiX(const RedrawOf<Editing>& r, EditWindow& w) { exchange_step(r, w, false); }

void clear_undo(Editing prog) {
    prog.edit.undo_cnt = 0;
    prog.edit.redo_cnt = 0;
    // An empty work_dir searches the current folder, where snapshot_path's relative names land.
    const fs::path dir = prog.link.work_dir.empty() ? fs::path(".") : fs::path(prog.link.work_dir);
    const std::string& prefix = prog.link.tmp_prefix;
    std::vector<fs::path> found;
    std::error_code ec;
    // A directory error ends the listing silently. The files are collected first and removed
    // afterwards, so the directory does not change while it is being iterated.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (is_snapshot_name(it->path().filename().string(), prefix)) found.push_back(it->path());
    for (const fs::path& f : found) {
        std::error_code ignored;
        fs::remove(f, ignored);
    }
}

void clear_undo(Editing prog, EditWindow& w) {
    clear_undo(prog);
    edit_detail::guarded([&] { undo_btn_state(prog.edit, w); });
}

void undo_btn_state(const EditState& edit, EditWindow& w) {
    w.set_undo_buttons(edit.undo_cnt != 0, edit.redo_cnt != 0);
}

}  // namespace lmx
