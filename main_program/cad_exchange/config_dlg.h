// config_dlg ("設定"): the settings dialog of the drawing window. Chord
// counts and the arc rule, the snap size, the axis angles, the centre-mark
// size, the hidden-line and file-dialog options, the automatic-isometric
// tolerance, the Illustrator module (LMX_Ill.ini) and the centre lines of
// circles read from the CAD program.
//
// The object lives as long as the program: the values OK stores are held
// here as pending values and keep them from one opening to the next.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "platform/text.h"
#include <string>

#include "main_program/cad_exchange/drawing_file.h"
#include "main_program/cad_exchange/exchange.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace lmx {

// The Illustrator module list of LMX_Ill.ini: row 0 "使用しない", rows
// 1..illust_cnt from the file.
inline constexpr int kIllustRows = 11;
struct IllustList {
    std::array<std::string, kIllustRows> illust_names{};
    std::array<std::string, kIllustRows> illust_exes{};
    std::int16_t illust_cnt = 0;
    int position = 0;  // line 2 of the file: the chosen row, -1 none
};

// The file in `dir`, found whatever the letter case of its name; `dir`/name
// when there is none.
std::filesystem::path find_file_nocase(const std::string& dir, const std::string& name);
// Where LMX_Ill.ini is kept: the program folder when it is the work folder;
// otherwise the user's work folder, which is read first (the program
// folder's copy is read while the user has none).
std::filesystem::path illust_list_file(const LinkState& link, bool for_writing = false);
// Reads LMX_Ill.ini as the settings dialog does (at most 10 module rows);
// an empty list when the file is missing or cannot be read (`fault` tells
// which).
IllustList read_illust_list(const std::filesystem::path& path, text::ReadFault* fault = nullptr);
// The module list and the choice the dialog and the hand-off take: the rows
// of the installed file (the program folder's), the chosen row from the
// user's copy in the work folder while there is one, so that modules
// installed after the copy was written are offered. A file that cannot be
// read gives what the other holds; `fault` tells why and `file` names it.
IllustList read_illust_settings(const LinkState& link, text::ReadFault* fault = nullptr,
                                std::filesystem::path* file = nullptr);
// Writes the chosen row on lines 1 and 2 and the module rows after them;
// never over a file that exists and cannot be read.
bool write_illust_list(const std::filesystem::path& path, const IllustList& list, int chosen,
                       std::string* error = nullptr, text::ReadFault* fault = nullptr);
inline constexpr const char* kIllustNotKeptMsg = "選択したIllustrator作図モジュールは記憶されませんでした。";

class config_dlg : public forms::Form {
public:
    config_dlg(forms::Application& app, Exchange prog, DrawingWindowPort& win);

    // 直線補完 設定
    forms::Frame FrmDev{*this, "FrmDev", {120, 120, 4560, 2160}, "直線補完 設定"};
    forms::Label LblDev{FrmDev, "LblDev", {120, 330, 3240, 255}, "円の直線補完時の分割数"};
    forms::TextBox dev{FrmDev, "dev", {3480, 300, 855, 285}};
    forms::Label LblDevTyuu{FrmDev, "LblDevTyuu", {120, 690, 3240, 255}, "投影する円柱／円錐の円の分割数"};
    forms::TextBox dev_tyuu{FrmDev, "dev_tyuu", {3480, 660, 855, 285}};
    forms::CheckBox ArcDevChk{FrmDev, "ArcDevChk", {120, 1080, 255, 255}};
    forms::Label LimLbl{FrmDev, "LimLbl", {420, 1110, 3960, 255}, "次の円弧は         分割する"};
    forms::Label LimLbl2{FrmDev, "LimLbl2", {420, 1470, 3960, 255}, "中心角        度以下"};
    forms::Label LimLbl3{FrmDev, "LimLbl3", {420, 1830, 3960, 255}, "半径            / 円弧長        以上"};
    // The boxes sit in the blanks of the three labels.
    forms::TextBox ArcDevTxt{FrmDev, "ArcDevTxt", {1320, 1080, 405, 285}, "12"};
    forms::TextBox LimAngTxt{FrmDev, "LimAngTxt", {975, 1440, 360, 285}, "45"};
    forms::TextBox LimRadTxt{FrmDev, "LimRadTxt", {795, 1800, 555, 285}, "100"};
    forms::TextBox LimLenTxt{FrmDev, "LimLenTxt", {2055, 1800, 360, 285}, "10"};

    // 選択図形の誤差補正 設定
    forms::Frame FrmSnap{*this, "FrmSnap", {120, 2400, 4560, 720}, "選択図形の誤差補正 設定"};
    forms::Label LblSnap{FrmSnap, "LblSnap", {120, 330, 3240, 255}, "強制補正する最小サイズ"};
    forms::TextBox Text1{FrmSnap, "Text1", {3480, 300, 855, 285}};

