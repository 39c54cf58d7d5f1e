/*
 * The open and save dialog for drawing files, with a preview. FileIO binds its controls to
 * handlers that mostly hand over to the FileChooser that chooser() gives, which keeps the chosen
 * folder, name and comment in prog.xchg. head_items_of reads a file's first item and comment, so
 * the dialog can tell LUMAREX files apart and show their comments. preview_view fits figure rows
 * into a square view. OK runs its checks in order, and close_chosen records ok_dir before
 * unloading; chooser_took_file then applies that folder, with an empty ok_dir meaning nothing was
 * chosen.
 */
#include "main_program/cad_exchange/file_io_dlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "main_program/cad_exchange/drawing_file.h"
#include "platform/forms/application.h"
#include "platform/items.h"
#include "platform/user_folders.h"
#include "platform/vbfmt.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgButtons;
using forms::MsgIcon;
using forms::MsgResult;

// An error such as a missing path or denied access reads as not a file.
bool is_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Matches anywhere in the item, not only at its start.
bool is_lumarex(const std::string& item) { return item.find("LUMAREX") != std::string::npos; }

// The first Input item of an existing file holds "LUMAREX".
bool lumarex_file(const std::string& path) {
    // A file whose head cannot be read counts as not LUMAREX.
    const auto items = head_items_of(path);
    return items && is_lumarex((*items)[0]);
}

}  // namespace

// Bounds both end points of every row (columns 1-2 and 3-4) and returns the box's centre with a
// half size of 0.6 times its larger side, a 10% margin each way. E.g. rows spanning x 0..10 and y
// 0..4 give centre (5, 2) and half 6. A point-sized box, or NaN, gives nothing, because the test
// is !(m > 0).
std::optional<PreviewView> preview_view(const std::vector<std::array<double, kRowCols>>& rows) {
    if (rows.empty()) return std::nullopt;
    double min_x = rows[0][1], max_x = min_x, min_y = rows[0][2], max_y = min_y;
    for (const auto& r : rows) {
        for (int c : {1, 3}) {
            min_x = std::min(min_x, r[c]);
            max_x = std::max(max_x, r[c]);
            min_y = std::min(min_y, r[c + 1]);
            max_y = std::max(max_y, r[c + 1]);
        }
    }
    const double m = std::max(max_x - min_x, max_y - min_y);
    if (!(m > 0.0)) return std::nullopt;
    return PreviewView{(min_x + max_x) / 2.0, (min_y + max_y) / 2.0, 0.6 * m};
}

std::optional<std::array<std::string, 2>> head_items_of(const std::string& path, text::ReadFault* fault) {
    // The first lines only (the header and a comment of at most
    // kDrawingCommentMax bytes): a file of any size costs no more than that.
    constexpr std::size_t kHead = 4 * kDrawingCommentMax;
    std::string bytes;
    if (!text::read_head(path, kHead, bytes, nullptr, fault)) return std::nullopt;
    // A read that fills kHead may stop inside a line, so it is cut back to the last line end. If
    // there is no line end, npos + 1 is 0 and nothing is left.
    if (bytes.size() == kHead) bytes.resize(bytes.find_last_of("\r\n") + 1);  // whole lines (none: nothing)
    // Read as the drawing reader reads it: a comment that is no CP932 text is
    // shown replaced, and the comment is its whole line, as the drawing
    // reader takes it.
    const std::string utf8 = text::cp932_to_utf8_lenient(bytes);
    const std::string_view t = utf8;
    const std::size_t end = t.find_first_of("\r\n");
    std::array<std::string, 2> items;
    // Item 0 is the first item of the first line, or empty if that line has none.
    items[0] = items::ItemReader::from_text(std::string(t.substr(0, end))).next_item().value_or("");
    if (end == std::string_view::npos) return items;
    // Item 1 starts after the first line's end, which may be CR LF or a lone CR or LF. A file of
    // one line leaves it empty.
    items[1] = comment_line(t, end + (t.compare(end, 2, "\r\n") == 0 ? 2 : 1));
    return items;
}

