#include "link_modules/acad_link/link_files.h"

#include <system_error>

#include "main_program/cad_exchange/link_params.h"

namespace lmx::orrick {
namespace fs = std::filesystem;

}  // namespace lmx::orrick
