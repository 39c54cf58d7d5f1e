/*
 * Reads the DXF exchange file into the figure tables and writes the edit buffer back out as DXF.
 * read_temp_dxf parses the file through KeptSink into a TempDxfReading, reading it a second time
 * with centre lines when the asking mode gets a Yes. take_temp_dxf then copies that reading into
 * fig_line and cir_tbl, caps and sets the counts, snaps end points and copies rows to fig_save;
 * dxfin runs the two in that order and reports failures. dxfin_sect writes the file's rows
 * straight into rot_sect through SectionSink. write_out checks ebuf, stores chain codes in its
 * column 0 and writes an R12 text file for make_dxf and make_pline_dxf.
 */
#include "main_program/cad_exchange/dxf_exchange.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "main_program/cad_exchange/drawing_file.h"
#include "main_program/cad_exchange/dxf_writer.h"
#include "main_program/cad_exchange/exchange.h"
#include "platform/forms/prompter.h"
#include "platform/proc.h"
#include "platform/text.h"

namespace lmx {

namespace {

// sel_cnt is capped to this after a reading, and the limit message quotes it.
constexpr int kSelMax = 10000;       // source lines kept after a reading
// rot_sect_cnt is therefore held to at most kSectLastRow + 1 = 1001 rows.
constexpr long kSectLastRow = 1000;  // rot_sect rows 0..1000
// With more ebuf rows than this, write_out writes no file.
constexpr int kOutRows = kFigRows;   // ebuf rows 0..10001

void say(forms::Prompter& ui, const std::string& text, forms::MsgIcon icon) {
    ui.msg_box(text, forms::MsgButtons::Ok, icon);
}

// Both readers take their arc division and arc limits from the menu settings through this copy.
dxf::ArcRule arc_rule(const MenuSettings& settings) {
    dxf::ArcRule r;
    r.cir_div = settings.cir_div;
    r.arc_dev_on = settings.arc_dev_on;
    r.arc_dev_num = settings.arc_dev_num;
    r.lim_ang = settings.lim_ang;
    r.lim_rad = settings.lim_rad;
    r.lim_len = settings.lim_len;
    return r;
}

// Rows and circles of the figure reader, kept aside. The centre-line
// question of the asking mode is only noted: it is asked after the reading.
class KeptSink : public dxf::FigureSink {
public:
    explicit KeptSink(TempDxfReading& kept) : kept_(kept) {}

    // The reader's index is an absolute row number, so it is stored relative to first_row and the
    // vector grows to fit: first_row 120 and index 125 give element 5 and size 6. Gaps keep a
    // default FigureRow.
    void row(long index, const dxf::FigureRow& r) override {
        const auto i = static_cast<std::size_t>(index - kept_.first_row);
        if (kept_.rows.size() <= i) kept_.rows.resize(i + 1);
        kept_.rows[i] = r;
    }
    void circle(long index, double cx, double cy, double radius) override {
        const auto i = static_cast<std::size_t>(index - kept_.first_circle);
        if (kept_.circles.size() <= i) kept_.circles.resize(i + 1);
        kept_.circles[i] = {cx, cy, radius};
    }
    // Answering no lets the first pass run without centre lines; asked tells read_temp_dxf to put
    // the question after the reading and read again.
    bool ask_center_lines() override {
        asked = true;
        return false;
    }
    bool asked = false;

private:
    TempDxfReading& kept_;
};

// Rows of the section reader into rot_sect, columns 0..4.
class SectionSink : public dxf::FigureSink {
public:
    explicit SectionSink(Exchange p) : p_(p) {}