FileIO::FileIO(forms::Application& app, Exchange prog)
    : Form(app, "FileIO", "", {0, 0, 10815, 3510}),
      prog_(prog) {
    set_border_style(forms::BorderStyle::FixedDialog);
    set_control_box(false);
    set_min_button(false);
    set_max_button(false);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::CenterOwner);
    // The preview draws on black, and auto-redraw keeps the drawing across repaints; OK answers
    // Enter and Cancel answers Escape.
    PicPrev.set_back_color(forms::Color::rgb(0, 0, 0));
    PicPrev.set_fore_color(forms::Color::rgb(255, 255, 255));
    PicPrev.set_auto_redraw(true);
    BtnOK.set_default(true);
    btnCancel.set_cancel(true);

    on_load = [this] { Form_Load(); };
    Drive1.on_change = [this] { Drive1_Change(); };
    Dir1.on_change = [this] { Dir1_Change(); };
    File1.on_click = [this] { File1_Click(); };
    TxtFile.on_change = [this] { TxtFile_Change(); };
    BtnOK.on_click = [this] { BtnOK_Click(); };
    btnCancel.on_click = [this] { btnCancel_Click(); };
}

// dlg_dir is joined to dlg_file with no separator (as in preview_draw), so the folder always ends
// in '/'.
std::string FileChooser::folder() const {
    std::string dir = files.path();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

MsgResult FileChooser::ask(const std::string& text, MsgButtons buttons, MsgIcon icon) {
    return form.app().prompter().msg_box(text, buttons, icon, form.caption());
}

// The last folder used comes first. Otherwise the start folder and then the home folder are tried,
// taking the first the user may write to; a failed current_path becomes an empty path and is
// skipped. The work folder is the last resort.
std::string dialog_folder(Exchange prog) {
    if (!prog.xchg.dlg_dir.empty()) return prog.xchg.dlg_dir;
    std::error_code ec;
    const fs::path started = fs::current_path(ec);
    for (const fs::path& f : {ec ? fs::path() : started, proc::home_folder()})
        if (!f.empty() && proc::user_may_write(f)) return f.string();
    return prog.link.work_dir;
}

// In open mode the name and comment boxes are disabled, so a name comes only from the file list.
void FileChooser::load() {
    if (!save_mode()) {
        name_box.set_enabled(false);
        comment_box.set_enabled(false);
    }
    const std::string dir = dialog_folder(prog);
    drive.set_drive(dir);
    dirs.set_path(dir);
    files.set_path(dir);
}

// A drive whose path cannot be set is reported as not ready, and the drive box goes back to
// link.app_dir.
void FileChooser::drive_change() {
    if (dirs.set_path(drive.drive())) return;
    form.app().prompter().msg_box("ドライブの準備ができていません．", MsgButtons::Ok, MsgIcon::Critical,
                                  "ドライブ選択");
    drive.set_drive(prog.link.app_dir);
}

void FileChooser::dir_change() { files.set_path(dirs.path()); }

void FileChooser::file_click() {
    prog.xchg.dlg_dir = folder();
    name_box.set_text(files.file_name());
}

// Returns true only for a plain name of an existing file whose first item holds LUMAREX. Then head
// holds its items and the comment box shows its comment, with "M=0" shown as the no-comment text.
// A non-LUMAREX file clears the comment box; earlier failures leave it as it was. dlg_file and
// dlg_dir are stored even when the check fails.
bool FileChooser::name_change(std::array<std::string, 2>& head) {
    if (name_box.text().empty()) return false;
    prog.xchg.dlg_file = name_box.text();
    prog.xchg.dlg_dir = folder();
    if (!plain_file_name(prog.xchg.dlg_file)) return false;
    const std::string path = chosen_path();
    if (!is_file(path)) return false;
    head = head_items_of(path).value_or(std::array<std::string, 2>{});
    if (!is_lumarex(head[0])) {
        comment_box.set_text("");
        return false;
    }
    comment_box.set_text(head[1] == "M=0" ? "コメント無し" : head[1]);
    return true;
}

// Name and comment are stored before the checks, so they stay even when a check fails; dlg_dir is
// set only when both checks pass.
bool FileChooser::accept_name() {
    auto& x = prog.xchg;
    x.dlg_file = name_box.text();
    x.dlg_comment = comment_box.text();
    if (x.dlg_file.empty()) {
        ask("ファイル名がありません．", MsgButtons::Ok, MsgIcon::Exclamation);
        return false;
    }
    if (!plain_file_name(x.dlg_file)) {
        ask("ファイル名に使用できない文字（/ \\ .. など）が含まれています．", MsgButtons::Ok,
            MsgIcon::Exclamation);
        return false;
    }
    x.dlg_dir = folder();
    return true;
}

// An unreadable head is reported with its fault; a readable head must hold LUMAREX in its first
// item.
bool FileChooser::accept_open() {
    const std::string path = chosen_path();
    if (!is_file(path)) return true;
    text::ReadFault fault = text::ReadFault::none;
    const auto head = head_items_of(path, &fault);
    if (!head) {
        ask(cannot_read_text(path, fault), MsgButtons::Ok, MsgIcon::Exclamation);
        return false;
    }
    if (!is_lumarex((*head)[0])) {
        ask("選択したファイルはLUMAREXのデータファイルではありません．", MsgButtons::Ok,
            MsgIcon::Exclamation);
        return false;
    }
    return true;
}

bool FileChooser::accept_comment() {
    if (comment_storable(prog.xchg.dlg_comment)) return true;
    ask("コメントに改行や保存できない文字が含まれています．", MsgButtons::Ok, MsgIcon::Exclamation);
    return false;
}

// A path whose existence cannot be checked counts as absent. After the first yes, a file that is
// not LUMAREX gets a second, critical question, and only Ok to both allows the overwrite.
bool confirm_overwrite(forms::Prompter& ui, const std::string& path, const std::string& title) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return true;
    if (ui.msg_box("同名のファイルがあります．上書きしてもよろしいですか？", MsgButtons::OkCancel, MsgIcon::Exclamation,
                   title) != MsgResult::Ok)
        return false;
    return lumarex_file(path) ||
           ui.msg_box("元のファイルはLUMAREXのデータファイルではありません．\r\n本当に上書きしてもよろしいですか？",
                      MsgButtons::OkCancel, MsgIcon::Critical, title) == MsgResult::Ok;
}

