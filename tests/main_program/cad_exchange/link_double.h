// Test doubles of the CAD-link exchange: a work folder, a link program played
// in-process (through the senders' program starter) and its answers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "main_program/cad_exchange/link_params.h"
#include "main_program/cad_exchange/link_requests.h"
#include "platform/items.h"
#include "platform/text.h"

namespace lmx::linktest {

namespace fs = std::filesystem;

// A fresh folder per test; dir() ends with "/" as work_dir does.
class WorkFolder {
public:
    WorkFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("lmx_link_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~WorkFolder() { fs::remove_all(path_); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& path() const { return path_; }
    std::string dir() const { return path_.string() + "/"; }

    // An executable file of the folder (never run when the starter is played).
    void add_program(const std::string& name, const std::string& text = "#!/bin/sh\nexit 0\n") const {
        ASSERT_TRUE(text::write_bytes_atomic(path_ / name, text));
        fs::permissions(path_ / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    void put(const std::string& name, std::string_view bytes) const {
        ASSERT_TRUE(text::write_bytes_atomic(path_ / name, bytes));
    }
    std::string bytes(const std::string& name) const {
        std::string b;
        text::read_bytes(path_ / name, b);
        return b;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(path_)) n.push_back(e.path().filename().string());
        return n;
    }

private:
    fs::path path_;
};

// Answers as a link module writes them over the request.
inline void answer_complete(const std::string& dir) {
    items::ItemWriter w;
    w.print_text("COMPLETE");
    ASSERT_TRUE(w.save(link_para_file(dir)));
}
inline void answer_point(const std::string& dir, std::string_view point) {
    items::ItemWriter w;
    w.print_text("COMPLETE");
    w.print_text("POINT");
    w.write_items({point});
    ASSERT_TRUE(w.save(link_para_file(dir)));
}
inline void answer_distance(const std::string& dir, double d) {
    items::ItemWriter w;
    w.print_text("COMPLETE");
    w.print_text("DISTANCE");
    w.print_num(d);
    ASSERT_TRUE(w.save(link_para_file(dir)));
}
// With `cause` (a -1's) on the line after the code when given.
inline void answer_error(const std::string& dir, int code, std::string_view cause = {}) {
    items::ItemWriter w;
    w.print_text("ERROR");
    w.print_int(code);
    if (!cause.empty()) w.print_text(cause);
    ASSERT_TRUE(w.save(link_para_file(dir)));
}

// The link program played in-process: every start is recorded with the
// parameter file as it was at that moment; on_start (when set) acts as the
// program would, e.g. writes temp.dxf and its answer.
class LinkDouble {
public:
    struct Start {
        fs::path exe;
        fs::path working_dir;
        std::vector<std::string> args;
        std::string request;  // bytes of LMX_PARA.DAT when started
    };

    LinkDouble()
        : scope_([this](const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd,
                        std::string* error) {
              Start s{exe, cwd, args, {}};
              text::read_bytes(cwd / std::string(kLinkParaFile), s.request);
              starts.push_back(s);
              if (refuse) {
                  if (error) *error = "refused";
                  return false;
              }
              if (on_start) on_start(s);
              return true;
          }) {}

    std::vector<Start> starts;
    std::function<void(const Start&)> on_start;
    bool refuse = false;  // the start fails

private:
    ScopedProgramStarter scope_;
};

}  // namespace lmx::linktest
