// The toolbar's world in a test: an AutoCAD on the in-memory window system
// whose command-line text the test scripts, a temporary link folder holding
// the UTL request, an instant clock and the toolbar form loaded without a
// window system.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link_modules/acad_driver/payload.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/winbus.h"
#include "tests/support/temp_dir.h"
#include "toolbar/draxel.h"

namespace lmx::draxel::test {

namespace fs = std::filesystem;

inline constexpr char kEsc2[] = "\x1b\x1b";

// This suite's temporary folders: lmx-draxel-XXXXXX.
struct TempDir : test_support::TempDir {
  TempDir() : test_support::TempDir("lmx-draxel") {}
};
using test_support::read_file;
using test_support::write_file;

// A number as AutoCAD's export writes it: full precision.
inline std::string n(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// DXF texts as AutoCAD's export writes them.
inline std::string dxf_file(const std::string& entities) {
  return "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  0\r\nENDSEC\r\n"
         "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" +
         entities + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

inline std::string dxf_line(double x1, double y1, double x2, double y2) {
  return "  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n" + n(x1) + "\r\n 20\r\n" + n(y1) + "\r\n 30\r\n0.0\r\n 11\r\n" + n(x2) +
         "\r\n 21\r\n" + n(y2) + "\r\n 31\r\n0.0\r\n";
}

// A light polyline through the points with the flag given.
inline std::string dxf_lwpolyline(const std::vector<std::pair<double, double>>& pts, int flag = 0) {
  std::string s = "  0\r\nLWPOLYLINE\r\n  5\r\n2F\r\n  8\r\n0\r\n 90\r\n" + std::to_string(pts.size()) + "\r\n 70\r\n" +
                  std::to_string(flag) + "\r\n 43\r\n0.0\r\n";
  for (auto [x, y] : pts) s += " 10\r\n" + n(x) + "\r\n 20\r\n" + n(y) + "\r\n";
  return s;
}

// A polyline with vertices, as R12 writes it.
inline std::string dxf_polyline(const std::vector<std::pair<double, double>>& pts, int flag = 0) {
  std::string s = "  0\r\nPOLYLINE\r\n  8\r\n0\r\n 66\r\n     1\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n";
  if (flag) s += " 70\r\n     " + std::to_string(flag) + "\r\n";
  for (auto [x, y] : pts)
    s += "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n" + n(x) + "\r\n 20\r\n" + n(y) + "\r\n 30\r\n0.0\r\n";
  return s + "  0\r\nSEQEND\r\n  8\r\n0\r\n";
}

// AutoCAD's polyline prompts after the start point and after each further point.
inline const std::string kFirstNext = "\n次の点を指定 または [円弧(A)/エンド幅(H)/長さ(L)/元に戻す(U)/幅(W)]:";
inline const std::string kNext = "\n次の点を指定 または [円弧(A)/閉じる(C)/エンド幅(H)/長さ(L)/元に戻す(U)/幅(W)]:";

class ToolbarWorld {
 public:
  // `para`: the content of LMX_PARA.DAT (none when empty).
  explicit ToolbarWorld(const std::string& para = "UTL\r\n 30\r\n 30\r\n", bool with_acad = true) {
    if (!para.empty()) write_file(dir() / "LMX_PARA.DAT", para);
    if (with_acad) open_acad();
    app.script().set_auto_ok(false);
    form = std::make_unique<Draxel>(app, ws, dir());
    form->on_end = [this] { ++ends; };
    form->on_beep = [this] { ++beeps; };
  }
  void open_acad(const std::string& title = "AutoCAD 2000 - [Drawing1.dwg]") {
    winbus::WindowCallbacks main_cb;
    main_cb.copy_data = [this](std::uint32_t, std::string_view bytes) -> std::int64_t {
      typed.push_back(acad::payload_text(bytes).value_or("<bad payload>"));
      if (on_type) on_type(typed.back());
      return 1;
    };
    acad_main = ws.create_window(100, title, 0, main_cb);
    const auto text_window = ws.create_window(100, "AutoCAD テキスト ウィンドウ - Drawing1.dwg");
    winbus::WindowCallbacks line_cb;
    line_cb.text = [this] { return t; };
    ws.create_window(100, "MountTam", text_window, line_cb);
  }
  void close_acad() {
    for (auto w : ws.top_windows()) ws.destroy_window(w);
  }

  fs::path dir() const { return folder.path(); }
  void load() { form->show(); }
  void press(const std::string& key) { ASSERT_TRUE(form->Toolbar1.user_click(key)); }
  void tick(int n = 1) { app.timers().advance(100 * n); }
  std::vector<std::string> take() { return std::exchange(typed, {}); }

  // Presses the button and runs the command's first tick; what was typed is dropped.
  void start(const std::string& key) {
    press(key);
    tick();
    typed.clear();
  }

  // The user's sketch as AutoCAD exports it: `prompts` polyline prompts
  // appear, then the export and erase run through their prompts. Returns
  // what the toolbar typed from the export on; the last tick has read the file.
  std::vector<std::string> sketch(const std::string& entities, int prompts) {
    t = "コマンド: _PLINE\n始点を指定:\n現在の線幅は 0.0000 です。";
    for (int i = 0; i < prompts; ++i) t += i == 0 ? kFirstNext : kNext;
    tick();  // counts: export next
    on_type = [this, entities](const std::string& line) {
      if (line.find("DXFOUT") != std::string::npos) write_file(dir() / "tempout.dxf", dxf_file(entities));
    };
    tick();  // the export is typed
    on_type = nullptr;
    t += "\nコマンド: _DXFOUT\nファイル名を入力 <Drawing1.dxf>: x\n精度: o\nオブジェクトを選択: l 検出数: 1\nオブジェクトを選択:";
    tick();  // "16"
    t += "\n精度の小数点以下の桁数を入力 (0 から 16) または [バイナリ(B)] <16>: 16";
    tick();  // erase
    t += "\nコマンド: _ERASE\nオブジェクトを選択: L 検出数: 1\nオブジェクトを選択:";
    tick();  // read and draw
    return take();
  }

  winbus::MemoryWindowSystem ws;
  ManualClock clock;
  ScopedClock use_clock{clock};
  TempDir folder;
  forms::Application app{"Draxel", &clock};
  std::unique_ptr<Draxel> form;
  winbus::Handle acad_main = 0;

  std::string t = "コマンド:";
  std::vector<std::string> typed;
  std::function<void(const std::string&)> on_type;
  int ends = 0;
  int beeps = 0;
};

}  // namespace lmx::draxel::test
