#include "link_modules/acad_link/link_files.h"

#include <system_error>

#include "platform/items.h"

namespace lmx::orrick {
namespace fs = std::filesystem;
namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool save(const std::string& link_dir, const items::ItemWriter& w) {
  return w.save(link_file(link_dir, kParaFile));
}

}  // namespace

fs::path link_file(const std::string& link_dir, std::string_view name) {
  const fs::path exact = fs::path(link_dir) / std::string(name);
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  for (const auto& entry : fs::directory_iterator(link_dir, ec)) {
    if (same_name(entry.path().filename().string(), name)) return entry.path();
  }
  return exact;
}

bool remove_link_files(const std::string& link_dir, std::string_view name) {
  std::error_code ec;
  bool ok = true;
  for (const auto& entry : fs::directory_iterator(link_dir, ec)) {
    if (!same_name(entry.path().filename().string(), name)) continue;
    std::error_code rm;
    if (!fs::remove(entry.path(), rm) && rm) ok = false;
  }
  return ok && !ec;
}

std::optional<std::string> typed_path(const std::string& link_dir, std::string_view name) {
  std::string path = link_dir + std::string(name);
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7F || c == '"') return std::nullopt;
  if (path.find(' ') != std::string::npos) path = '"' + path + '"';
  return path;
}

bool write_complete(const std::string& link_dir) {
  items::ItemWriter w;
  w.print_text("COMPLETE");
  return save(link_dir, w);
}

bool write_point(const std::string& link_dir, std::string_view point) {
  items::ItemWriter w;
  w.print_text("COMPLETE");
  w.print_text("POINT");
  w.write_items({point});
  return save(link_dir, w);
}

bool write_distance(const std::string& link_dir, double distance) {
  items::ItemWriter w;
  w.print_text("COMPLETE");
  w.print_text("DISTANCE");
  w.print_num(distance);
  return save(link_dir, w);
}

bool write_error(const std::string& link_dir, std::int16_t code) {
  items::ItemWriter w;
  w.print_text("ERROR");
  w.print_int(code);
  return save(link_dir, w);
}

}  // namespace lmx::orrick
