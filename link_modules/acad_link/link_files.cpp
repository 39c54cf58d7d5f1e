#include "link_modules/acad_link/link_files.h"

#include <system_error>

#include "main_program/cad_exchange/link_params.h"

namespace lmx::orrick {
namespace fs = std::filesystem;

bool remove_link_files(const std::string& link_dir, std::string_view name) {
  std::error_code ec;
  bool ok = true;
  for (const auto& entry : fs::directory_iterator(link_dir, ec)) {
    if (!same_exchange_name(entry.path().filename().string(), name)) continue;
    std::error_code rm;
    if (!fs::remove(entry.path(), rm) && rm) ok = false;
  }
  return ok && !ec;
}

std::optional<std::string> typed_path(const std::string& link_dir, std::string_view name) {
  std::string path = link_dir + std::string(name);
  if (!cad_path_fault(path).empty()) return std::nullopt;
  if (path.find(' ') != std::string::npos) path = '"' + path + '"';
  return path;
}

}  // namespace lmx::orrick
