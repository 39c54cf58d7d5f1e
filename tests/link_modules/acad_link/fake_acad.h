// An AutoCAD on the in-memory window system whose command-line text the test
// scripts, a temporary link folder and an instant clock: the world of the
// link's unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "link_modules/acad_driver/acad_driver.h"
#include "link_modules/acad_driver/payload.h"
#include "link_modules/acad_link/link_files.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/winbus.h"

namespace lmx::orrick::test {

namespace fs = std::filesystem;

// A folder removed with everything in it when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& leaf = {}) {
    std::string tmpl = (fs::temp_directory_path() / "lmx-acad-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    root_ = tmpl;
    path_ = leaf.empty() ? root_ : root_ / leaf;
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& path() const { return path_; }
  const fs::path& root() const { return root_; }
  // The folder as the link folder: with a trailing "/".
  std::string dir() const { return path_.string() + "/"; }

 private:
  fs::path root_, path_;
};

inline std::string read_file(const fs::path& p) {
  std::string bytes;
  text::read_bytes(p, bytes);
  return bytes;
}

class AcadWorld {
 public:
  explicit AcadWorld(const std::string& title = "AutoCAD 2000 - [Drawing1.dwg]", const std::string& folder = {})
      : folder_(folder), link{drv, folder_.dir()} {
    winbus::WindowCallbacks main_cb;
    main_cb.copy_data = [this](std::uint32_t, std::string_view bytes) -> std::int64_t {
      typed.push_back(acad::payload_text(bytes).value_or("<bad payload>"));
      if (on_type) on_type(typed.back());
      return 1;
    };
    main_cb.restored = [this] { events.push_back("restored"); };
    main_cb.foreground = [this] { events.push_back("foreground"); };
    main = ws.create_window(100, title, 0, main_cb);
    const auto text_window = ws.create_window(100, "AutoCAD テキスト ウィンドウ - Drawing1.dwg");
    winbus::WindowCallbacks line_cb;
    // A busy AutoCAD answers no request: an empty text.
    line_cb.text = [this] { return clock.now() < busy_until ? std::string() : t; };
    ws.create_window(100, "MountTam", text_window, line_cb);
    clock.on_sleep([this](std::int64_t) {
      ++cycle;
      t += later;
      later.clear();
      if (on_cycle) on_cycle(cycle);
    });
  }

  // AutoCAD ends: its windows go.
  void close_acad() {
    for (auto w : ws.top_windows()) ws.destroy_window(w);
  }

  const fs::path& folder() const { return folder_.path(); }
  std::string answer() const { return read_file(folder_.path() / "LMX_PARA.DAT"); }

  winbus::MemoryWindowSystem ws;
  acad::AcadDriver drv{ws};
  ManualClock clock;
  ScopedClock use_clock{clock};
  TempDir folder_;
  Link link;
  winbus::Handle main = 0;

