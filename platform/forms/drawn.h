// A control's picture from the programs' own drawn pictures.
#pragma once

#include <string_view>

#include "platform/forms/types.h"
#include "platform/pictures.h"

namespace lmx::forms {

// The drawn picture `name` ("rot_x.xpm"), written on demand; empty when it
// cannot be written.
inline Picture drawn(std::string_view name) {
  std::string file = pictures::file(name);
  return file.empty() ? Picture{} : Picture::from_file(std::move(file));
}

}  // namespace lmx::forms
