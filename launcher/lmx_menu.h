// The launcher's main window "LmxMenu", the start object: its load is the
// launcher's start-up (single instance, settings, CAD list, association, the
// work folder and its files, the update schedule); its buttons start the
// drawing program or the chosen CAD's drawing utility.
#pragma once

#include <string>

#include "launcher/launcher_files.h"
#include "platform/forms/controls.h"
#include "platform/forms/drawn.h"
#include "platform/forms/form.h"

namespace lmx::launcher {

class Launcher;

inline constexpr const char* kMenuCaption = "LMX6ｺﾏﾝﾄﾞ選択ﾒﾆｭｰ";
inline constexpr const char* kRootInstallMsg =
    "ルートディレクトリにインストールされています．\r\n\r\nサブディレクトリに再インストールしてください．";
inline constexpr const char* kRootInstallTitle = "インストール先チェック";
inline constexpr const char* kMenuRunningMsg = "LMX6ｺﾏﾝﾄﾞ選択ﾒﾆｭｰは既に起動しています。";
// A program or file that is not the user's or root's alone, named with why.
inline constexpr const char* kNotStartedMsg = "次のプログラムは起動しません：";
inline constexpr const char* kNotCopiedMsg = "次のファイルは作業フォルダにコピーしません：";
inline constexpr const char* kNotAssociatedMsg = "次のプログラムには拡張子を関連づけしません：";
// The utility button with no CAD chosen, or a CAD without a utility.
inline constexpr const char* kNoCadChosenMsg = "CAD通信設定で CAD を選んでください。";
inline constexpr const char* kNoUtilityMsg = "次の CAD には作図ユーティリティがありません：";
// The CAD list `list` chooses a row `n` it does not have.
std::string cad_not_listed_message(const std::filesystem::path& list, int n);

class LmxMenu : public forms::Form {
public:
    LmxMenu(forms::Application& app, Launcher& launcher);

    forms::Image Image1{*this, "Image1", {120, 120, 3495, 855}, forms::drawn("title.xpm")};
    forms::ControlArray<forms::CommandButton> BtnCmd{"BtnCmd"};

private:
    bool buttons_made_ = make_buttons();  // the start buttons lie under their pictures

public:
    forms::PictureBox Picture2{*this, "Picture2", {480, 1260, 330, 360}};
    forms::PictureBox PicUtl{*this, "PicUtl", {480, 2160, 255, 255}};
    // Stand for the picture buttons.
    forms::CommandButton BtnTutori{*this, "BtnTutori", {120, 2760, 1335, 1215}, "チュートリアル"};
    forms::CommandButton BtnVersion{*this, "BtnVersion", {1560, 2760, 2055, 615}, "バージョン情報"};
    forms::CommandButton BtnCancel{*this, "BtnCancel", {1560, 3480, 2055, 495}, "終了"};
    forms::Label Label1{*this, "Label1", {360, 4260, 1200, 255}, "CAD通信設定"};
    forms::ComboBox ComboCAD{*this, "ComboCAD", {1560, 4200, 1575, 300}, forms::ComboStyle::DropdownList};
    forms::CheckBox ChkEnd{*this, "ChkEnd", {360, 4680, 3135, 255}, "コマンド起動と同時にメニューを終了"};
    forms::CheckBox ChkIconMenu{*this, "ChkIconMenu", {360, 5040, 3135, 255}, "アイコンメニューを同時起動する"};

    CadList cad_list;

    void Form_Load();
    void Form_Unload();
    void BtnCmd_Click(int index);
    void BtnCancel_Click();
    void ComboCAD_Click();
    void BtnTutori_Click();
    void BtnVersion_Click();

    // Stores the association flag in the work folder's LMX6.MNU at once, the
    // file's other values unchanged, so the choice holds however the
    // launcher ends. False with the reason when it could not be stored; a
    // file the user made read-only is kept (said once a run).
    bool keep_association_choice(std::string* error = nullptr);

private:
    void apply_association();
    bool make_buttons();
    // Start-up in the program folder (false: go to the per-user folder).
    bool program_folder_start();
    bool update_schedule();
    // Start-up in the per-user work folder; ends the program on failure.
    void user_folder_start();
    bool user_folder_steps();

    void take_menu_settings(const MenuSettings& m);
    // A settings file that exists but cannot be read: named with the reason.
    void tell_unreadable(const std::filesystem::path& file, text::ReadFault fault);
    enum class Saved { written, failed, kept };
    // LMX6.MNU from the window; a file named unreadable at the start is kept,
    // one the user made read-only too (said once a run); `error` gets the
    // reason of a failure.
    Saved save_menu_settings(std::string* error = nullptr);
    // The first store refused by a read-only LMX6.MNU says so.
    void tell_read_only(const std::filesystem::path& file, const std::string& why);
    bool read_only_told_ = false;
    void fill_cad_combo();
    void select_cad_row();
    // Starts the program `name` of `folder` there; a program that is not
    // trusted is named with why.
    bool start_from(const std::string& folder, const std::string& name);
    bool start_main_program();
    bool start_utility();

    Launcher& L;
    // The CAD list came from a file that could be read: only such a list is
    // written to the work folder.
    bool cad_list_read_ = false;
    // The program last named as not associated, said once.
    std::string refused_told_;
};

}  // namespace lmx::launcher
