// The programs' own pictures: button glyphs, canvas cursors and the bitmaps
// the link settings name, each a 16 x 16 drawing of a few strokes. A picture
// is known by its file name; the extension gives its format (".xpm" with a
// hot spot for the cursors, ".bmp" for the named bitmaps).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lmx::pictures {

// The file contents of the picture `name`; empty when none is drawn under it.
std::string contents(std::string_view name);

// The names of every drawn picture; `bitmaps` the ones the link settings
// name, which the build puts into the program folder.
const std::vector<std::string>& names();
const std::vector<std::string>& bitmaps();

// Writes the picture `name` into `folder` (made when missing) unless a file
// of this user's own there holds it already; whatever else has its name (a
// link, another user's file) is replaced, never written through. The file,
// or nullopt when it is not drawn or could not be written.
std::optional<std::filesystem::path> write(const std::filesystem::path& folder, std::string_view name);

// This user's run-time pictures folder, where the programs write the
// pictures they show on demand: a folder of the user's own that nobody else
// can enter; empty when there is none.
std::filesystem::path folder();

// The picture's file in that folder, written on demand; "" when it is not
// drawn or could not be written.
std::string file(std::string_view name);

// The hot spot an XPM text gives in its values line ("w h colours chars x y").
std::optional<std::pair<int, int>> xpm_hot_spot(std::string_view xpm);

}  // namespace lmx::pictures
