/*
 * Saves and opens drawing files. Such a file is text: a LUMAREX header line, a comment line when
 * the header calls for one, and for each of the four layers an "M=n" line followed by every value
 * of its fixed lines, one per line. format_drawing and write_drawing_file make this text from
 * fig.fix_dat. read_drawing_file reads the bytes as lenient CP932, parse_drawing turns them into
 * DrawingData, and append_drawing adds the figures to the tables. The commands save_fiX, open_fiX
 * and open_start_file join these to the file chooser, the undo copy, the prompter's messages and
 * the redraw.
 */
#include "main_program/cad_exchange/drawing_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "main_program/cad_exchange/file_io_dlg.h"
#include "main_program/cad_exchange/fit_entry.h"
#include "main_program/editing/undo.h"
#include "platform/forms/application.h"
#include "platform/forms/prompter.h"
#include "platform/items.h"
#include "platform/text.h"
#include "platform/vbfmt.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgButtons;
using forms::MsgIcon;

// Each header the reader accepts, with the number of values per figure and whether a comment line
// follows it; a line that matches none exactly is unknown_header.
constexpr DrawingHeader kHeaders[] = {
    {"LUMAREX Ver1.0 qvd-00001", 5, false},
    {"LUMAREX Ver4.0", 5, true},
    {"LUMAREX Ver5.0 qvd-00001", 7, false},
    {"LUMAREX Ver5.0", 7, true},
    {"LUMAREX Ver6.0", 7, true},
};

constexpr std::string_view kLayerLines[kLayers] = {"M=0", "M=1", "M=2", "M=3"};

// Only ASCII a–z are changed, so bytes of multibyte characters pass unchanged.
std::string upper_ascii(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// A name of four characters or fewer is compared whole.
std::string last_four_upper(std::string_view name) {
    return upper_ascii(name.size() > 4 ? name.substr(name.size() - 4) : name);
}

// Print form of a value that reads back as the same double: the usual 15
// digits when they suffice, else 16 or 17.
std::string print_exact(double v) {
    // Zero is written without digits, and negative zero keeps its sign. A positive value gets a
    // leading space, like the numbers vb::str writes.
    if (v == 0.0) return std::signbit(v) ? "-0" : " 0";
    std::string s = vb::str(v);
    if (!std::isfinite(v) || vb::val(s) == v) return s;
    // Tries 16, then 17 significant digits, until the text reads back as v. For 0.1+0.2
    // (0.30000000000000004), 16 digits still give "0.3", so 17 are needed and the result is "
    // .30000000000000004".
    for (int digits : {16, 17}) {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
        std::string t(buf, res.ptr);
        for (char& c : t)
            if (c == 'e') c = 'E';
        const std::size_t at = t[0] == '-' ? 1 : 0;
        if (t.size() > at + 1 && t[at] == '0' && t[at + 1] == '.') t.erase(at, 1);
        if (t[0] != '-') t.insert(t.begin(), ' ');
        s = std::move(t);
        if (vb::val(s) == v) break;
    }
    return s;
}

// Only an exact "M=0".."M=3" is a layer line; "M=4" or "M=0 " gives -1 and is refused later as
// bad_layer_line.
int layer_of(std::string_view line) {
    for (int l = 0; l < kLayers; ++l)
        if (line == kLayerLines[l]) return l;
    return -1;
}

DrawingData failed(DrawingStatus status, int line = 0, std::string text = {},
                   std::string header = {}) {
    DrawingData d;
    d.status = status;
    d.line = line;
    d.text = std::move(text);
    d.header = std::move(header);
    return d;
}

void message(forms::Prompter& p, const std::string& text, MsgIcon icon = MsgIcon::None,
             const std::string& title = {}) {
    p.msg_box(text, MsgButtons::Ok, icon, title);
}

}  // namespace

const DrawingHeader* find_drawing_header(std::string_view line) {
    for (const DrawingHeader& h : kHeaders)
        if (line == h.line) return &h;
    return nullptr;
}

