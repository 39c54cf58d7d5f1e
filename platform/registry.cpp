#include "platform/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/process_identity.h"
#include "platform/text.h"
#include "platform/trust.h"
#include "platform/user_folders.h"

// File layout (UTF-8, LF):
//
//   LMX registry 1
//   [HKEY_CLASSES_ROOT\lumarex_lx6\shell\open\command]
//   @="/opt/lmx/lumarex6.exe %1"
//   "Name"="value"
//
// In quoted texts a backslash, a double quote and control characters are
// escaped (\\ \" \xHH).

namespace lmx::registry {
namespace {

constexpr std::string_view kHeader = "LMX registry 1";

struct Key {
  std::string path;  // as first created
  std::vector<std::pair<std::string, std::string>> values;
};
using Store = std::map<std::string, Key>;  // by lower-case path

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Checks a key path and drops one trailing backslash; nullopt when it is empty,
// has an empty part or holds control characters.
std::optional<std::string> normal_path(std::string_view key) {
  if (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  if (key.empty() || key.front() == '\\') return std::nullopt;
  if (key.find("\\\\") != std::string_view::npos) return std::nullopt;
  for (char c : key)
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  return std::string(key);
}

bool is_root(std::string_view path) { return path.find('\\') == std::string_view::npos; }

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Reads a quoted text at s[pos]; advances pos past it.
bool unquote(std::string_view s, std::size_t& pos, std::string& out) {
  out.clear();
  if (pos >= s.size() || s[pos] != '"') return false;
  for (++pos; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++pos >= s.size()) return false;
    c = s[pos];
    if (c == '\\' || c == '"') {
      out += c;
    } else if (c == 'x' && pos + 2 < s.size()) {
      const auto hex = [](char h) {
        if (h >= '0' && h <= '9') return h - '0';
        if (h >= 'A' && h <= 'F') return h - 'A' + 10;
        if (h >= 'a' && h <= 'f') return h - 'a' + 10;
        return -1;
      };
      const int hi = hex(s[pos + 1]), lo = hex(s[pos + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      pos += 2;
    } else {
      return false;
    }
  }
  return false;
}

bool parse(std::string_view content, Store& store, std::string& why) {
  store.clear();
  const std::vector<std::string> lines = text::split_lines(content);
  if (lines.empty()) return true;
  if (lines[0] != kHeader) {
    why = "not a key store file (first line)";
    return false;
  }
  Key* current = nullptr;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const std::string where = "line " + std::to_string(n + 1) + ": ";
    if (line.empty()) continue;
    if (line.front() == '[') {
      auto path = line.back() == ']' ? normal_path(std::string_view(line).substr(1, line.size() - 2)) : std::nullopt;
      if (!path) {
        why = where + "bad key line";
        return false;
      }
      Key& k = store[lower(*path)];
      if (k.path.empty()) k.path = *path;
      current = &k;
      continue;
    }
    if (!current) {
      why = where + "value outside a key";
      return false;
    }
    std::size_t pos = 0;
    std::string name, value;
    if (line.front() == '@')
      pos = 1;
    else if (!unquote(line, pos, name)) {
      why = where + "bad value name";
      return false;
    }
    if (pos >= line.size() || line[pos] != '=' || !unquote(line, ++pos, value) || pos != line.size()) {
      why = where + "bad value";
      return false;
    }
    current->values.emplace_back(std::move(name), std::move(value));
  }
  return true;
}

std::string serialise(const Store& store) {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [low, key] : store) {
    out += "[" + key.path + "]\n";
    for (const auto& [name, value] : key.values) {
      out += name.empty() ? std::string("@") : quote(name);
      out += "=" + quote(value) + "\n";
    }
  }
  return out;
}

// How long a change waits for another process of the user's that holds
// the lock, and how often it looks.
constexpr int kLockWaitMs = 10000;
constexpr int kLockPollMs = 20;

// Holds an exclusive lock on "<file>.lock" while a change is made: a file
// kept 0600 in the store's folder, which must be the user's and closed to
// others. One another user holds is replaced (proc::take_lock_file); one
// the user's other process holds, or one this process cannot see (in
// another PID namespace), is waited for, within a bound.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file) {
    const std::filesystem::path lock = file.string() + ".lock";
    const std::filesystem::path folder = lock.has_parent_path() ? lock.parent_path() : ".";
    proc::Verdict v;
    const int dir = proc::open_walked(folder, proc::Want::folder, v);
    if (dir < 0) {
      why_ = folder.string() + ": " + proc::distrust_text(v);
      return;
    }
    const std::int64_t until = clock().now() + kLockWaitMs;
    std::string why;
    proc::LockTaken taken;
    while (((taken = proc::take_lock_file(dir, lock.filename().string(), fd_, why)) == proc::LockTaken::busy ||
            taken == proc::LockTaken::unseen) &&
           clock().now() < until)
      clock().sleep_ms(kLockPollMs);
    ::close(dir);
    if (taken == proc::LockTaken::busy || taken == proc::LockTaken::unseen)
      why = "held by another process for " + std::to_string(kLockWaitMs) + " ms";
    if (taken != proc::LockTaken::held) why_ = lock.string() + ": " + why;
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string& why() const { return why_; }

 private:
  int fd_ = -1;
  std::string why_;
};

bool load(const std::filesystem::path& file, Store& store, std::string& why) {
  store.clear();
  std::string bytes;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (!ec) return true;
    why = file.string() + ": " + ec.message();
    return false;
  }
  if (!text::read_bytes(file, bytes, &why, nullptr, text::kSettingsFileMax)) return false;
  if (!parse(bytes, store, why)) {
    why = file.string() + ": " + why;
    return false;
  }
  return true;
}

