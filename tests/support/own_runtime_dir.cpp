// Every test program runs with a runtime folder of its own, as a desktop
// session gives one: the drawn pictures and the window bus of the programs
// it runs and starts go there, and not into the user's runtime folder or a
// fallback folder in $TMPDIR. A configuration folder of its own lies in it,
// for what the toolkit keeps there (the file dialogs' state), which would
// otherwise go to the user's. The folder goes when the program ends.
#include <stdlib.h>

#include "tests/support/env_folder.h"

namespace {

struct OwnRuntimeDir {
  lmx::test_support::EnvFolder folder{"XDG_RUNTIME_DIR", "lmx_test_runtime", 0700, false};
  OwnRuntimeDir() {
    if (!folder.path().empty()) ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
  }
};

const OwnRuntimeDir own_runtime_dir;

}  // namespace