bool has_drawing_extension(std::string_view name) {
    const std::string ext = last_four_upper(name);
    return ext == ".LMX" || ext == ".LX6";
}

// "plan.LMX" stays as it is, "plan" becomes "plan.lx6", and "plan.txt" becomes "plan.txt.lx6".
std::string drawing_save_name(std::string_view name) {
    std::string n(name);
    if (!has_drawing_extension(n)) n += ".lx6";
    return n;
}

// Any name whose last four characters are not ".LX6", in any case, gets kLmxHeader.
std::string_view drawing_header_for(std::string_view name) {
    return last_four_upper(name) == ".LX6" ? kLx6Header : kLmxHeader;
}

bool comment_storable(std::string_view comment) {
    return comment.size() <= kDrawingCommentMax && items::storable(comment);
}

// Refuses an empty name, any "..", either path separator and control characters, so the name can
// only be a file in the folder it is joined to.
bool plain_file_name(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || (static_cast<unsigned char>(c) < 0x20);
    });
}

// Every line ends with '\n'. The header and the comment are always written, even an empty comment,
// and each row takes kRowCols lines.
std::string format_drawing(const FigureTables& fig, std::string_view header,
                           std::string_view comment) {
    std::string out;
    const auto line = [&out](std::string_view s) {
        out += s;
        out += '\n';
    };
    line(header);
    line(comment);
    for (int layer = 0; layer < kLayers; ++layer) {
        line(kLayerLines[layer]);
        const FigTable& t = fig.fix_dat[layer];
        for (int i = 0; i < fig.fix_cnt[layer]; ++i)
            for (int c = 0; c < kRowCols; ++c) line(print_exact(t(i, c)));
    }
    return out;
}

// Searched layer by layer and then row by row, so the place reported is the first in file order.
std::optional<FigurePlace> first_value_beyond_limit(const FigureTables& fig) {
    for (int layer = 0; layer < kLayers; ++layer) {
        const FigTable& t = fig.fix_dat[layer];
        for (int i = 0; i < fig.fix_cnt[layer]; ++i)
            for (int c = 0; c < kRowCols; ++c)
                if (!drawing_value_ok(t(i, c))) return FigurePlace{layer, i};
    }
    return std::nullopt;
}

// Both checks run before anything is written, so a refused drawing leaves an existing file
// untouched.
bool write_drawing_file(const fs::path& path, const FigureTables& fig, std::string_view comment,
                        std::string* error) {
    if (!comment_storable(comment)) {
        if (error) *error = "the comment is not one line of CP932 characters";
        return false;
    }
    if (const std::optional<FigurePlace> bad = first_value_beyond_limit(fig)) {
        if (error)
            *error = "line " + std::to_string(bad->row + 1) + " of layer " + std::to_string(bad->layer) +
                     " holds a value beyond the drawing limit";
        return false;
    }
    const std::string name = path.filename().string();
    return text::write_text_file(path, format_drawing(fig, drawing_header_for(name), comment),
                                 error);
}

// ---- Reading ----

int DrawingData::error_code() const {
    // Each failure maps to a fixed code that the open command shows; ok, not_lumarex and
    // unknown_header give 0.
    switch (status) {
    case DrawingStatus::missing: return 53;
    case DrawingStatus::not_number:
    case DrawingStatus::bad_layer_line: return 13;
    case DrawingStatus::unreadable: return 75;
    case DrawingStatus::out_of_range: return 6;
    default: return 0;
    }
}

namespace {

// Where the line after the one starting at `from` starts, by split_lines' ends.
std::size_t next_line_start(std::string_view text, std::size_t from) {
    // "\r\n" counts as one line end, and a lone '\r' or '\n' as one; from 0 in "a\r\nb" the next
    // line starts at 3.
    const std::size_t end = text.find_first_of("\r\n", from);
    if (end == std::string_view::npos) return text.size();
    return end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
}

}  // namespace