    // 投影 角度指定
    forms::Frame FrmAng{*this, "FrmAng", {120, 3240, 4560, 1560}, "投影 角度指定"};
    forms::ControlArray<forms::OptionButton> orijinal_angle{"orijinal_angle"};
    forms::Label Label2{FrmAng, "Label2", {240, 1140, 360, 255}, "Y="};
    forms::TextBox y_org_ang{FrmAng, "y_org_ang", {600, 1110, 855, 285}};
    forms::Label Label3{FrmAng, "Label3", {1800, 1140, 360, 255}, "X="};
    forms::TextBox x_org_ang{FrmAng, "x_org_ang", {2160, 1110, 855, 285}};

    // 中心点サイズ
    forms::Frame FrmCen{*this, "FrmCen", {120, 4920, 4560, 1320}, "中心点サイズ"};
    forms::ControlArray<forms::OptionButton> Option1{"Option1"};

    // 隠線処理 設定
    forms::Frame FrmHide{*this, "FrmHide", {4800, 120, 4560, 600}, "隠線処理 設定"};
    forms::CheckBox ChkHideExt{FrmHide, "ChkHideExt", {120, 270, 4320, 255},
                               "押し出し・くり貫きで隠線処理はしない．"};

    // データファイル入出力選択ダイアログ
    forms::Frame FrmFileIO{*this, "FrmFileIO", {4800, 840, 4560, 600},
                           "データファイル入出力選択ダイアログ"};
    forms::CheckBox ChkFileIO{FrmFileIO, "ChkFileIO", {120, 270, 4320, 255},
                              "Windows標準（ﾌﾟﾚﾋﾞｭｰ無し・ﾈｯﾄﾜｰｸ対応)"};

    // 自動アイソメ　設定
    forms::Frame FrmIsom{*this, "FrmIsom", {4800, 1560, 4560, 720}, "自動アイソメ　設定"};
    forms::Label LblIsom{FrmIsom, "LblIsom", {120, 330, 3240, 255}, "三面図間で同一とする座標誤差範囲"};
    forms::TextBox TxtIsomGosa{FrmIsom, "TxtIsomGosa", {3480, 300, 855, 285}};

    // Illustrator書出し設定
    forms::Frame FrmIllust{*this, "FrmIllust", {4800, 2400, 4560, 720}, "Illustrator書出し設定"};
    forms::ComboBox combIllust{FrmIllust, "combIllust", {120, 270, 4320, 300},
                               forms::ComboStyle::DropdownList};

    // 円に中心線を追加するか
    forms::Frame FrmCenterAdd{*this, "FrmCenterAdd", {4800, 3240, 4560, 1320},
                              "円に中心線を追加するか"};
    forms::ControlArray<forms::OptionButton> OptCenterAdd{"OptCenterAdd"};

    forms::CommandButton ok{*this, "ok", {6480, 5820, 1335, 375}, "OK"};
    forms::CommandButton cansel{*this, "cansel", {7920, 5820, 1335, 375}, "ｷｬﾝｾﾙ"};

    // Pending values, stored by OK.
    double pend_dev = 0.0;        // chord count of a full circle (last numeric text)
    double pend_dev_tyuu = 0.0;   // chord count of projected cylinders and cones
    std::int16_t pend_arc_num = 0;
    double pend_lim_ang = 0.0;
    double pend_lim_rad = 0.0;
    double pend_lim_len = 0.0;
    std::int16_t pend_ang_no = 0;
    double pend_ang_x = 0.0;
    double pend_ang_y = 0.0;
    std::int16_t pend_cen_size = 0;

    // The module list, and the module chosen by the last OK.
    IllustList illust;
    std::string illust_name;
    std::string illust_exe;

    void Form_Load();
    void dev_Change();
    void dev_tyuu_Change();
    void ArcDevTxt_Change();
    void LimAngTxt_Change();
    void LimRadTxt_Change();
    void LimLenTxt_Change();
    void ArcDevChk_Click();
    void orijinal_angle_Click(int index);
    void x_org_ang_Change();
    void y_org_ang_Change();
    void Option1_Click(int index);
    void Text1_Change();
    void TxtIsomGosa_Change();
    void ChkHideExt_Click();
    void ChkFileIO_Click();
    void ok_Click();
    void cansel_Click();

private:
    void set_angle_inputs_enabled(bool on);
    void set_arc_inputs_enabled(bool on);
    // The checks of the boxes the OK takes, in order: true with the pending
    // values taken from the boxes as they stand, else the first box that
    // holds no value of its range refused and focused.
    bool boxes_taken();
    void advise(const std::string& text);

    // The values stored at once, as they were when the dialog opened.
    struct AtOnce {
        double snap_tol, isom_tol;
        std::int16_t hide_ext_off, file_io_std;
    };

    Exchange prog_;
    DrawingWindowPort& win_;
    AtOnce at_open_{};
};

}  // namespace lmx
