// Form1: the editing tools of the fixed figures bound to the canvas tools,
// the undo keys and the menus, and the editing dialogs.
#include "main_program/editing/erase.h"
#include "main_program/editing/fix_tools.h"
#include "main_program/editing/trace.h"
#include "main_program/editing/trim.h"
#include "main_program/editing/undo.h"
#include "main_program/main_window/form1.h"

namespace lmx {

// Binds the lmx editing operations to the window's callback slots: edit_tools for the canvas tools
// and the edit buffer, menu_hooks for undo, redo and the dialogs, and undo_keys for the keys. Each
// lambda captures this and calls rd() only when it runs. Tools that report back through the window
// also get edit_port_. The three dialogs are created on first use and kept in unique_ptrs.
// busy_cursor shows an hourglass over Picture1 or restores the command cursor.
void Form1::EditPort::busy_cursor(bool on) {
    if (on) {
        w_.Picture1.set_mouse_pointer(forms::MousePointer::Hourglass);
    } else {
        w_.set_cmd_cursor();
    }
}

void Form1::bind_editing() {
    // ep refers to a member of this Form1, so the lambdas that capture it rely on the window
    // outliving them.
    EditWindow& ep = edit_port_;
    edit_tools.fix_line_rec = [this, &ep] { lmx::fix_line_rec(rd(), ep); };
    edit_tools.fix_window = [this, &ep] { lmx::fix_window(rd(), ep); };
    edit_tools.fix_trace = [this, &ep] { lmx::fix_trace(rd(), ep); };
    edit_tools.fix_circle = [this, &ep] { lmx::fix_circle(rd(), ep); };
    edit_tools.erase_window = [this, &ep] { lmx::erase_window(rd(), ep); };
    edit_tools.ebuf_load = [this] { lmx::ebuf_load(rd()); };
    edit_tools.ebuf_store = [this] { lmx::ebuf_store(rd()); };
    edit_tools.ebuf_draw = [this] { lmx::ebuf_draw(rd()); };
    edit_tools.trace_hover = [this](double x, double y) { lmx::trace_hover(rd(), x, y); };
    edit_tools.trace_add = [this](double x, double y) { lmx::trace_add(rd(), x, y); };
    edit_tools.erase_trim_hover = [this](double x, double y) { lmx::erase_trim_hover(rd(), x, y); };
    // The mouse button is passed through so the callee can tell which button was pressed.
    edit_tools.erase_trim_click = [this, &ep](int button, double x, double y) {
        lmx::erase_trim_click(rd(), ep, button, x, y);
    };

    menu_hooks.undo_fiX = [this, &ep] { lmx::undo_fiX(rd(), ep); };
    menu_hooks.redo_fiX = [this, &ep] { lmx::redo_fiX(rd(), ep); };
    // Ctrl+Z and Ctrl+Y as key codes do what the buttons do.
    undo_keys.undo_fiX = [this] { BtnUndo_Click(); };
    undo_keys.redo_fiX = [this] { BtnRedo_Click(); };

    menu_hooks.auto_pt_unload = [this] {
        // This only unloads a dialog that already exists and is loaded; unlike auto_pt_dlg(), it
        // never creates one.
        if (auto_pt_dlg_ && auto_pt_dlg_->loaded()) auto_pt_dlg_->unload();
    };
    menu_hooks.auto_pt = [this] { auto_pt_dlg().show_modal(); };
    menu_hooks.PlanView = [this] {
        plan_view_dlg().show_modal();
        undo_buttons_follow();  // its fix took a snapshot
    };
    menu_hooks.pre_defind = [this] { pre_defind_dlg().show_modal(); };
}

lmx::auto_pt& Form1::auto_pt_dlg() {
    if (!auto_pt_dlg_) {
        // The initializer is positional, so these four actions must stay in the order of
        // DrawingWindowCalls' members.
        DrawingWindowCalls calls{
            [this] { Change_View_mode(); },
            [this] { clear_canvas(rd()); },
            [this] { lmx::proj_xyz_Click(rd()); },
            [this] { Wrt_MenuDefault(); },
        };
        // The dialog is built once; later calls return the same instance, so its state is kept
        // between showings.
        auto_pt_dlg_ = std::make_unique<lmx::auto_pt>(app(), prog, std::move(calls));
    }
    return *auto_pt_dlg_;
}

lmx::PlanView& Form1::plan_view_dlg() {
    if (!plan_view_dlg_) plan_view_dlg_ = std::make_unique<lmx::PlanView>(app(), prog);
    return *plan_view_dlg_;
}

lmx::pre_defind& Form1::pre_defind_dlg() {
    if (!pre_defind_dlg_) {
        // The dialog gets a reprojection callback so its changes appear on the canvas.
        pre_defind_dlg_ = std::make_unique<lmx::pre_defind>(app(), prog, [this] { lmx::proj_xyz_Click(rd()); });
    }
    return *pre_defind_dlg_;
}

}  // namespace lmx
