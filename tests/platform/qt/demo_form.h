// A demonstration form with every kind of control, for the Qt binding's
// tests and its screenshot.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "platform/forms/forms.h"
#include "platform/qt/qt_host.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace lmx::qtbind::testing {

using test_support::qt_app;

// A program's forms on the Qt binding; every form unloaded at the end, the
// host never ends the test's event loop.
struct HostedTest : ::testing::Test {
  // `keys_told`: what the window system tells of the keys, told by the test.
  explicit HostedTest(HeldKeys* keys_told = nullptr) : host{app, keys_told} { host.on_quit = [] {}; }
  // Unloads every form the program still has, then runs pending events so that work queued by the
  // unloads happens while the host and application still exist.
  ~HostedTest() override {
    for (auto* f : app.forms()) f->unload();
    QCoreApplication::processEvents();
  }
  // Members are built in declaration order, so the QApplication is obtained before the forms
  // application and the host, and the host is destroyed before the forms application.
  QApplication& qapp = qt_app();
  forms::Application app{"LUMAREX6"};
  QtHost host;
};

// A small picture file for the graphical buttons, in a folder removed when
// the test program ends.
inline std::string make_icon(const std::string& name, QColor color) {
  // Built on the first call only and shared by every later one; a repeated name overwrites the
  // same file.
  static const test_support::TempDir icons("lmx_qt_icons");
  std::string path = (icons.path() / (name + ".png")).string();
  // A 20 by 20 transparent image with a filled circle spanning pixels 3 to 17, outlined in a
  // darker shade of the same colour.
  QImage img(20, 20, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color.darker(), 2));
  p.setBrush(color);
  p.drawEllipse(3, 3, 14, 14);
  // Ending the painter completes the drawing before the image is saved.
  p.end();
  img.save(QString::fromStdString(path));
  return path;
}

class DemoForm : public forms::Form {
 public:
  // Every handler sends a line to note naming the control and, where there is one, its new value;
  // mouse and wheel events are recorded even with no log.
  explicit DemoForm(forms::Application& app, std::vector<std::string>* log = nullptr)
      : Form(app, "DemoForm", "LUMAREX6 部品見本", {1500, 1500, 12000, 5100}), log_(log) {
    using namespace forms;
    set_key_preview(true);
    on_load = [this] { note("Load"); };
    on_activate = [this] { note("Activate"); };
    on_resize = [this] { note("Resize"); };
    on_unload = [this] { note("Unload"); };
    // The key code arrives by reference and is logged without being changed.
    on_key_press = [this](int& k) { note("KeyPress " + std::to_string(k)); };

    fix_bt.set_default(true);
    fix_bt.set_tool_tip("ﾌﾟﾚﾋﾞｭｰを確定します");
    fix_bt.on_click = [this] { note("fix_bt"); };
    btnCancel.set_cancel(true);
    btnCancel.on_click = [this] { note("btnCancel"); };
    BtnZoomA.set_style(ButtonStyle::Graphical);
    BtnZoomA.set_picture(Picture::from_file(make_icon("zoom", QColor(40, 120, 220))));
    BtnZoomA.on_click = [this] { note("BtnZoomA"); };

    // Frame1's options start with the first one selected, and Picture1's pair starts with OptGoff.
    OptProj_yz.set_value(true);
    // Each handler captures its own pointer, so the log names the option that was clicked.
    for (auto* o : {&OptProj_yz, &OptProj_xz, &OptProj_xy}) o->on_click = [this, o] { note(o->name()); };
    for (auto* o : {&OptGon, &OptGoff}) {
      o->set_style(ButtonStyle::Graphical);
      o->on_click = [this, o] { note(o->name()); };
    }
    OptGoff.set_value(true);
    // proj_chk and globe start at 1 and 2, so the form shows both non-zero check values.
    proj_chk.set_value(1);
    globe.set_value(2);
    off_chk.on_click = [this] { note("off_chk " + std::to_string(off_chk.value())); };

    hintbox.set_back_color(Color::rgb(255, 192, 203));
    hintbox.set_fore_color(Color::rgb(0, 0, 255));
    op_size.on_change = [this] { note("op_size " + op_size.text()); };

    // Min is set above Max, giving a range that runs from 90 down to -90, moved 15 by a large
    // change.
    VScroll_x.set_min(90);
    VScroll_x.set_max(-90);
    VScroll_x.set_large_change(15);
    VScroll_x.on_change = [this] { note("VScroll_x " + std::to_string(VScroll_x.value())); };
    HScroll1.set_max(100);
    HScroll1.set_value(30);

    for (const char* s : {"標準レイヤ", "レイヤ１", "レイヤ２", "レイヤ３"}) Combo1.add_item(s);
    Combo1.set_list_index(0);
    Combo1.on_click = [this] { note("Combo1 " + std::to_string(Combo1.list_index())); };
    for (const char* s : {"左面", "右面", "上面"}) List1.add_item(s);

    const char* names[] = {"黒", "濃い青", "濃い緑", "濃いシアン", "濃い赤", "濃いマゼンタ", "濃い黄", "濃い白",
                           "灰色", "青", "緑", "シアン", "赤", "マゼンタ", "黄", "白"};
    // Sixteen swatches keyed c0 to c15, one for each colour number of Color::qb.
    for (int i = 0; i < 16; ++i) ImageList_Color.add("c" + std::to_string(i), Picture::swatch(Color::qb(i), 24, 12));
    ImageCombo1.set_image_list(&ImageList_Color);
    // Items are added from 15 down to 0, so the list starts with Col16; each item's image i + 1 is
    // swatch c i counted from one, so Col1 shows c0.
    for (int i = 15; i >= 0; --i) ImageCombo1.add_item("Col" + std::to_string(i + 1), names[i], i + 1);
    ImageCombo1.set_selected(1);

    ImageList1.add("plane", Picture::from_file(make_icon("plane", QColor(60, 170, 60))));
    ImageList1.add("cyl", Picture::from_file(make_icon("cyl", QColor(220, 140, 30))));
    Toolbar3.set_image_list(&ImageList1);
    // Images 1 and 2 are plane and cyl, counted from one in the order they were added to
    // ImageList1.
    Toolbar3.add_button("plane_proj", ToolbarButtonStyle::ButtonGroup, 1, "平面", "平面に投影します");
    Toolbar3.add_button("entyuu_proj", ToolbarButtonStyle::ButtonGroup, 2, "円柱", "円柱に投影します");
    Toolbar3.add_button("sep", ToolbarButtonStyle::Separator);
    Toolbar3.add_button("mirror", ToolbarButtonStyle::Check, 0, "ミラー");
    Toolbar3.set_button_value("plane_proj", 1);
    Toolbar3.on_button_click = [this](const ToolbarButton& b) { note("Toolbar3 " + b.key); };

    TabStrip1.add_tab("tab_plane", "平面");
    TabStrip1.add_tab("tab_ext", "押出し");
    TabStrip1.add_tab("tab_rot", "回転体");
    TabStrip1.on_click = [this] { note("TabStrip1 " + TabStrip1.selected_key()); };

    ImgCorner.set_picture(Picture::from_file(make_icon("corner", QColor(150, 150, 150))));
    ProgressBar1.set_value(60);
    Timer1.on_timer = [this] { note("Timer1"); };
    File1.set_pattern("*.lmx;*.lx6");

    Picture1.set_back_color(Color::qb(0));
    // Picture1 also contains OptGon and OptGoff; its mouse-down and wheel events are kept in mouse
    // and wheels for tests to inspect.
    Picture1.on_mouse_down = [this](const MouseEvent& e) { mouse.push_back(e); };
    Picture1.on_dbl_click = [this] { note("DblClick"); };
    Picture1.on_wheel = [this](const WheelEvent& e) { wheels.push_back(e); };

    mnuFix.on_click = [this] { note("mnuFix"); };
    mnuUndo.on_click = [this] { note("mnuUndo"); };
  }