// After a header ending in '\n' (LF or CRLF) the comment runs to the next '\n', keeping a lone
// '\r' inside it. "H\nab\rcd\n" gives "ab\rcd". After a header ending in a lone '\r', the comment
// ends at the first CR or LF.
std::string_view comment_line(std::string_view text, std::size_t from) {
    const bool lf_ends = from > 0 && text[from - 1] == '\n';
    const std::size_t end = lf_ends ? text.find('\n', from) : text.find_first_of("\r\n", from);
    std::string_view line = text.substr(from, end == std::string_view::npos ? end : end - from);
    if (lf_ends && line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

DrawingData parse_drawing(std::string_view text, HeaderRule rule) {
    DrawingData d;
    std::vector<std::string> lines = text::split_lines(text);
    std::size_t at = 0;
    // skip_preamble passes over lines before the first that contains LUMAREX; otherwise the first
    // line must contain it.
    if (rule == HeaderRule::skip_preamble) {
        while (at < lines.size() && lines[at].find("LUMAREX") == std::string::npos) ++at;
    }
    if (at >= lines.size() || lines[at].find("LUMAREX") == std::string::npos)
        return failed(DrawingStatus::not_lumarex, static_cast<int>(at) + 1,
                      at < lines.size() ? lines[at] : std::string());
    d.header = lines[at];
    const DrawingHeader* h = find_drawing_header(d.header);
    if (!h) return failed(DrawingStatus::unknown_header, static_cast<int>(at) + 1, d.header, d.header);
    d.values = h->values;
    ++at;
    // The comment is taken from the raw text because split_lines may have cut it at a lone '\r'.
    // kept counts the split lines it covers, and the extra ones are erased. For "ab\rcd", kept is
    // 2 and one line is removed, so at then points past the comment.
    if (h->comment && at < lines.size()) {
        std::size_t from = 0;
        for (std::size_t n = 0; n < at; ++n) from = next_line_start(text, from);
        const std::string_view comment = comment_line(text, from);
        d.comment = comment;
        // The lines the line-end rule made of it are one.
        const std::size_t lf = from + comment.size();
        std::size_t kept = 0;
        for (std::size_t pos = from; pos < text.size() && pos <= lf; pos = next_line_start(text, pos)) ++kept;
        if (kept > 1) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at),
                                  lines.begin() + static_cast<std::ptrdiff_t>(at + kept - 1));
        ++at;
    }

    const bool whole_last_line = text.ends_with('\n') || text.ends_with('\r');
    std::array<int, kLayers> kept{};
    int layer = 0;
    int column = 0;
    DrawingFigure fig;
    for (; at < lines.size(); ++at) {
        const std::string& s = lines[at];
        const int n = static_cast<int>(at) + 1;
        // A layer line starts a new figure; values already read for an unfinished figure are
        // dropped.
        if (const int l = layer_of(s); l >= 0) {
            layer = l;
            column = 0;  // a figure cut short here is dropped
            fig = DrawingFigure{};
            continue;
        }
        if (s.starts_with("M=")) return failed(DrawingStatus::bad_layer_line, n, s, d.header);
        if (!vb::is_numeric(s)) return failed(DrawingStatus::not_number, n, s, d.header);
        const double v = vb::val(s);
        if (!drawing_value_ok(v)) return failed(DrawingStatus::out_of_range, n, s, d.header);
        fig.v[column] = v;
        // A figure is complete after d.values values: 5 or 7, depending on the header.
        if (++column < d.values) continue;
        column = 0;
        // A last line without its line end may be cut inside its value.
        if (at + 1 == lines.size() && !whole_last_line) {
            d.ends_early = n;
            break;
        }
        // Five-value figures get column 6 set to 15.0; column 5 stays as DrawingFigure{} leaves
        // it.
        if (d.values == 5) fig.v[6] = 15.0;
        fig.layer = layer;
        // Figures beyond kFixMaxLines in one layer are not kept but counted in beyond, and
        // append_drawing reports them as dropped.
        if (kept[layer] < kFixMaxLines) {
            d.figures.push_back(fig);
            ++kept[layer];
        } else {
            ++d.beyond[layer];
        }
        fig = DrawingFigure{};
    }
    // The text ended inside a figure: ends_early names the last line.
    if (column != 0) d.ends_early = static_cast<int>(lines.size());
    return d;
}

