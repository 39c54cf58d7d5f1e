// The drawing program started on the (offscreen) window system in a
// temporary program folder, a drawing file on its command line.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "main_program/cad_exchange/draw_dlg.h"
#include "main_program/main_window/form1.h"
#include "main_program/main_window/palette.h"
#include "main_program/main_window/startup.h"
#include "main_program/main_window/window_services.h"
#include "main_program/program.h"
#include "platform/forms/application.h"
#include "platform/qt/qt_host.h"
#include "tests/main_program/main_window/main_window_test_util.h"
#include "tests/support/qt_app.h"

namespace lmx::test {

// A temporary program folder holding the fixture CADLINK.INI.
struct ProgramFolder : TempDir {
    explicit ProgramFolder(const std::string& tag) : TempDir(tag) { put_cadlink(*this); }
};

struct OnScreenStart {
    // `self` is set before the start runs, for a test that watches it.
    explicit OnScreenStart(const TempDir& app_dir, std::string command_line = fixture("ver6.lx6").string(),
                           OnScreenStart** self = nullptr) {
        if (self) *self = this;
        private_runtime_dir();
        host.on_quit = [] {};
        install_limit_messages(*prog, app);
        StartupPaths paths;
        paths.app_dir = app_dir.path().string();
        paths.user_dir = (app_dir / "user").string();
        palette.set_startup(paths, std::move(command_line));
        palette.load();
        if (palette.start_status() == StartStatus::ok) palette.show();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    ~OnScreenStart() {
        for (forms::Form* f : app.forms()) f->unload();
        QCoreApplication::processEvents();
    }

    QApplication& qapp = test_support::qt_app();
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::Application app{"LUMAREX6"};
    qtbind::QtHost host{app};
    Form1 form1{app, *prog};
    MainPalette palette{app, *prog, form1};
};

// The user at the output, driven by `user` once started: "CADに作図" when the
// output dialog shows, "いいえ" to a question and the default button of any
// other box, whose texts go to `said`.
inline void answer_the_output(QTimer& user, OnScreenStart& start, std::vector<std::string>& said) {
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said.push_back(box->text().toStdString());
            QAbstractButton* no = box->button(QMessageBox::No);
            (no ? no : static_cast<QAbstractButton*>(box->defaultButton()))->click();
            return;
        }
        auto* d = static_cast<draw_dlg*>(start.app.find_form("draw_dlg"));
        if (d && d->visible() && start.host.window(*d) && start.host.window(*d)->isVisible())
            QTimer::singleShot(0, [d] { d->Command1.user_click(); });
    });
}

}  // namespace lmx::test