  // Draws a small picture: persistent axes, grid points and a circle.
  void draw_picture() {
    // The drawing below uses the -10 to 10 coordinate range set by scale.
    auto& c = Picture1.canvas();
    c.scale(-10, 10, 10, -10);
    // Everything drawn while auto redraw is on is the persistent part; the last line comes after
    // it is turned off.
    c.set_auto_redraw(true);
    c.cls();
    c.line(-9, 0, 9, 0, forms::Color::qb(7));
    c.line(0, -9, 0, 9, forms::Color::qb(7));
    c.set_draw_width(2);
    // Two width-2 lines of length 10, each 30 degrees off the x axis: 8.66 and 5 are 10·cos 30°
    // and 10·sin 30°.
    c.line(0, 0, 8.66, 5, forms::Color::qb(10));
    c.line(0, 0, -8.66, 5, forms::Color::qb(10));
    // Width and style go back to 1 and solid so that the grid points are neither thick nor dotted.
    c.set_draw_width(1);
    c.set_draw_style(forms::DrawStyle::Dot);
    c.circle(0, 0, 6, forms::Color::qb(14));
    c.set_draw_style(forms::DrawStyle::Solid);
    // x and y each take -8, -4, 0, 4 and 8, giving 25 points.
    for (int x = -8; x <= 8; x += 4)
      for (int y = -8; y <= 8; y += 4) c.point(x, y, forms::Color::qb(11));
    c.set_auto_redraw(false);
    c.line(-5, -5, 5, -5, forms::Color::rgb(200, 200, 200));
  }

  void note(const std::string& s) {
    // Without a log the message is dropped, so the form also works with none.
    if (log_) log_->push_back(s);
  }

  // Every mouse-down and wheel event on Picture1, in arrival order.
  std::vector<forms::MouseEvent> mouse;
  std::vector<forms::WheelEvent> wheels;

