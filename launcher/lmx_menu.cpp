#include "launcher/lmx_menu.h"

#include <cmath>
#include <optional>

#include "launcher/launcher.h"
#include "main_program/cad_exchange/link_requests.h"
#include "main_program/main_window/startup.h"
#include "platform/proc.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace lmx::launcher {

using forms::MsgButtons;
using forms::MsgIcon;

namespace {

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

int twips(float v) { return static_cast<int>(std::lround(v)); }

// A read that failed for another reason than a missing file (the fault is
// taken by reference: it is set by the read in the first argument).
bool unreadable(bool read, const text::ReadFault& fault) { return !read && fault != text::ReadFault::missing; }

}  // namespace

LmxMenu::LmxMenu(forms::Application& app, Launcher& launcher)
    : Form(app, "LmxMenu", kMenuCaption, {0, 0, 3750, 5385}), L(launcher) {
    set_border_style(forms::BorderStyle::FixedSingle);
    set_max_button(false);
    set_back_color(kLauncherBack);
    BtnCancel.set_cancel(true);
    PicUtl.set_back_color(kLauncherBack);
    BtnTutori.set_picture(forms::drawn("tutorial.xpm"));
    BtnVersion.set_picture(forms::drawn("version.xpm"));

    on_load = [this] { Form_Load(); };
    on_unload = [this] { Form_Unload(); };
    BtnCmd.bind(&forms::Control::on_click, [this](int i) { BtnCmd_Click(i); });
    BtnCancel.on_click = [this] { BtnCancel_Click(); };
    ComboCAD.on_click = [this] { ComboCAD_Click(); };
    BtnTutori.on_click = [this] { BtnTutori_Click(); };
    BtnVersion.on_click = [this] { BtnVersion_Click(); };
}

bool LmxMenu::make_buttons() {
    // The captions begin with full-width blanks: room for the pictures.
    BtnCmd.add(0, *this, forms::Rect{120, 1080, 3495, 705}, "　　　　アイコンメニューの起動");
    BtnCmd.add(1, *this, forms::Rect{120, 1920, 3495, 705}, "　　　作図ユーティリティの起動");
    BtnCmd.for_each([](int, forms::CommandButton& b) { b.set_style(forms::ButtonStyle::Graphical); });
    return true;
}

// ---- Start-up ----

std::string cad_not_listed_message(const fs::path& list, int n) {
    return "次のファイルで選ばれている " + std::to_string(n) + " 番目の CAD がありません：" + list.string() + "\r\n" +
           kNoCadChosenMsg;
}