bool exists_in(const Store& store, const std::string& path) {
  return is_root(path) || store.count(lower(path)) > 0;
}

using detail::Outcome;

Outcome missing_key(const std::string& path) { return {not_found, "no key \"" + path + "\""}; }

// Reads the store and looks at it.
template <class Look>
Outcome inspect(const std::filesystem::path& file, std::string_view key, Look look) {
  const auto path = normal_path(key);
  if (!path) return {bad_key, "bad key name \"" + std::string(key) + "\""};
  Store store;
  if (std::string why; !load(file, store, why)) return {io_failed, why};
  if (!exists_in(store, *path)) return missing_key(*path);
  return look(store, *path);
}

// Changes the store under the lock; edit sets changed when there is
// something to save.
template <class Edit>
Outcome modify(const std::filesystem::path& file, std::string_view key, Edit edit) {
  const auto path = normal_path(key);
  if (!path) return {bad_key, "bad key name \"" + std::string(key) + "\""};
  FileLock lock(file);
  if (!lock.ok()) return {access_denied, lock.why()};
  Store store;
  if (std::string why; !load(file, store, why)) return {io_failed, why};
  bool changed = false;
  Outcome out = edit(store, *path, changed);
  if (out.code == ok && changed) {
    if (std::string why; !text::write_bytes_atomic(file, serialise(store), &why)) return {access_denied, why};
  }
  return out;
}

using Values = std::vector<std::pair<std::string, std::string>>;

template <class V>
auto find_value(V& values, std::string_view name) {
  const std::string low = lower(name);
  return std::find_if(values.begin(), values.end(), [&](const auto& v) { return lower(v.first) == low; });
}

}  // namespace

std::optional<Registry> Registry::open(const std::filesystem::path& file, std::string* error) {
  Store store;
  std::string why;
  if (!load(file, store, why)) {
    if (error) *error = why;
    return std::nullopt;
  }
  return Registry(file);
}

Code Registry::finish(Outcome outcome) {
  error_ = outcome.code == ok ? std::string() : std::move(outcome.why);
  return outcome.code;
}

Code Registry::create_key(std::string_view key) {
  return finish(modify(file_, key, [](Store& store, const std::string& path, bool& changed) {
    for (std::size_t at = 0; at != std::string::npos;) {
      at = path.find('\\', at + 1);
      const std::string part = path.substr(0, at);
      Key& k = store[lower(part)];
      if (k.path.empty()) {
        k.path = part;
        changed = true;
      }
    }
    return Outcome{};
  }));
}

Code Registry::set_string(std::string_view key, std::string_view name, std::string_view value) {
  return finish(modify(file_, key, [&](Store& store, const std::string& path, bool& changed) {
    if (!exists_in(store, path)) return missing_key(path);
    Key& k = store[lower(path)];
    if (k.path.empty()) k.path = path;
    if (auto it = find_value(k.values, name); it != k.values.end())
      it->second = std::string(value);
    else
      k.values.emplace_back(std::string(name), std::string(value));
    changed = true;
    return Outcome{};
  }));
}

Code Registry::query_string(std::string_view key, std::string_view name, std::string& value_out) {
  return finish(inspect(file_, key, [&](const Store& store, const std::string& path) {
    if (auto found = store.find(lower(path)); found != store.end()) {
      const Values& values = found->second.values;
      if (auto it = find_value(values, name); it != values.end()) {
        value_out = it->second;
        return Outcome{};
      }
    }
    return Outcome{not_found, "no value \"" + std::string(name) + "\" in \"" + path + "\""};
  }));
}

Code Registry::delete_value(std::string_view key, std::string_view name) {
  return finish(modify(file_, key, [&](Store& store, const std::string& path, bool& changed) {
    auto found = store.find(lower(path));
    if (found == store.end()) return missing_key(path);
    Values& values = found->second.values;
    auto it = find_value(values, name);
    if (it == values.end()) return Outcome{not_found, "no value \"" + std::string(name) + "\" in \"" + path + "\""};
    values.erase(it);
    changed = true;
    return Outcome{};
  }));
}

Code Registry::delete_key(std::string_view key) {
  return finish(modify(file_, key, [](Store& store, const std::string& path, bool& changed) {
    if (!exists_in(store, path)) return missing_key(path);
    const std::string low = lower(path);
    const std::string below = low + "\\";
    std::erase_if(store, [&](const auto& entry) {
      return entry.first == low || entry.first.compare(0, below.size(), below) == 0;
    });
    changed = true;
    return Outcome{};
  }));
}

Code Registry::subkeys(std::string_view key, std::vector<std::string>& names_out) {
  names_out.clear();
  return finish(inspect(file_, key, [&](const Store& store, const std::string& path) {
    const std::string below = lower(path) + "\\";
    std::vector<std::pair<std::string, std::string>> found;  // lower name, name
    for (const auto& [low, k] : store) {
      if (low.compare(0, below.size(), below) != 0) continue;
      if (low.find('\\', below.size()) != std::string::npos) continue;
      found.emplace_back(low.substr(below.size()), k.path.substr(below.size()));
    }
    std::sort(found.begin(), found.end());
    for (auto& f : found) names_out.push_back(std::move(f.second));
    return Outcome{};
  }));
}

bool Registry::key_exists(std::string_view key) {
  const auto path = normal_path(key);
  if (!path) return false;
  Store store;
  std::string why;
  if (!load(file_, store, why)) return false;
  return exists_in(store, *path);
}

}  // namespace lmx::registry
