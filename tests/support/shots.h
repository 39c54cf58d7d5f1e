// Pictures the tests save for a person to look at: they go to screenshots/ in
// the build folder and stay there, so that a test run leaves nothing in the
// temporary folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace lmx::test_support {

// The path of the picture `name` in the build folder's screenshots/.
inline std::string shot_path(std::string_view name) {
  const std::filesystem::path dir = LMX_SHOT_DIR;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return (dir / name).string();
}

}  // namespace lmx::test_support