void LmxMenu::Form_Load() {
    LauncherState& s = L.st;
    forms::Prompter& ui = app().prompter();

    // Another copy of this user's runs, or no lock can be made: either way
    // the user is told and this copy ends with a failure status.
    if (!L.lock.acquire(L.instance_lock)) {
        if (L.lock.holder_unseen())
            ui.msg_box(std::string(kMenuRunningMsg) + "\r\n" + L.lock.unseen_holder_message(), MsgButtons::Ok,
                       MsgIcon::Exclamation);
        else if (L.lock.error().empty())
            ui.msg_box(kMenuRunningMsg, MsgButtons::Ok, MsgIcon::Information);
        else
            ui.msg_box(L.lock.failure_message(), MsgButtons::Ok, MsgIcon::Critical);
        L.exit_status = 1;
        L.end_program();
        return;
    }
    s.app_dir = with_separator(L.paths.app_dir);
    if (is_root_folder(s.app_dir)) {
        ui.msg_box(kRootInstallMsg, MsgButtons::Ok, MsgIcon::Critical, kRootInstallTitle);
        L.exit_status = 1;
        L.end_program();
        return;
    }
    L.splash.show_modal();

    draw_cube_icon(Picture2, kLauncherBack, forms::Color::rgb(0, 0, 128));
    s.ext_assoc_on = 1;
    MenuSettings m;
    // Files of the program folder another user put there, or reached
    // through his link, are named and not read; those read are read as
    // they were judged (held while they are read).
    std::string refused;
    text::ReadFault fault = text::ReadFault::none;
    {
        text::FileHold held;
        const fs::path mnu = program_folder_file(s.app_dir, kMenuFile, &refused, &held);
        if (mnu.empty()) ui.msg_box(kProgramFileRefusedMsg + refused, MsgButtons::Ok, MsgIcon::Exclamation);
        if (!mnu.empty() && unreadable(read_menu_settings(mnu, m, &fault), fault)) tell_unreadable(mnu, fault);
    }
    take_menu_settings(m);

    {
        std::string list_refused;
        text::FileHold held;
        const fs::path ini = program_folder_file(s.app_dir, kCadLinkIni, &list_refused, &held);
        if (ini.empty() && list_refused != refused)
            ui.msg_box(kProgramFileRefusedMsg + list_refused, MsgButtons::Ok, MsgIcon::Exclamation);
        cad_list_read_ = !ini.empty() && read_cad_list(ini, cad_list, &fault);
        if (!ini.empty() && unreadable(cad_list_read_, fault)) tell_unreadable(ini, fault);
    }
    fill_cad_combo();
    select_cad_row();

    // A key store that cannot be read is named; the rule then changes nothing.
    std::string store;
    if (unreadable(text::read_bytes(L.assoc.store(), store, nullptr, &fault, text::kSettingsFileMax), fault))
        tell_unreadable(L.assoc.store(), fault);
    else if (fault == text::ReadFault::none && !registry::Registry::open(L.assoc.store()))
        tell_unreadable(L.assoc.store(), text::ReadFault::bad_content);

    if (ChkIconMenu.value() == 1 && !start_main_program()) L.sys.beep();

    s.work_dir = s.app_dir;
    if (!program_folder_start()) user_folder_start();
    // A choice the list has no row for leaves the CAD unchosen: said.
    const int n = cad_list.cad_sel();
    if (!L.ended() && cad_list_read_ && cad_list.cad_cnt() > 0 && (n < 1 || n > cad_list.cad_cnt()))
        ui.msg_box(cad_not_listed_message(file_in_folder(s.work_dir, kCadLinkIni), n), MsgButtons::Ok,
                   MsgIcon::Exclamation);
}

// The association follows the user's choice, read from the work folder's
// copy of LMX6.MNU where there is one: applied once the work folder is
// settled, before anything that may end the start.
void LmxMenu::apply_association() {
    const std::string refused = L.assoc.apply(L.st.ext_assoc_on, L.st.app_dir);
    if (!refused.empty() && refused != refused_told_)
        app().prompter().msg_box(kNotAssociatedMsg + refused, MsgButtons::Ok, MsgIcon::Exclamation);
    refused_told_ = refused;
}

bool LmxMenu::keep_association_choice(std::string* error) {
    const fs::path mnu = file_in_folder(L.st.work_dir, kMenuFile);
    MenuSettings m{static_cast<float>(left()), static_cast<float>(top()), ChkEnd.value(), L.st.ext_assoc_on,
                   ChkIconMenu.value()};
    text::ReadFault fault = text::ReadFault::none;
    // The file's other values stay as they were kept.
    if (!read_menu_settings(mnu, m, &fault) && fault != text::ReadFault::missing) return false;
    m.ext_assoc_on = L.st.ext_assoc_on;
    std::string why;
    if (write_menu_settings(mnu, m, &why, &fault)) return true;
    if (fault == text::ReadFault::read_only) {
        tell_read_only(mnu, why);
        return true;
    }
    if (error) *error = why;
    return false;
}