  // Left column.
  forms::PictureBox Picture1{*this, "Picture1", {120, 120, 3600, 3600}};
  // These take Picture1 as parent, so they must be declared after it, because members are built in
  // declaration order.
  forms::OptionButton OptGon{Picture1, "OptGon", {60, 60, 600, 330}, "ON"};
  forms::OptionButton OptGoff{Picture1, "OptGoff", {660, 60, 600, 330}, "OFF"};
  forms::TextBox hintbox{*this, "hintbox", {120, 3840, 5640, 270}, "ﾏｳｽ右ｸﾘｯｸで角度をﾘｾｯﾄできます．"};
  forms::VScrollBar VScroll_x{*this, "VScroll_x", {3840, 120, 255, 3600}};
  forms::HScrollBar HScroll1{*this, "HScroll1", {120, 4200, 3600, 255}};
  forms::Image ImgCorner{*this, "ImgCorner", {11640, 4440, 300, 300}};

  // Face options and checks.
  forms::Frame Frame1{*this, "Frame1", {4560, 120, 2400, 1320}, "投影面"};
  // Declared after Frame1 for the same reason, since Frame1 is their container.
  forms::OptionButton OptProj_yz{Frame1, "OptProj_yz", {120, 300, 2100, 300}, "左面(&L)"};
  forms::OptionButton OptProj_xz{Frame1, "OptProj_xz", {120, 600, 2100, 300}, "右面(&R)"};
  forms::OptionButton OptProj_xy{Frame1, "OptProj_xy", {120, 900, 2100, 300}, "上面(&T)"};
  forms::CheckBox proj_chk{*this, "proj_chk", {4560, 1560, 2400, 300}, "投影されたﾃﾞｰﾀ"};
  forms::CheckBox globe{*this, "globe", {4560, 1860, 2400, 300}, "円を球体とみなす"};
  forms::CheckBox off_chk{*this, "off_chk", {4560, 2160, 2400, 300}, "基点ｵﾌｾｯﾄ"};
  forms::Label op_size_l{*this, "op_size_l", {4560, 2520, 1200, 255}, "奥行ｻｲｽﾞ"};
  forms::TextBox op_size{*this, "op_size", {5760, 2490, 1200, 300}, "10"};
  forms::ComboBox Combo1{*this, "Combo1", {4560, 2880, 2400, 330}, forms::ComboStyle::DropdownList};
  forms::ImageCombo ImageCombo1{*this, "ImageCombo1", {4560, 3300, 2400, 330}};
  forms::ImageList ImageList_Color{*this, "ImageList_Color"};

  // Right column.
  forms::CommandButton fix_bt{*this, "fix_bt", {7200, 120, 1200, 450}, "確定"};
  forms::CommandButton btnCancel{*this, "btnCancel", {8520, 120, 1200, 450}, "ｷｬﾝｾﾙ"};
  forms::CommandButton BtnZoomA{*this, "BtnZoomA", {9840, 120, 1200, 450}, "全図"};
  forms::ImageList ImageList1{*this, "ImageList1"};
  forms::Toolbar Toolbar3{*this, "Toolbar3", {7200, 720, 4560, 720}};
  forms::TabStrip TabStrip1{*this, "TabStrip1", {7200, 1560, 4560, 400}};
  forms::ListBox List1{*this, "List1", {7200, 2040, 2160, 900}};
  forms::ProgressBar ProgressBar1{*this, "ProgressBar1", {9480, 2040, 2280, 255}};
  forms::DriveListBox Drive1{*this, "Drive1", {9480, 2400, 2280, 330}};
  forms::DirListBox Dir1{*this, "Dir1", {7200, 3060, 2160, 1560}};
  forms::FileListBox File1{*this, "File1", {9480, 2820, 2280, 1800}};
  forms::Timer Timer1{*this, "Timer1", 20, false};

  // Menus.
  forms::MenuItem mnuFile{*this, "mnuFile", "ファイル(&F)"};
  // Child items take their menu as parent, so each menu is declared before its items.
  forms::MenuItem mnuNew{mnuFile, "mnuNew", "新規作成(&N)", forms::Shortcut::ctrl('N')};
  forms::MenuItem mnuSep1{mnuFile, "mnuSep1", "-"};
  forms::MenuItem mnuSave{mnuFile, "mnuSave", "名前を付けて保存(&S)", forms::Shortcut::ctrl('S')};
  forms::MenuItem mnuDraw{*this, "mnuDraw", "作図(&D)"};
  forms::MenuItem mnuFix{mnuDraw, "mnuFix", "確定(&F)"};
  forms::MenuItem mnuUndo{mnuDraw, "mnuUndo", "元に戻す(&U)", forms::Shortcut::ctrl('Z')};

 private:
  // Not owned by the form; a vector that is passed in must outlive it.
  std::vector<std::string>* log_;
};

}  // namespace lmx::qtbind::testing