  std::string t = "コマンド:";        // the command-line text AutoCAD shows
  std::string later;                 // what it shows from the next cycle on
  std::int64_t busy_until = -1;      // clock time until which it answers nothing
  std::vector<std::string> typed;    // the lines typed into it, as text
  std::vector<std::string> events;   // restored, foreground
  int cycle = 0;                     // sleeps so far
  std::function<void(const std::string&)> on_type;
  std::function<void(int)> on_cycle;
};

// AutoCAD as the insertion meets it: each line typed answered as AutoCAD
// answers it when it takes the command, the entries typed echoed after their
// prompts; `refused` is a command it does not know, `ends_at` one at which it
// goes away, `mute` one after which its command line shows nothing more,
// `cancelled` one its user cancels at its first prompt. After `busy_at` it
// answers nothing for `busy_ms` (reading a large drawing); `slow` shows the
// echo of each command it knows at once and the rest of its reply a cycle
// later. At `elsewhere` AutoCAD is in a command of its user's: the line
// typed is taken as that command's entries, and what follows as commands
// it refuses. At `missing` AutoCAD does not find the drawing the command
// names. Right after its reply to `followed_at` the command line shows
// `followed_by` (the user's own command).
struct Acad {
  std::string refused, ends_at, mute;
  bool refuse_dash_layer = false;
  std::string cancelled;
  std::string busy_at;
  std::int64_t busy_ms = 0;
  bool slow = false;
  std::string elsewhere;
  std::string missing;
  std::string followed_at, followed_by;
};

inline void play(AcadWorld& w, Acad a = {}) {
  w.on_type = [&w, a, muted = false](const std::string& typed) mutable {
    std::string line = typed.starts_with("\x1b\x1b") ? typed.substr(2) : typed;
    // "_filedia 0 DXFIN ..." starts DXFIN once FILEDIA is set.
    if (line.starts_with("_filedia 0 DXFIN ")) {
      if (!muted) w.t += "\nコマンド: _filedia\nFILEDIA の新しい値を入力 <1>: 0";
      line = line.substr(11);
    }
    const std::string word = line.substr(0, line.find_first_of(" \r"));
    if (word == a.ends_at) return w.close_acad();
    if (muted) return;
    if (word == "M") {
      // The layer's entries, after the prompt the layer command showed.
      const std::string layer = line.substr(2, line.find('\r') - 2);
      w.t += " M\n作成する画層名を入力: " + layer + "\nオプションを入力 [?/作成(M)/設定(S)]:";
      return;
    }
    muted = word == a.mute;
    if (muted) return;
    if (word == a.elsewhere) {
      w.t += "\n1 点目を指定: " + word + "\n点または有効なオプションを指定してください。\nコマンド: non"
             "\nそのようなコマンド \"non\" はありません。";
      return;
    }
    if (word == a.busy_at) w.busy_until = w.clock.now() + a.busy_ms;
    // ESC ESC in front cancels what AutoCAD was doing.
    const std::string echo = (typed.starts_with("\x1b\x1b") ? "\nコマンド: *キャンセル*" : "") + ("\nコマンド: " + word);
    std::string reply;
    if (word == a.refused || (word == "-LAYER" && a.refuse_dash_layer)) {
      reply = "\nそのようなコマンド \"" + word + "\" はありません。";
    } else if (word == a.missing) {
      const std::string path = line.substr(line.find(' ') + 1, line.find_first_of(" \r", line.find(' ') + 1) - line.find(' ') - 1);
      reply = "\n" + std::string(word == "DXFIN" ? "ファイル名を入力: " : "ブロック名を入力 または [?]: ") + path +
              "\nファイル \"" + path + "\" が見つかりません。";
    } else if (word == a.cancelled) {
      reply = "\n" + std::string(word == "MOVE" ? "オブジェクトを選択:" : "値を入力:") + " *キャンセル*";
    } else if (word == "-LAYER") {
      reply = "\nオプションを入力 [?/作成(M)/設定(S)]:";
    } else if (word == "Select") {
      reply = "\nオブジェクトを選択: all 検出数: 3\nオブジェクトを選択:";
    } else if (word == "DXFIN") {
      reply = "\nファイル名を入力: " + line.substr(6, line.size() - 7);
    } else if (word == "filedia") {
      reply = "\nFILEDIA の新しい値を入力 <0>: 1";
    } else if (word == "-INSERT") {
      const std::string name = line.substr(8, line.find(" \r") - 8);
      reply = "\nブロック名を入力 または [?]: " + name + "\n挿入位置を指定: non 0,0\n尺度を指定 <1>: 1"
              "\n回転角度を指定 <0>: 0";
    } else if (word == "MOVE") {
      reply = "\nオブジェクトを選択: ALL 検出数: 5\nオブジェクトを選択: R\n除外するオブジェクトを選択: P 検出数: 3"
              "\n除外するオブジェクトを選択:\n基点を指定 または [移動距離(D)] <移動距離>: non 0,0";
    }
    if (word == a.followed_at) reply += a.followed_by;
    // A command it does not know is refused at once.
    const bool refusal = reply.find("そのようなコマンド") != std::string::npos;
    w.t += echo;
    (a.slow && !refusal ? w.later : w.t) += reply;
  };
}

}  // namespace lmx::orrick::test