bool LmxMenu::program_folder_start() {
    LauncherState& s = L.st;
    s.vista_flag = 0;
    if (vista_rule(L.sys.major_version(), s.work_dir)) {
        s.vista_flag = -1;
        return false;
    }
    if (L.paths.force_user || !program_folder_for_cad(s.app_dir, L.paths.user_dir, app().prompter())) return false;
    // Rewriting the list is also the test that the program folder is writable.
    if (!write_cad_list(file_in_folder(s.app_dir, kCadLinkIni), cad_list)) return false;

    s.work_redirect = 0;
    const fs::path version = file_in_folder(s.app_dir, kVersionFile);
    if (!is_file(version) && !write_version_file(version)) return false;
    apply_association();
    return update_schedule();
}

bool LmxMenu::update_schedule() {
    LauncherState& s = L.st;
    const std::chrono::sys_days today = L.sys.today();
    s.auto_update_on = 0;
    s.update_interval_no = 0;
    s.update_last = today;

    const fs::path ini = file_in_folder(s.app_dir, kUpdateFile);
    text::ReadFault fault = text::ReadFault::none;
    // A date that cannot be read gives none: the check is due.
    UpdateSettings u{s.auto_update_on, s.update_interval_no, std::chrono::sys_days{}};
    if (unreadable(read_update_settings(ini, u, &fault), fault)) {
        // The schedule stays off; the file is left for the user to mend.
        tell_unreadable(ini, fault);
        return true;
    }
    if (fault == text::ReadFault::none) {
        s.auto_update_on = u.auto_update_on;
        s.update_interval_no = u.update_interval_no;
        s.update_last = u.update_last;
        const int days = update_interval_days(s.update_interval_no);
        const auto elapsed = (today - s.update_last).count();
        // A date after today is none the launcher wrote: due as well.
        if (s.auto_update_on == 1 && (elapsed >= days || elapsed < 0)) L.update.show_modal();
        return true;
    }
    L.update.show_modal();
    if (L.ended()) return true;
    if (!is_file(file_in_folder(s.app_dir, kUpdateFile)))
        return write_update_settings(file_in_folder(s.app_dir, kUpdateFile), UpdateSettings{0, 0, today});
    return true;
}

void LmxMenu::user_folder_start() {
    if (L.ended()) return;
    if (user_folder_steps()) {
        apply_association();
    } else if (!L.ended()) {
        app().prompter().msg_box(kWorkDirMsg, MsgButtons::Ok, MsgIcon::Exclamation, kWorkDirTitle);
        L.end_program();
    }
    if (L.ended()) L.exit_status = 1;
}

// Steps of the per-user start-up; false on a failure that still needs its
// message (a missing temporary folder shows its own and ends).
bool LmxMenu::user_folder_steps() {
    LauncherState& s = L.st;
    forms::Prompter& ui = app().prompter();
    s.work_redirect = -1;

    std::vector<std::string> folders;
    if (std::optional<std::string> own = L.sys.user_work_dir()) {
        if (own->empty() || fs::path(*own).is_relative()) {
            ui.msg_box(kNoTempMsg, MsgButtons::Ok, MsgIcon::Exclamation, kWorkDirTitle);
            L.end_program();
            return false;
        }
        folders.push_back(with_separator(*own));
    } else {
        std::string temp = L.sys.temp_path();
        temp = temp.substr(0, temp.find('\0'));
        std::error_code ec;
        if (temp.empty() || !fs::is_directory(temp, ec)) {
            ui.msg_box(kNoTempMsg, MsgButtons::Ok, MsgIcon::Exclamation, kWorkDirTitle);
            L.end_program();
            return false;
        }
        folders = windows_user_folders(temp, s.vista_flag == -1);
    }
    // The work folder is made closed to everybody else, whatever the mask.
    for (const std::string& f : folders)
        if (!proc::make_folders(f, f == folders.back() ? 0700 : 0755)) return false;
    const std::string settled = work_folder_for_cad(settle_work_folder(folders.back(), ui), ui);
    if (settled.empty()) return false;
    s.work_dir = with_separator(settled);

    std::vector<std::string> refused;
    if (!copy_program_files(s.app_dir, s.work_dir, nullptr, &refused)) return false;
    for (const std::string& r : refused) ui.msg_box(kNotCopiedMsg + r, MsgButtons::Ok, MsgIcon::Exclamation);

    const fs::path ini = file_in_folder(s.work_dir, kCadLinkIni);
    text::ReadFault fault = text::ReadFault::none;
    CadList own;
    const bool own_read = read_cad_list(ini, own, &fault);
    if (!own_read && fault != text::ReadFault::missing) {
        tell_unreadable(ini, fault);
        return false;
    }
    // The user's copy wins, unless it has no CAD rows and the program
    // folder's list was read: then that list fills it again. A list that
    // was not read never makes the copy.
    if (own_read && (own.cad_cnt() > 0 || !cad_list_read_)) cad_list = std::move(own);
    cad_list_read_ = cad_list_read_ || own_read;
    fill_cad_combo();
    if (cad_list_read_ && !write_cad_list(ini, cad_list)) return false;
    select_cad_row();

    const fs::path mnu = file_in_folder(s.work_dir, kMenuFile);
    MenuSettings m;
    if (read_menu_settings(mnu, m, &fault))
        take_menu_settings(m);
    else if (fault != text::ReadFault::missing)
        tell_unreadable(mnu, fault);  // the window keeps what it has
    return true;
}

