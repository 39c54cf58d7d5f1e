// Linked into every test program: the single-instance locks that the test
// and the programs it starts take are its own, apart from those of tests
// running beside it and of programs the user runs.
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

[[maybe_unused]] const bool scoped = [] {
  ::setenv("LMX_LOCK_SCOPE", ("test-" + std::to_string(::getpid())).c_str(), 0);
  return true;
}();

}  // namespace
