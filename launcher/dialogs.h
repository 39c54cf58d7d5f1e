// The launcher's small windows: the splash, the version dialog with the
// update settings, the live-update confirmation, the support dialog with the
// maker's links and the drawing-file association dialog.
#pragma once

#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace lmx::launcher {

// Only the name is declared here. Each window below keeps a reference to it, and the Launcher
// holds all of these windows as members, so that reference lasts as long as the window.
class Launcher;

// Background of the launcher's windows.
inline constexpr forms::Color kLauncherBack = forms::Color::rgb(210, 209, 200);

// Draws the program's icon, a wire cube in isometric view, into a picture box.
void draw_cube_icon(forms::PictureBox& box, forms::Color back, forms::Color pen);

// Splash: closes itself after 2 seconds, or at a click or a key.
class LmxSplash : public forms::Form {
public:
    LmxSplash(forms::Application& app, Launcher& launcher);

    // The picture box covers the splash. The two labels below take it as their parent, not the
    // form, so they are drawn on the picture.
    forms::PictureBox Picture1{*this, "Picture1", {0, 0, 6960, 3000}};
    forms::Label LblTitle{Picture1, "LblTitle", {4950, 1080, 1800, 600}, "LUMAREX6"};
    forms::Label LblVer{Picture1, "LblVer", {4950, 1680, 1800, 300}};
    // The 2000 matches the two seconds after which the splash closes itself.
    forms::Timer Timer1{*this, "Timer1", 2000, true};

    void Form_Load();
    // Closing the splash is only unload(); no other state is touched here.
    void close_splash() { unload(); }

private:
    Launcher& L;
};

// Holds the version labels, the auto-update tick with its interval list, and four buttons whose
// handlers are defined outside this header.
class Version : public forms::Form {
public:
    Version(forms::Application& app, Launcher& launcher);

    forms::Label Label2{*this, "Label2", {480, 120, 4695, 255}, "Tindrelソフトウェア　LUMAREX6"};
    // Unlike Label2, this label gets no text in its declaration.
    forms::Label LblVersion{*this, "LblVersion", {480, 480, 4695, 255}};
    forms::CheckBox ChkAutoUpdate{*this, "ChkAutoUpdate", {480, 1680, 3015, 255}, "自動ｱｯﾌﾟﾃﾞｰﾄを有効にする"};
    // Drop-down list style: the user can only pick one of its entries and cannot type a value.
    forms::ComboBox ComboDate{*this, "ComboDate", {3600, 1680, 735, 345}, forms::ComboStyle::DropdownList};
    forms::Label Label1{*this, "Label1", {4440, 1740, 615, 255}, "日ごと"};
    forms::CommandButton BtnUpDate{*this, "BtnUpDate", {240, 2160, 1815, 375}, "手動ｱｯﾌﾟﾃﾞｰﾄ"};
    forms::CommandButton BtnSupport{*this, "BtnSupport", {2160, 2160, 1815, 375}, "ｻﾎﾟｰﾄ情報"};
    forms::CommandButton BtnOK{*this, "BtnOK", {4080, 2160, 1095, 855}, "戻る"};
    forms::CommandButton BtnExtConnect{*this, "BtnExtConnect", {2160, 2640, 1815, 375}, "拡張子関連づけ"};

    void Form_Load();
    void BtnOK_Click();
    void BtnUpDate_Click();
    void BtnSupport_Click();
    void BtnExtConnect_Click();

private:
    // The launcher owns this window, not the other way round.
    Launcher& L;
};

// The live-update confirmation ("update").
class Update : public forms::Form {
public:
    Update(forms::Application& app, Launcher& launcher);

    forms::Label Label1{*this, "Label1", {240, 120, 4935, 240},
                        "ソフトウェアの最新ファイルをインターネット経由で取得します。"};
    forms::Label Label3{*this, "Label3", {240, 360, 4935, 240},
                        "インターネットに接続していることを確認してから実行して下さい。"};
    forms::Label Label4{*this, "Label4", {240, 720, 4935, 240}, "なお、このコマンド選択メニューは一旦終了しますので"};
    forms::Label Label2{*this, "Label2", {240, 960, 4935, 240},
                        "アップデートが完了してから再度メニューを起動して下さい。"};
    forms::CommandButton BtnCancel{*this, "BtnCancel", {840, 1440, 1215, 375}, "キャンセル"};
    forms::CommandButton BtnUpDate{*this, "BtnUpDate", {3240, 1440, 1215, 375}, "OK"};

    // Cancel only closes this window; nothing is started or written.
    void BtnCancel_Click() { unload(); }
    void BtnUpDate_Click();

private:
    Launcher& L;
};

class Support : public forms::Form {
public:
    Support(forms::Application& app, Launcher& launcher);

    forms::PictureBox Picture1{*this, "Picture1", {120, 120, 6375, 3855}};
    // Both arrays hold only their names here; no labels are placed in this declaration.
    forms::ControlArray<forms::Label> Label1{"Label1"};
    forms::ControlArray<forms::Label> LblURL{"LblURL"};
    forms::Label LblMailto{Picture1, "LblMailto", {2160, 2640, 3975, 255}};
    forms::CommandButton BtnOK{*this, "BtnOK", {2280, 4200, 1935, 375}, "OK"};

    // `index` tells which label of the LblURL array was clicked.
    void LblURL_Click(int index);
    void LblMailto_Click();
    void BtnOK_Click() { unload(); }

private:
    Launcher& L;
    bool focus_ok_ = false;
};

// The drawing-file association dialog.
class ExtConnect : public forms::Form {
public:
    ExtConnect(forms::Application& app, Launcher& launcher);

    forms::CheckBox ChkExtConnect{*this, "ChkExtConnect", {240, 360, 3615, 255},
                                  "拡張子（lx6）をLUMAREX6に関連づけする"};
    // Stands for the picture button.
    forms::CommandButton BtnKanren{*this, "BtnKanren", {3960, 120, 735, 690}};

    void Form_Load();
    void BtnKanren_Click();

private:
    Launcher& L;
};

}  // namespace lmx::launcher