DrawingData read_drawing_file(const fs::path& path, HeaderRule rule) {
    std::string bytes;
    text::ReadFault fault = text::ReadFault::none;
    if (!text::read_bytes(path, bytes, nullptr, &fault, kDrawingFileMax)) {
        // A missing file is told apart from every other read fault, which keeps its fault for the
        // message.
        DrawingData d = failed(fault == text::ReadFault::missing ? DrawingStatus::missing : DrawingStatus::unreadable);
        d.fault = fault;
        return d;
    }
    // Figures are plain numbers: bytes that are no CP932 text (a comment from
    // another editor) are shown replaced and never stop the reading.
    return parse_drawing(text::cp932_to_utf8_lenient(bytes), rule);
}

// A failed parse adds nothing. Otherwise the refusal marks of each table are reset, so only rows
// refused by this call are reported.
int append_drawing(FigureTables& fig, const DrawingData& data) {
    if (!data.ok()) return 0;
    for (FigTable& t : fig.fix_dat) t.reset_refused();
    int dropped = 0;
    for (const DrawingFigure& f : data.figures) {
        std::span<double> row = fig.fix_dat[f.layer].append_row();
        // An empty row means the layer's table refused it; the figure is counted as dropped.
        if (row.empty()) {
            ++dropped;
            continue;
        }
        for (int c = 0; c < kRowCols; ++c)
            if (data.values == 7 || c != 5) row[c] = f.v[c];
    }
    // Figures past the 10000th of a layer in the file: the layer is full by
    // now, so offering one more reports the limit when nothing else did.
    for (int layer = 0; layer < kLayers; ++layer) {
        if (data.beyond[layer] == 0) continue;
        dropped += data.beyond[layer];
        // Should the extra row be given after all, it is taken back from fix_cnt so the layer
        // keeps the figures it had.
        if (!fig.fix_dat[layer].append_row().empty()) --fig.fix_cnt[layer];
    }
    return dropped;
}

std::string file_line_place(const fs::path& path, long line) {
    // The path is cut to 200 characters, and line numbers count from 1.
    return text::excerpt(path.string(), 200) + " の " + std::to_string(line) + " 行目";
}

std::string value_beyond_limit_text(const fs::path& path, long line, std::string_view text) {
    return file_line_place(path, line) + "の値が扱える範囲を超えています：" + text::excerpt(text);
}

std::string cannot_read_text(const fs::path& path, text::ReadFault fault) {
    return "ファイルを読み込めません：" + text::excerpt(path.string(), 200) + "\r\n" + text::read_fault_text(fault);
}

std::string start_file_failure_text(const DrawingData& d, const fs::path& path) {
    const std::string name = text::excerpt(path.string(), 200);
    const std::string at = file_line_place(path, d.line);
    const std::string quoted = text::excerpt(d.text);
    switch (d.status) {
    case DrawingStatus::missing: return "ファイルが見つかりません：" + name;
    case DrawingStatus::unreadable:
        // Without a recorded fault only the name is given; otherwise cannot_read_text adds the
        // fault's own text.
        return d.fault == text::ReadFault::none ? "ファイルを読み込めません：" + name : cannot_read_text(path, d.fault);
    case DrawingStatus::not_lumarex: return "LUMAREXのデータファイルではありません：" + name;
    case DrawingStatus::unknown_header:
        return "このバージョンのLUMAREXデータファイルは読み込めません：" + text::excerpt(d.header);
    case DrawingStatus::not_number: return at + "が数値ではありません：" + quoted;
    case DrawingStatus::bad_layer_line: return at + "のレイヤ指定が正しくありません：" + quoted;
    case DrawingStatus::out_of_range: return value_beyond_limit_text(path, d.line, d.text);
    // ok has no failure text, and an empty string is returned.
    case DrawingStatus::ok: break;
    }
    return {};
}

