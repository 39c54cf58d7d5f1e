#include "main_program/cad_exchange/file_io_dlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "main_program/cad_exchange/drawing_file.h"
#include "platform/forms/application.h"
#include "platform/items.h"
#include "platform/vbfmt.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgButtons;
using forms::MsgIcon;
using forms::MsgResult;

bool is_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool is_lumarex(const std::string& item) { return item.find("LUMAREX") != std::string::npos; }

// The first Input item of an existing file holds "LUMAREX".
bool lumarex_file(const std::string& path) {
    const auto items = head_items_of(path);
    return items && is_lumarex((*items)[0]);
}

}  // namespace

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

std::optional<std::array<std::string, 2>> head_items_of(const std::string& path) {
    std::optional<items::ItemReader> r = items::ItemReader::open(path);
    if (!r) return std::nullopt;
    std::array<std::string, 2> items;
    for (std::string& item : items) item = r->next_item().value_or("");
    return items;
}

FileIO::FileIO(forms::Application& app, Program& prog)
    : Form(app, "FileIO", "", {0, 0, 10815, 3510}),
      prog_(prog) {
    set_border_style(forms::BorderStyle::FixedDialog);
    set_control_box(false);
    set_min_button(false);
    set_max_button(false);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::CenterOwner);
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

std::string FileIO::folder() const {
    std::string dir = File1.path();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

MsgResult FileIO::ask(const std::string& text, MsgButtons buttons, MsgIcon icon) {
    return app().prompter().msg_box(text, buttons, icon, caption());
}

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
        TxtFile.set_enabled(false);
        TxtCom.set_enabled(false);
        File1.set_pattern("*.lmx;*.lx6");
    }
    const std::string& dir = prog_.xchg.dlg_dir;
    Drive1.set_drive(dir);
    Dir1.set_path(dir);
    File1.set_path(dir);
}

void FileIO::Drive1_Change() {
    if (Dir1.set_path(Drive1.drive())) return;
    app().prompter().msg_box("ドライブの準備ができていません．", MsgButtons::Ok, MsgIcon::Critical,
                             "ドライブ選択");
    Drive1.set_drive(prog_.link.app_dir);
}

void FileIO::Dir1_Change() { File1.set_path(Dir1.path()); }

void FileIO::File1_Click() {
    prog_.xchg.dlg_dir = folder();
    TxtFile.set_text(File1.file_name());
}

void FileIO::TxtFile_Change() {
    if (!save_mode()) PicPrev.canvas().cls();
    if (TxtFile.text().empty()) return;
    prog_.xchg.dlg_file = TxtFile.text();
    prog_.xchg.dlg_dir = folder();
    if (!plain_file_name(prog_.xchg.dlg_file)) return;
    const std::string path = prog_.xchg.dlg_dir + prog_.xchg.dlg_file;
    if (!is_file(path)) return;
    head_items = head_items_of(path).value_or(std::array<std::string, 2>{});
    if (!is_lumarex(head_items[0])) {
        TxtCom.set_text("");
        return;
    }
    TxtCom.set_text(head_items[1] == "M=0" ? "コメント無し" : head_items[1]);
    if (!save_mode()) preview_draw();
}

void FileIO::BtnOK_Click() {
    auto& x = prog_.xchg;
    x.dlg_file = TxtFile.text();
    x.dlg_comment = TxtCom.text();
    if (x.dlg_file.empty()) {
        ask("ファイル名がありません．", MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    if (!plain_file_name(x.dlg_file)) {
        ask("ファイル名に使用できない文字（/ \\ .. など）が含まれています．", MsgButtons::Ok,
            MsgIcon::Exclamation);
        return;
    }
    x.dlg_dir = folder();

    if (!save_mode()) {
        const std::string path = x.dlg_dir + x.dlg_file;
        if (is_file(path) && !lumarex_file(path)) {
            ask("選択したファイルはLUMAREXのデータファイルではありません．", MsgButtons::Ok,
                MsgIcon::Exclamation);
            return;
        }
        unload();
        return;
    }

    if (!comment_storable(x.dlg_comment)) {
        ask("コメントに改行や保存できない文字が含まれています．", MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    x.dlg_file = drawing_save_name(x.dlg_file);
    const std::string path = x.dlg_dir + x.dlg_file;
    std::error_code ec;
    if (fs::exists(path, ec)) {
        if (ask("同名のファイルがあります．上書きしてもよろしいですか？", MsgButtons::OkCancel,
                MsgIcon::Exclamation) != MsgResult::Ok)
            return;
        if (!lumarex_file(path) &&
            ask("元のファイルはLUMAREXのデータファイルではありません．\r\n本当に上書きしてもよろしいですか？",
                MsgButtons::OkCancel, MsgIcon::Critical) != MsgResult::Ok)
            return;
    }
    unload();
}

void FileIO::btnCancel_Click() {
    prog_.xchg.dlg_file.clear();
    unload();
}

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
    canvas.scale(v->cx - v->half, v->cy + v->half, v->cx + v->half, v->cy - v->half);
    for (const auto& r : prev_line) {
        std::int16_t colour = 15;
        if (!vb::cint(r[6], colour) || colour < 0 || colour > 15) colour = 15;
        canvas.line(r[1], r[2], r[3], r[4], forms::Color::qb(colour));
    }
}

}  // namespace lmx