void LmxMenu::take_menu_settings(const MenuSettings& m) {
    move({twips(m.left), twips(m.top), width(), height()});
    ChkEnd.set_value(m.chk_end);
    L.st.ext_assoc_on = static_cast<std::int16_t>(m.ext_assoc_on);
    ChkIconMenu.set_value(m.chk_icon_menu);
}

void LmxMenu::tell_unreadable(const fs::path& file, text::ReadFault fault) {
    app().prompter().msg_box(text::unreadable_file_message(file, fault), MsgButtons::Ok, MsgIcon::Exclamation);
}

LmxMenu::Saved LmxMenu::save_menu_settings(std::string* error) {
    MenuSettings m{static_cast<float>(left()), static_cast<float>(top()), ChkEnd.value(), L.st.ext_assoc_on,
                   ChkIconMenu.value()};
    const fs::path mnu = file_in_folder(L.st.work_dir, kMenuFile);
    text::ReadFault fault = text::ReadFault::none;
    std::string why;
    if (write_menu_settings(mnu, m, &why, &fault)) return Saved::written;
    if (fault == text::ReadFault::read_only) tell_read_only(mnu, why);
    if (error) *error = why;
    // A file that could not be read was named at start-up and is kept.
    return fault == text::ReadFault::none ? Saved::failed : Saved::kept;
}

void LmxMenu::tell_read_only(const fs::path& file, const std::string& why) {
    if (read_only_told_) return;
    read_only_told_ = true;
    app().prompter().msg_box(text::unwritable_file_message(file, why), MsgButtons::Ok, MsgIcon::Exclamation);
}

void LmxMenu::fill_cad_combo() {
    ComboCAD.clear();
    for (int n = 1; n <= cad_list.cad_cnt(); ++n) ComboCAD.add_item(cad_list.row(n).name);
}

// A selected number of 0 is taken as 1; the row is chosen when the list has it.
void LmxMenu::select_cad_row() {
    if (cad_list.cad_sel() == 0) cad_list.set_cad_sel(1);
    const int n = cad_list.cad_sel();
    if (n >= 1 && n <= cad_list.cad_cnt()) ComboCAD.set_list_index(n - 1);
}

void LmxMenu::Form_Unload() {
    // Closing the main window ends the launcher.
    for (forms::Form* f : app().forms())
        if (f != this && f->loaded()) f->unload();
}

// ---- Commands ----

bool LmxMenu::start_from(const std::string& folder, const std::string& name) {
    std::string refused;
    const std::optional<fs::path> exe = proc::resolve_program(folder, name, &refused);
    if (!exe && !refused.empty())
        app().prompter().msg_box(kNotStartedMsg + refused, MsgButtons::Ok, MsgIcon::Exclamation);
    return exe && L.sys.start_program(*exe, folder);
}