namespace {

// Said after the figures of a file that ends inside a figure were added.
void tell_ends_early(forms::Prompter& p, const DrawingData& d, const fs::path& path) {
    // Does nothing unless parse_drawing found the file ending inside a figure.
    if (d.ends_early == 0) return;
    message(p,
            "ファイルが途中で終わっています：" + file_line_place(path, d.ends_early) +
                "\r\n最後の図形は読み込まれませんでした。",
            MsgIcon::Exclamation);
}

}  // namespace

// ---- Commands ----

std::optional<fs::path> choose_drawing_file(Exchange prog, DrawingWindowPort& w, bool save) {
    forms::Application& app = w.app();
    // A nonzero file_io_std uses the platform file dialog. Otherwise the FileIO dialog is used,
    // with dlg_mode 1 for saving and 0 for opening.
    if (prog.settings.file_io_std != 0) {
        forms::FileRequest req;
        req.mode = save ? forms::FileRequest::Mode::Save : forms::FileRequest::Mode::Open;
        req.filter = "LUMAREX6ファイル (*.lx6)|*.lx6|Ver5以下 (*.lmx)|*.lmx";
        req.overwrite_prompt = save;
        req.file_must_exist = !save;
        req.initial_dir = dialog_folder(prog);
        const std::optional<std::string> chosen = app.prompter().file_dialog(req);
        // The dialog asked about the name chosen; the name really written
        // gets ".lx6" appended, and is asked about when it differs.
        if (!chosen || (save && drawing_save_name(*chosen) != *chosen &&
                        !confirm_overwrite(app.prompter(), drawing_save_name(*chosen), {}))) {
            // On a cancel, or a refused overwrite of the ".lx6" name, the drawing window is
            // brought back to the front.
            app.app_activate(std::string(kDrawingWindowTitle));
            return std::nullopt;
        }
        // A save through the platform dialog has no comment field, so the file is written with an
        // empty comment.
        if (save) prog.xchg.dlg_comment.clear();
        return fs::path(*chosen);
    }
    prog.xchg.dlg_mode = save ? 1 : 0;
    FileIO dlg(app, prog);
    dlg.show_modal();
    // The chooser's result is taken only when chooser_took_file accepts it; the path is then
    // dlg_dir and dlg_file joined as strings.
    if (!chooser_took_file(prog, app.prompter(), dlg.ok_dir, [&w] { w.Wrt_MenuDefault(); })) return std::nullopt;
    return fs::path(prog.xchg.dlg_dir + prog.xchg.dlg_file);
}

void save_fiX(const RedrawOf<Exchange>& r, DrawingWindowPort& w) {
    Exchange prog = r.p;
    forms::Prompter& prompter = w.app().prompter();
    w.Wrt_MenuDefault();
    // An empty drawing and a value beyond the drawing limit are both refused before a file is
    // chosen.
    if (std::all_of(prog.fig.fix_cnt.begin(), prog.fig.fix_cnt.end(), [](int n) { return n == 0; })) {
        message(prompter, "保存する確定されたデータがありません！", MsgIcon::Exclamation, "現データ保存");
        return;
    }
    if (const std::optional<FigurePlace> bad = first_value_beyond_limit(prog.fig)) {
        message(prompter,
                std::string("ｴﾗｰ：データの保存ができませんでした。\r\n") + kLayerNames[bad->layer] + " の " +
                    std::to_string(bad->row + 1) + " 本目の線に扱える範囲を超える値があります。",
                MsgIcon::Critical);
        return;
    }
    const std::optional<fs::path> chosen = choose_drawing_file(prog, w, true);
    if (!chosen) return;
    // The extension is added again here, so the file written is the ".lx6" name that
    // choose_drawing_file confirmed.
    const fs::path path = drawing_save_name(chosen->string());
    if (std::string why; !write_drawing_file(path, prog.fig, prog.xchg.dlg_comment, &why)) {
        message(prompter, "ｴﾗｰ：データの保存ができませんでした。\r\n" + text::write_failure_detail(path, why),
                MsgIcon::Critical);
        return;
    }
    w.app().app_activate(std::string(kDrawingWindowTitle));
    draw_fiX(r);
    w.Wrt_MenuDefault();
}

