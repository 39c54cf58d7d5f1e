// Pictures the tests save for a person to look at: they go to screenshots/ in
// the build folder and stay there, so that a test run leaves nothing in the
// temporary folder. $LMX_SHOT_DIR names another folder, for a run as a user
// who cannot write the build folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace lmx::test_support {

// The path of the picture `name` in the build folder's screenshots/, or in
// $LMX_SHOT_DIR.
inline std::string shot_path(std::string_view name) {
  const char* other = std::getenv("LMX_SHOT_DIR");
  const std::filesystem::path dir = other && *other ? other : LMX_SHOT_DIR;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return (dir / name).string();
}

}  // namespace lmx::test_support
