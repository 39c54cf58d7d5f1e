// FileIO: the program's own chooser of drawing data files, with folder and
// file lists, the comment of the file and a small preview of its figures.
// The caller sets dlg_mode (0 open, 1 save) and shows it modally; afterwards
// chooser_took_file tells whether its OK took a file, dlg_dir + dlg_file.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main_program/cad_exchange/exchange.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/forms/prompter.h"
#include "platform/text.h"

namespace lmx {

// Centre and half size of a preview of end points; nullopt when the points
// have no extent.
struct PreviewView {
    double cx = 0.0, cy = 0.0, half = 0.0;
};
std::optional<PreviewView> preview_view(const std::vector<std::array<double, kRowCols>>& rows);

// The first Input item of a file and its second line whole, the comment
// (empty texts for what the file does not hold); nullopt when the file cannot
// be read (`fault` tells why).
std::optional<std::array<std::string, 2>> head_items_of(const std::string& path, text::ReadFault* fault = nullptr);

// The chooser logic of the data file dialogs laid out as FileIO (drive, folder
// and file lists, file name and comment boxes), working on dlg_dir, dlg_file
// and dlg_comment. Messages carry the dialog's caption.
// The overwrite questions for the file really written at `path`, under the
// title `title`: none when it does not exist; false when the user declines.
bool confirm_overwrite(forms::Prompter& ui, const std::string& path, const std::string& title);

// The folder a file dialog opens in: the last folder a dialog took; before
// any (the first start) the folder the program was started from, the home
// folder or the work folder, the first the user may write in, so that a
// program folder shared by all users is never offered.
std::string dialog_folder(Exchange prog);

struct FileChooser {
    forms::Form& form;
    Exchange prog;
    forms::DriveListBox& drive;
    forms::DirListBox& dirs;
    forms::FileListBox& files;
    forms::TextBox& name_box;
    forms::TextBox& comment_box;
    std::string& ok_dir;  // the dialog's record of the folder its OK took

    bool save_mode() const { return prog.xchg.dlg_mode == 1; }
    std::string folder() const;  // the file list's folder with a trailing separator
    std::string chosen_path() const { return prog.xchg.dlg_dir + prog.xchg.dlg_file; }
    forms::MsgResult ask(const std::string& text, forms::MsgButtons buttons, forms::MsgIcon icon);

    // Load: the name and comment boxes locked when opening; the lists on dlg_dir.
    void load();
    void drive_change();
    void dir_change();
    void file_click();
    // File name typed or picked: takes it and the folder. True when it names
    // a LUMAREX file, whose comment then stands in the comment box; `head`
    // gets the first two items of any existing file.
    bool name_change(std::array<std::string, 2>& head);
    // OK: takes the name and comment; false (with the message) when the name
    // is empty or not a plain file name.
    bool accept_name();
    // OK when opening: false (with the message) for an existing file that is
    // not a LUMAREX one.
    bool accept_open();
    // OK when saving: false (with the message) for a comment that cannot be stored.
    bool accept_comment();
    // OK when saving: the overwrite questions for an existing file; false
    // when the user declines.
    bool confirm_overwrite();
    // OK has taken the file: the folder is recorded and the dialog closes.
    void close_chosen();
};

// After a chooser was shown modally: true when its OK took a file. dlg_dir
// becomes the folder OK took again (the owner's activation at the dialog's
// close may have read the remembered one back), and `remember` stores it.
// A folder the settings file cannot hold is kept for the run; the user is
// told once for each such folder that it will not be remembered.
bool chooser_took_file(Exchange prog, forms::Prompter& ui, const std::string& ok_dir,
                       const std::function<void()>& remember);
inline constexpr const char* kDirNotKeptMsg =
    "次のフォルダ名には設定ファイルに保存できない文字が含まれているため、次回の起動時には記憶されていません：";

class FileIO : public forms::Form {
public:
    FileIO(forms::Application& app, Exchange prog);

    forms::PictureBox PicPrev{*this, "PicPrev", {120, 120, 3255, 3255}};
    forms::DriveListBox Drive1{*this, "Drive1", {3480, 120, 3255, 300}};
    forms::DirListBox Dir1{*this, "Dir1", {3480, 480, 3255, 1770}};
    forms::FileListBox File1{*this, "File1", {6840, 120, 3855, 2250}};
    forms::Label Label1{*this, "Label1", {3480, 2640, 900, 255}, "ﾌｧｲﾙ名(&F)"};
    forms::TextBox TxtFile{*this, "TxtFile", {4440, 2520, 4575, 270}};
    forms::Label Label2{*this, "Label2", {3480, 3000, 900, 255}, "ｺﾒﾝﾄ(&C)"};
    forms::TextBox TxtCom{*this, "TxtCom", {4440, 3000, 4575, 270}};
    forms::CommandButton BtnOK{*this, "BtnOK", {9240, 2520, 1335, 375}};
    forms::CommandButton btnCancel{*this, "btnCancel", {9240, 3000, 1335, 375}, "ｷｬﾝｾﾙ"};

    // Figures of the preview (columns 0..6 as in fix_dat) and their count.
    std::vector<std::array<double, kRowCols>> prev_line;
    int prev_cnt = 0;
    // The first two Input items of the chosen file.
    std::array<std::string, 2> head_items;
    // The folder OK took; empty when the dialog closed without it.
    std::string ok_dir;

    void Form_Load();
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void TxtFile_Change();
    void BtnOK_Click();
    void btnCancel_Click();
    void preview_draw();

private:
    bool save_mode() const { return prog_.xchg.dlg_mode == 1; }
    FileChooser chooser() { return {*this, prog_, Drive1, Dir1, File1, TxtFile, TxtCom, ok_dir}; }

    Exchange prog_;
};

}  // namespace lmx