void show_opened_figures(const RedrawOf<Exchange>& r, DrawingWindowPort& w) {
    Exchange prog = r.p;
    // Each layer that has figures gets its display box ticked. fix_exist is only ever set here,
    // never cleared.
    for (int layer = 0; layer < kLayers; ++layer) {
        if (prog.fig.fix_cnt[layer] <= 0) continue;
        prog.edit.fix_exist = 1;
        w.tick_dlayer(layer);
    }
    if (prog.edit.fix_exist == 1) screen_after_open(r);
    clear_canvas(r);
    draw_fiX(r);
}

void open_fiX(const RedrawOf<Exchange>& r, DrawingWindowPort& w) {
    w.Wrt_MenuDefault();
    const std::optional<fs::path> chosen = choose_drawing_file(r.p, w, false);
    if (chosen) open_chosen_file(r, w, *chosen);
}

void open_chosen_file(const RedrawOf<Exchange>& r, DrawingWindowPort& w, const fs::path& path, HeaderRule rule) {
    Exchange prog = r.p;
    forms::Prompter& prompter = w.app().prompter();
    // The undo copy is taken before reading. When it cannot be made, nothing is opened.
    if (!make_undo(prog, prompter)) return;
    const DrawingData data = read_drawing_file(path, rule);
    // A value out of range and a file too large are named with their file,
    // as is every failure of a file read by the start's rule; other failures
    // give the open command's code, the file and why.
    const bool named = (rule == HeaderRule::skip_preamble && !data.ok()) ||
                       data.status == DrawingStatus::out_of_range ||
                       (data.status == DrawingStatus::unreadable && data.fault == text::ReadFault::too_large);
    if (named) {
        message(prompter, start_file_failure_text(data, path), MsgIcon::Critical);
        return;
    }
    switch (data.status) {
    case DrawingStatus::ok: break;
    case DrawingStatus::not_lumarex:
        message(prompter, "LUMAREX以外のファイルが選択されました", MsgIcon::Critical);
        return;
    case DrawingStatus::unknown_header:
        message(prompter, "このバージョンのLUMAREXデータファイルは読み込めません：" + text::excerpt(data.header),
                MsgIcon::Critical);
        return;
    // Missing files, other read faults, non-numbers and bad layer lines get the open command's
    // code followed by the full failure text.
    default:
        message(prompter, "確定図形の要素数がオーバーしている可能性があります：" +
                              std::to_string(data.error_code()) + "\r\n" + start_file_failure_text(data, path));
        return;
    }
    // Figures refused by full tables are not reported here; only a file that ends early is.
    append_drawing(prog.fig, data);
    w.app().app_activate(std::string(kDrawingWindowTitle));
    show_opened_figures(r, w);
    // The undo copy is cleared only after the figures were added and shown.
    clear_undo(prog);
    tell_ends_early(prompter, data, path);
}

// Reads with the preamble skipped and adds the figures without taking an undo copy or redrawing;
// open_start_file does the redraw.
bool read_start_file(Exchange prog, const fs::path& path, forms::Prompter& prompter) {
    const DrawingData data = read_drawing_file(path, HeaderRule::skip_preamble);
    if (!data.ok()) {
        message(prompter, start_file_failure_text(data, path), MsgIcon::Critical);
        return false;
    }
    append_drawing(prog.fig, data);
    tell_ends_early(prompter, data, path);
    return true;
}

bool open_start_file(const RedrawOf<Exchange>& r, DrawingWindowPort& w, const fs::path& path) {
    if (!read_start_file(r.p, path, w.app().prompter())) return false;
    show_opened_figures(r, w);
    return true;
}

}  // namespace lmx
