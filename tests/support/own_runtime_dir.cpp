// Every test program runs with a runtime folder of its own, as a desktop
// session gives one: the drawn pictures and the window bus of the programs
// it runs and starts go there, and not into the user's runtime folder or a
// fallback folder in $TMPDIR. The folder goes when the program ends.
#include "tests/support/env_folder.h"

namespace {

const lmx::test_support::EnvFolder own_runtime_dir("XDG_RUNTIME_DIR", "lmx_test_runtime", 0700, false);

}  // namespace