bool LmxMenu::start_main_program() { return start_from(L.st.app_dir, kMainProgram); }

bool LmxMenu::start_utility() {
    LauncherState& s = L.st;
    const int n = cad_list.cad_sel();
    const bool chosen = n >= 1 && n <= cad_list.cad_cnt();
    if (!chosen || cad_list.row(n).utl_exe.empty()) {
        app().prompter().msg_box(chosen ? kNoUtilityMsg + cad_list.row(n).name : std::string(kNoCadChosenMsg),
                                 MsgButtons::Ok, MsgIcon::Exclamation);
        return false;
    }
    // A running copy of the link program would take the request for its
    // own, one of the utility's refuses the new one: each is named first.
    LinkState link;
    link.work_dir = s.work_dir;
    link.link_exe = cad_list.row(n).link_exe;
    link.utl_exe = cad_list.row(n).utl_exe;
    if (link_busy(link, app().prompter()) || utl_busy(link, app().prompter())) return false;
    if (!write_utl_request(file_in_folder(s.work_dir, kParaFile))) return false;
    return start_from(s.work_dir, cad_list.row(n).utl_exe);
}

void LmxMenu::BtnCmd_Click(int index) {
    std::string why;
    fs::path lost;
    bool ok = save_menu_settings(&why) != Saved::failed;
    if (!ok) lost = file_in_folder(L.st.work_dir, kMenuFile);
    if (ok && cad_list_read_) {
        cad_list.set_cad_sel(static_cast<std::int16_t>(ComboCAD.list_index() + 1));
        const fs::path ini = file_in_folder(L.st.work_dir, kCadLinkIni);
        ok = write_cad_list(ini, cad_list, &why);
        if (!ok) lost = ini;
    }
    // Nothing starts with settings that could not be stored; the user hears why.
    if (!lost.empty())
        app().prompter().msg_box(text::unwritable_file_message(lost, why), MsgButtons::Ok, MsgIcon::Exclamation);
    if (ok) ok = index == 0 ? start_main_program() : start_utility();
    if (!ok) {
        L.sys.beep();
        return;
    }
    if (ChkEnd.value() == 1) L.end_program();
}

void LmxMenu::BtnCancel_Click() {
    // Ends all the same when the file cannot be written, saying so once.
    std::string why;
    if (save_menu_settings(&why) == Saved::failed)
        app().prompter().msg_box(text::unwritable_file_message(file_in_folder(L.st.work_dir, kMenuFile), why),
                                 MsgButtons::Ok, MsgIcon::Exclamation);
    L.end_program();
}

void LmxMenu::ComboCAD_Click() {
    const int n = ComboCAD.list_index() + 1;
    forms::Picture pic;
    if (n >= 1 && n <= cad_list.cad_cnt() && !cad_list.row(n).utl_bmp.empty()) {
        std::string refused;  // another user's picture is not shown
        const fs::path bmp = program_folder_file(L.st.app_dir, cad_list.row(n).utl_bmp, &refused);
        if (!bmp.empty() && is_file(bmp)) pic = forms::Picture::from_file(bmp.string());
    }
    PicUtl.set_picture(pic);
}

void LmxMenu::BtnTutori_Click() {
    // A page another user put in a program folder others can write is named
    // and not opened.
    std::string refused;
    const fs::path page = program_folder_file(L.st.app_dir, "tut_html/tut_top.htm", &refused);
    if (page.empty())
        app().prompter().msg_box(kProgramFileRefusedMsg + refused, MsgButtons::Ok, MsgIcon::Exclamation);
    else if (is_file(page))
        L.sys.open_document(page.string());
}

void LmxMenu::BtnVersion_Click() { L.version.show_modal(); }

}  // namespace lmx::launcher