    // The index is used as the rot_sect row as it stands; columns 5 and 6 are left untouched and
    // circles are dropped.
    void row(long index, const dxf::FigureRow& r) override {
        FigTable& t = p_.solids.rot_sect;
        const int i = static_cast<int>(index);
        t(i, 0) = r.kind;
        t(i, 1) = r.x1;
        t(i, 2) = r.y1;
        t(i, 3) = r.x2;
        t(i, 4) = r.y2;
    }
    void circle(long, double, double, double) override {}

private:
    Exchange p_;
};

}  // namespace

std::string dxf_limit_message() {
    return "選択図形が最大値 " + std::to_string(kSelMax) +
           " を超えました\r幾つかの図形は無視されました。\r\r「ﾃﾞｰﾀｸﾘｱ」をお勧めします。";
}

std::string dxf_unreadable_message(dxf::ReadStatus status) {
    if (status == dxf::ReadStatus::truncated)
        return "図形ファイル temp.dxf が途中で終わっています。\r図形は読み込まれませんでした。";
    return "図形ファイル temp.dxf を読み込めませんでした。\r図形は読み込まれませんでした。";
}

// A figure_out_of_range message says whether the centre lines added to the figure, or the figure
// itself, went beyond the range; every other status falls back to the unreadable text.
std::string dxf_failure_message(const dxf::ReadResult& r, const std::filesystem::path& file) {
    switch (r.status) {
    case dxf::ReadStatus::out_of_range:
        return value_beyond_limit_text(file, r.line, r.text) + "\r図形は読み込まれませんでした。";
    case dxf::ReadStatus::figure_out_of_range:
        return file_line_place(file, r.line) + (r.centre_lines ? "の図形に加える中心線" : "の図形") +
               "が扱える範囲を超えています：" + text::excerpt(r.text) + "\r図形は読み込まれませんでした。";
    default: return dxf_unreadable_message(r.status);
    }
}

std::string dxf_too_many_message() {
    return "出力図形が最大値 " + std::to_string(kOutRows) + " を超えました\rファイルは作成されませんでした。";
}

bool same_exchange_name(std::string_view a, std::string_view b) {
    // Only ASCII letters are folded, so "TEMP.DXF" matches "temp.dxf" but other bytes must match
    // exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool remove_link_files(const std::string& dir, std::string_view name) {
    std::error_code ec;
    bool ok = true;
    // Every entry whose name matches in any ASCII case is removed. A remove that reports an error,
    // or a folder that cannot be listed, makes the result false; a file already gone does not.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (!same_exchange_name(entry.path().filename().string(), name)) continue;
        std::error_code rm;
        if (!std::filesystem::remove(entry.path(), rm) && rm) ok = false;
    }
    return ok && !ec;
}

std::filesystem::path exchange_file(const std::string& work_dir, std::string_view name) {
    return proc::file_in_folder(work_dir, name);
}

TempDxfReading read_temp_dxf(Exchange p, const TempDxfPlace& at, forms::Prompter& ui) {
    dxf::ReadSettings s;
    s.rule = arc_rule(p.settings);
    s.base_x = at.base_x;
    s.base_y = at.base_y;
    s.three_view = at.three_view;
    // center_add 1 adds centre lines, 2 skips them, and any other value asks.
    s.center = p.settings.center_add == 1   ? dxf::CenterLines::add
               : p.settings.center_add == 2 ? dxf::CenterLines::skip
                                            : dxf::CenterLines::ask;
    // The start row and start circle are clamped into the tables, so new rows are appended behind
    // the current counts.
    s.first_row = std::clamp<long>(at.first_row, 0, kFigRows - 1);
    s.last_row = kFigRows - 1;
    s.first_circle = std::clamp<long>(at.first_circle, 0, kCirRows);
    s.last_circle = kCirRows - 1;

    TempDxfReading kept;
    kept.first_row = s.first_row;
    kept.first_circle = s.first_circle;
    kept.file = exchange_file(p.link.work_dir, kTempDxf);
    std::string text;
    if (!text::read_bytes(kept.file, text)) {
        kept.result.status = dxf::ReadStatus::unreadable;
        // On a read failure the counts stay at the start positions, so take_temp_dxf leaves
        // sel_cnt and cir_cnt where they were.
        kept.result.rows = s.first_row;
        kept.result.circles = s.first_circle;
        return kept;
    }
    KeptSink sink(kept);
    kept.result = dxf::read_figures(text, s, sink);
    // The question is put only when the reader raised it and kept.brings() holds.
    if (!sink.asked || !kept.brings()) return kept;
    forms::MessageRequest q;
    q.text = std::string(kMsgCenterLines);
    q.title = std::string(kTitleCenterLines);
    q.buttons = forms::MsgButtons::YesNo;
    q.icon = forms::MsgIcon::Information;
    if (ui.message(q) != forms::MsgResult::Yes) return kept;
    // The first pass's rows are cleared so that none of them survive into the reading with centre
    // lines.
    kept.rows.clear();
    kept.circles.clear();
    s.center = dxf::CenterLines::add;
    KeptSink with_lines(kept);
    kept.result = dxf::read_figures(text, s, with_lines);
    return kept;
}

