// Linked into every test program: the single-instance locks that the test
// and the programs it starts take are its own, apart from those of tests
// running beside it and of programs the user runs, and nothing is left in
// the user's home. Their folder is open to all but sticky, as /tmp is, so
// that programs a test runs as another user keep their locks there too; a
// program a test started keeps its test's folder.
#include "tests/support/env_folder.h"

namespace {

const lmx::test_support::EnvFolder lock_scope("LMX_LOCK_SCOPE", "lmx_test_locks", 01777, true);

}  // namespace
