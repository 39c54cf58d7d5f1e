// Perspective-settings logs (.lxg): the header line, a comment and the six
// eye values, one Print item a line. FilePers chooses, previews, opens and
// saves them.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "main_program/cad_exchange/file_io_dlg.h"
#include "main_program/cad_exchange/exchange.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/forms/prompter.h"

namespace lmx {

inline constexpr const char* kPersLogHeader = "LUMAREX Ver5 PersSetting Data";
inline constexpr const char* kPersLogNotLog = "LUMAREX設定ファイルではありません";
inline constexpr const char* kPersLogNotSaved = "ｴﾗｰ：設定ログの保存ができませんでした。";

// Writes the header, the comment and pers_rot, pers_dist, pers_side,
// pers_height, pers_view_ang, pers_target. False with the reason when the
// file could not be written.
bool pers_log_write_file(const std::string& path, const PersState& s, const std::string& comment,
                         std::string* error = nullptr);

enum class PersLogRead { ok, unreadable, not_log, short_record };
// Reads the records of a log into the parameter set (the last record wins)
// and recomputes the radian values. A record that does not start with the
// header stops the reading with not_log; values read before stay. A record
// that ends early or holds a value that is not a number stops with
// short_record; it changes nothing, the records before it stay taken. A
// value the settings dialog does not take (beyond a drawing's bound, a sight
// angle not between -90 and 90) is taken as its default: then `why` names
// each such line of the record taken and its default. For a file that cannot
// be read and for short_record, `why` gets the message naming the file and
// the reason.
PersLogRead pers_log_read_file(const std::string& path, PersState& s, std::string* why = nullptr);

// The dialog text of the six values of a log.
std::string pers_log_summary(const PersState& s);

class FilePers : public forms::Form {
public:
    FilePers(forms::Application& app, Exchange prog);

    forms::Frame Frame1{*this, "Frame1", {120, 120, 3255, 3255}, "設定"};
    forms::Label Label3{Frame1, "Label3", {120, 240, 3015, 2895}};
    forms::DriveListBox Drive1{*this, "Drive1", {3480, 120, 3255, 300}};
    forms::DirListBox Dir1{*this, "Dir1", {3480, 480, 3255, 1770}};
    forms::FileListBox File1{*this, "File1", {6840, 120, 3855, 2250}};
    forms::Label Label1{*this, "Label1", {3480, 2640, 900, 255}, "ﾌｧｲﾙ名(&F)"};
    forms::TextBox TxtFile{*this, "TxtFile", {4440, 2520, 4575, 270}};
    forms::Label Label2{*this, "Label2", {3480, 3000, 900, 255}, "ｺﾒﾝﾄ(&C)"};
    forms::TextBox TxtCom{*this, "TxtCom", {4440, 3000, 4575, 270}};
    forms::CommandButton BtnOK{*this, "BtnOK", {9240, 2520, 1335, 375}, "開く"};
    forms::CommandButton btnCancel{*this, "btnCancel", {9240, 3000, 1335, 375}, "ｷｬﾝｾﾙ"};

    void Form_Load();
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void TxtFile_Change();
    void BtnOK_Click();
    void btnCancel_Click();

    // dlg_dir + dlg_file into the parameter set; a file that is not a log
    // gives the message. False when the log could not be read (said with
    // its reason).
    bool pers_log_read();
    // The parameter set and dlg_comment into dlg_dir + dlg_file; false with
    // the reason when the file could not be written.
    bool pers_log_write(std::string* error = nullptr);
    // Open mode: reads the named log into the parameter set and shows its
    // values in Label3.
    void pers_log_preview();

    // The folder OK took; empty when the dialog closed without it.
    std::string ok_dir;

private:
    bool save_mode() const { return prog_.xchg.dlg_mode == 1; }
    FileChooser chooser() { return {*this, prog_, Drive1, Dir1, File1, TxtFile, TxtCom, ok_dir}; }

    Exchange prog_;
};

}  // namespace lmx