void take_temp_dxf(Exchange p, const TempDxfReading& reading, forms::Prompter& ui) {
    FigureTables& f = p.fig;
    // Rows and circles are copied only on success, but the counts, snap and save below run in
    // every case.
    if (reading.result.status == dxf::ReadStatus::ok) {
        for (std::size_t i = 0; i < reading.rows.size(); ++i) {
            const dxf::FigureRow& r = reading.rows[i];
            const int row = static_cast<int>(reading.first_row + static_cast<long>(i));
            f.fig_line(row, 0) = r.kind;
            f.fig_line(row, 1) = r.x1;
            f.fig_line(row, 2) = r.y1;
            f.fig_line(row, 3) = r.x2;
            f.fig_line(row, 4) = r.y2;
            // Columns 5 and 6 keep their earlier values for rows without a centre.
            if (r.has_centre) {
                f.fig_line(row, 5) = r.cx;
                f.fig_line(row, 6) = r.cy;
            }
        }
        for (std::size_t k = 0; k < reading.circles.size(); ++k) {
            // A circle record holds its kind, the centre in columns 1 and 2, and the radius in
            // column 5.
            const int rec = static_cast<int>(reading.first_circle + static_cast<long>(k));
            f.cir_tbl(rec, 0) = kKindCircleRec;
            f.cir_tbl(rec, 1) = reading.circles[k][0];
            f.cir_tbl(rec, 2) = reading.circles[k][1];
            f.cir_tbl(rec, 5) = reading.circles[k][2];
        }
    }

    long count = reading.result.rows;
    // A result of 10500 rows is cut to 10000 with a message; rows past the cap may stay in
    // fig_line but are not counted.
    if (count > kSelMax) {
        count = kSelMax;
        say(ui, dxf_limit_message(), forms::MsgIcon::Critical);
    }
    f.sel_cnt = static_cast<std::int16_t>(count);
    // cir_cnt is not capped like sel_cnt.
    f.cir_cnt = static_cast<std::int16_t>(reading.result.circles);

    // End-point snap over every row, those of earlier readings too.
    const int n = f.sel_cnt;
    std::vector<dxf::SegEnds> ends(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        ends[i] = {f.fig_line(i, 1), f.fig_line(i, 2), f.fig_line(i, 3), f.fig_line(i, 4)};
    dxf::snap_ends(ends, p.settings.snap_tol);
    for (int i = 0; i < n; ++i) {
        f.fig_line(i, 1) = ends[i].x1;
        f.fig_line(i, 2) = ends[i].y1;
        f.fig_line(i, 3) = ends[i].x2;
        f.fig_line(i, 4) = ends[i].y2;
    }

    // Only columns 0..5 are saved; column 6 is not copied.
    f.proj_cnt = f.sel_cnt;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c <= 5; ++c) f.fig_save(i, c) = f.fig_line(i, c);
}

dxf::ReadStatus dxfin(Exchange p, forms::Prompter& ui) {
    const FigureTables& f = p.fig;
    // Reading starts behind the current sel_cnt and cir_cnt, with three_view set when view3_kind
    // is nonzero.
    const TempDxfReading reading =
        read_temp_dxf(p, {f.base_pt[0], f.base_pt[1], f.sel_cnt, f.cir_cnt, p.three.view3_kind != 0}, ui);
    if (reading.result.status != dxf::ReadStatus::ok)
        say(ui, dxf_failure_message(reading.result, reading.file), forms::MsgIcon::Critical);
    // This is called on failure too, so the counts, snap and fig_save copy are still refreshed.
    take_temp_dxf(p, reading, ui);
    return reading.result.status;
}

