// The toolbar's button pictures: 16 x 16 drawings of a few strokes, written
// as XPM files (a picture format the window system reads).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lmx::draxel {

// The picture of a button as XPM text.
std::string button_xpm(const std::string& key);

// Writes "<key>.xpm" into the folder (made when missing) unless it is there
// already; the file, or nullopt when it could not be written.
std::optional<std::filesystem::path> write_button_picture(const std::filesystem::path& folder, const std::string& key);

}  // namespace lmx::draxel
