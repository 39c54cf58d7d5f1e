// A file-backed key store standing in for the registry: keys are backslash
// paths such as "HKEY_CLASSES_ROOT\\.lx6\\shell", matched without regard to
// case; each key holds string values by name, the default value having the
// empty name.
//
// Every call reads the file afresh; every change rewrites it atomically under
// a lock, so several processes may use the same file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lmx::registry {

// Result codes, numbered as the registry functions number them.
enum Code : long {
  ok = 0,
  not_found = 2,        // key or value missing
  access_denied = 5,    // the store file cannot be written
  bad_key = 1010,       // empty or malformed key path
  io_failed = 1016,     // the store file cannot be read or is damaged
};

namespace detail {
struct Outcome {
  Code code = ok;
  std::string why;
};
}  // namespace detail

class Registry {
 public:
  // Opens the store kept in file (a missing file is an empty store). A file
  // that cannot be read or is damaged gives nullopt and the reason.
  static std::optional<Registry> open(const std::filesystem::path& file, std::string* error = nullptr);

  // Creates the key and every missing key above it; an existing key is fine.
  Code create_key(std::string_view key);
  // Sets a string value of an existing key ("" names the default value).
  Code set_string(std::string_view key, std::string_view name, std::string_view value);
  // Reads a string value; not_found when the key or the value is missing.
  Code query_string(std::string_view key, std::string_view name, std::string& value_out);
  Code delete_value(std::string_view key, std::string_view name);
  // Deletes the key with all its subkeys.
  Code delete_key(std::string_view key);
  // Names of the key's direct subkeys, ordered without regard to case.
  Code subkeys(std::string_view key, std::vector<std::string>& names_out);
  bool key_exists(std::string_view key);

  // What went wrong in the last call that did not return ok.
  const std::string& error() const { return error_; }

  const std::filesystem::path& file() const { return file_; }

 private:
  explicit Registry(std::filesystem::path file) : file_(std::move(file)) {}
  Code finish(detail::Outcome outcome);

  std::filesystem::path file_;
  std::string error_;
};

}  // namespace lmx::registry