dxf::ReadStatus dxfin_sect(Exchange p, forms::Prompter& ui) {
    dxf::ReadSettings s;
    s.rule = arc_rule(p.settings);
    s.base_x = p.fig.base_pt[0];
    s.base_y = p.fig.base_pt[1];
    s.section = true;
    s.center = dxf::CenterLines::skip;
    // A section reading appends behind rot_sect_cnt, held to rows 0..1001, and never adds centre
    // lines.
    s.first_row = std::clamp<long>(p.solids.rot_sect_cnt, 0, kSectLastRow + 1);
    s.last_row = kSectLastRow;

    SectionSink sink(p);
    const std::filesystem::path file = exchange_file(p.link.work_dir, kTempDxf);
    const dxf::ReadResult r = dxf::read_figure_file(file, s, sink);
    if (r.status != dxf::ReadStatus::ok) say(ui, dxf_failure_message(r, file), forms::MsgIcon::Critical);
    // Rows reported past the table's end are not counted.
    p.solids.rot_sect_cnt = static_cast<std::int16_t>(std::min(r.rows, kSectLastRow + 1));
    return r.status;
}

namespace {

// The checks run in order: an empty buffer, too many rows, then any non-finite coordinate. Each
// one shows its message and returns without writing.
DxfWriteResult write_out(Exchange p, forms::Prompter& ui, bool all_polylines, std::int16_t illust_mode) {
    FigTable& buf = p.edit.ebuf;
    const int n = p.edit.ebuf_cnt;
    if (n <= 0) {
        say(ui, std::string(kMsgWriteError), forms::MsgIcon::Critical);
        return DxfWriteResult::empty;
    }
    if (n > kOutRows) {
        say(ui, dxf_too_many_message(), forms::MsgIcon::Critical);
        return DxfWriteResult::too_many;
    }
    // Illustration mode writes under its own file name.
    const std::string_view name = illust_mode != 0 ? "rudwick_temp.dxf" : kTempOutDxf;
    const std::filesystem::path file = exchange_file(p.link.work_dir, name);
    std::vector<dxf::OutLine> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Each output line takes ebuf columns 1..4 and column 6.
        rows[i] = {buf(i, 1), buf(i, 2), buf(i, 3), buf(i, 4), buf(i, 6)};
        // No reader takes "1.#QNAN" or "1.#INF" back: such a line stops the file.
        if (!std::isfinite(rows[i].x1) || !std::isfinite(rows[i].y1) || !std::isfinite(rows[i].x2) ||
            !std::isfinite(rows[i].y2)) {
            say(ui,
                std::string(kMsgWriteError) + "\r\n" +
                    text::write_failure_detail(file, std::to_string(i + 1) + " 本目の線に数値でない値があります。"),
                forms::MsgIcon::Critical);
            return DxfWriteResult::failed;
        }
    }
    // The chain codes are stored in ebuf column 0 before the write, so the buffer changes even
    // when the write fails.
    std::vector<int> codes(rows.size(), 0);
    dxf::chain_codes(rows, all_polylines, codes);
    for (int i = 0; i < n; ++i) buf(i, 0) = codes[i];

    const std::string text =
        dxf::r12_text(rows, codes, p.settings.out_layer, all_polylines, p.settings.pl_width_val);
    // An exchange file, read at once by the link program and written anew each
    // time: the rename keeps it whole, a flush to the disk would only add wait.
    if (std::string why; !text::write_text_file(file, text, &why, text::Sync::unsynced)) {
        say(ui, std::string(kMsgWriteError) + "\r\n" + text::write_failure_detail(file, why),
            forms::MsgIcon::Critical);
        return DxfWriteResult::failed;
    }
    return DxfWriteResult::ok;
}

}  // namespace

// Writes plain lines; make_pline_dxf below passes true to write every line as a polyline.
DxfWriteResult make_dxf(Exchange p, forms::Prompter& ui, std::int16_t illust_mode) {
    return write_out(p, ui, false, illust_mode);
}

DxfWriteResult make_pline_dxf(Exchange p, forms::Prompter& ui, std::int16_t illust_mode) {
    return write_out(p, ui, true, illust_mode);
}

}  // namespace lmx