bool FileChooser::confirm_overwrite() {
    return lmx::confirm_overwrite(form.app().prompter(), chosen_path(), form.caption());
}

// Cancel never reaches this; here ok_dir takes dlg_dir, which folder() made non-empty in
// accept_name.
void FileChooser::close_chosen() {
    ok_dir = prog.xchg.dlg_dir;
    form.unload();
}

// An empty ok_dir means nothing was chosen, and nothing changes. Otherwise the folder becomes the
// dialog folder and `remember` runs. A folder that items::storable rejects is reported once per
// folder in a run, cut to 200 for the message.
bool chooser_took_file(Exchange prog, forms::Prompter& ui, const std::string& ok_dir,
                       const std::function<void()>& remember) {
    if (ok_dir.empty()) return false;
    prog.xchg.dlg_dir = ok_dir;
    if (remember) remember();
    std::vector<std::string>& told = prog.xchg.dlg_dirs_unkept_told;
    if (!items::storable(ok_dir) && std::find(told.begin(), told.end(), ok_dir) == told.end()) {
        told.push_back(ok_dir);
        ui.msg_box(kDirNotKeptMsg + text::excerpt(ok_dir, 200), MsgButtons::Ok, MsgIcon::Information);
    }
    return true;
}

// Preview state is reset on each load. Save mode previews every row of the fixed figures of all
// layers, while open mode waits for a name. chooser().load() comes last, after the caption and
// file pattern are set for the mode.
void FileIO::Form_Load() {
    prev_line.clear();
    prev_cnt = 0;
    head_items = {};
    if (save_mode()) {
        set_caption("現データを保存する");
        BtnOK.set_caption("保存(&S)");
        File1.set_pattern("*.lx6");
        for (int layer = 0; layer < kLayers; ++layer) {
            const FigTable& t = prog_.fig.fix_dat[layer];
            for (int i = 0; i < prog_.fig.fix_cnt[layer]; ++i) {
                std::array<double, kRowCols> row{};
                for (int c = 0; c < kRowCols; ++c) row[c] = t(i, c);
                prev_line.push_back(row);
            }
        }
        prev_cnt = static_cast<int>(prev_line.size());
        preview_draw();
    } else {
        set_caption("既存データを開く");
        BtnOK.set_caption("開く(&O)");
        File1.set_pattern("*.lmx;*.lx6");
    }
    chooser().load();
}

