// Locales the machine need not have installed, for tests: made with
// localedef into a folder of the build tree once and shared by every test
// program (the folder is renamed into place, so parallel tests do not mix).
// Among them one whose decimal point is a comma (de_DE.UTF-8), for tests
// that show numbers written into files or typed into a CAD program are not
// touched by the user's locale.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/shell_quote.h"

namespace lmx::test_support {

inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

// `dir` as LOCPATH can name it. LOCPATH is a list split at colons, so a
// folder whose path holds one is named through a descriptor this process
// keeps open to its end, under its number as /proc counts it: the programs
// it starts reach the folder that way too, whatever descriptors they keep.
inline std::filesystem::path locpath_name(const std::filesystem::path& dir) {
  if (dir.native().find(':') == std::string::npos) return dir;
  static std::mutex mutex;
  static std::map<std::string, std::filesystem::path> named;
  const std::lock_guard lock(mutex);
  if (const auto it = named.find(dir.native()); it != named.end()) return it->second;
  char self[32] = {};
  if (::readlink("/proc/self", self, sizeof self - 1) <= 0) return dir;
  const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return dir;
  return named.emplace(dir.native(), std::string("/proc/") + self + "/fd/" + std::to_string(fd)).first->second;
}

// The folder to name in LOCPATH for `locale` ("de_DE.UTF-8"), made with
// localedef into <root>/<locale>, or nullopt when it cannot be made (the
// reason in `error`).
inline std::optional<std::filesystem::path> made_locale_dir_in(const std::filesystem::path& root,
                                                              const std::string& locale, std::string* error = nullptr) {
  namespace fs = std::filesystem;
  const fs::path dir = root / locale;
  const auto usable = [&] { return fs::exists(dir / locale / "LC_CTYPE") && fs::exists(dir / locale / "LC_NUMERIC"); };
  if (usable()) return locpath_name(dir);
  const std::string name = locale.substr(0, locale.find('.'));
  const std::string charset = locale.find('.') == std::string::npos ? "UTF-8" : locale.substr(locale.find('.') + 1);
  const fs::path tmp = dir.string() + ".tmp." + std::to_string(::getpid());
  std::error_code ec;
  fs::remove_all(tmp, ec);
  fs::create_directories(tmp, ec);
  const std::string what = "localedef -i " + name + " -f " + charset;
  const std::string cmd = what + " " + shell_quoted((tmp / locale).string()) + " >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  if (!fs::exists(tmp / locale / "LC_NUMERIC")) {
    if (error) *error = what + " failed (" + std::to_string(rc) + "); install the locales package";
    fs::remove_all(tmp, ec);
    return std::nullopt;
  }
  fs::rename(tmp, dir, ec);  // another test program may have been first
  fs::remove_all(tmp, ec);
  if (!usable()) {
    if (error) *error = "cannot put the locale into " + dir.string();
    return std::nullopt;
  }
  return locpath_name(dir);
}

// As made_locale_dir_in(), in a folder of the build tree shared by every
// test program.
inline std::optional<std::filesystem::path> made_locale_dir(const std::string& locale, std::string* error = nullptr) {
  return made_locale_dir_in(std::filesystem::path(LMX_BIN_DIR).parent_path() / "made_locales", locale, error);
}

// The folder to name in LOCPATH for the comma locale.
inline std::optional<std::filesystem::path> comma_locale_dir(std::string* error = nullptr) {
  return made_locale_dir(kCommaLocale, error);
}

// The environment entries that give a child program the comma locale.
inline std::vector<std::string> comma_locale_env(const std::filesystem::path& dir) {
  return {"LOCPATH=" + dir.string(), std::string("LC_ALL=") + kCommaLocale, std::string("LANG=") + kCommaLocale};
}

// This process in the comma locale for the lifetime of the object, as a Qt
// program takes the user's locale; the C locale again afterwards.
class ScopedCommaLocale {
 public:
  ScopedCommaLocale() {
    std::string error;
    const auto dir = comma_locale_dir(&error);
    if (!dir) {
      ADD_FAILURE() << error;
      return;
    }
    ::setenv("LOCPATH", dir->c_str(), 1);
    active_ = ::setlocale(LC_ALL, kCommaLocale) != nullptr;
    if (!active_) ADD_FAILURE() << "setlocale(" << kCommaLocale << ") failed";
  }
  ~ScopedCommaLocale() {
    ::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
  }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace lmx::test_support