void FileIO::Drive1_Change() { chooser().drive_change(); }
void FileIO::Dir1_Change() { chooser().dir_change(); }
void FileIO::File1_Click() { chooser().file_click(); }

// In open mode every edit clears the preview, which is redrawn only for a LUMAREX file. In save
// mode name_change still fills the comment box from an existing LUMAREX file.
void FileIO::TxtFile_Change() {
    if (!save_mode()) PicPrev.canvas().cls();
    if (chooser().name_change(head_items) && !save_mode()) preview_draw();
}

// In open mode, a valid name and an acceptable file close the dialog. Save mode adds the comment
// check, then turns the name into its save form before the overwrite question.
void FileIO::BtnOK_Click() {
    FileChooser c = chooser();
    if (!c.accept_name()) return;
    if (!save_mode()) {
        if (c.accept_open()) c.close_chosen();
        return;
    }
    if (!c.accept_comment()) return;
    prog_.xchg.dlg_file = drawing_save_name(prog_.xchg.dlg_file);
    if (!c.confirm_overwrite()) return;
    c.close_chosen();
}

// Clears the name and leaves ok_dir unset.
void FileIO::btnCancel_Click() {
    prog_.xchg.dlg_file.clear();
    unload();
}

// Open mode reloads the rows from the chosen file each time. A file that is not LUMAREX or has an
// unknown header is reported and leaves the preview empty; other statuses still draw whatever
// figures came back.
void FileIO::preview_draw() {
    forms::Canvas& canvas = PicPrev.canvas();
    if (!save_mode()) {
        prev_line.clear();
        prev_cnt = 0;
        const DrawingData data = read_drawing_file(prog_.xchg.dlg_dir + prog_.xchg.dlg_file,
                                                   HeaderRule::first_line);
        if (data.status == DrawingStatus::not_lumarex ||
            data.status == DrawingStatus::unknown_header) {
            app().prompter().msg_box("LUMAREXファイルではありません");
            return;
        }
        for (const DrawingFigure& f : data.figures) prev_line.push_back(f.v);
        prev_cnt = static_cast<int>(prev_line.size());
    }
    const std::optional<PreviewView> v = preview_view(prev_line);
    if (!v) return;
    // Top is cy + half and bottom is cy - half, so y grows upward.
    canvas.scale(v->cx - v->half, v->cy + v->half, v->cx + v->half, v->cy - v->half);
    for (const auto& r : prev_line) {
        std::int16_t colour = 15;
        // Column 6 is the colour; a value that does not convert to a whole number 0..15 draws as
        // 15.
        if (!vb::cint(r[6], colour) || colour < 0 || colour > 15) colour = 15;
        canvas.line(r[1], r[2], r[3], r[4], forms::Color::qb(colour));
    }
}

}  // namespace lmx
