// A path or text as one word of a shell command line.
#pragma once

#include <string>

namespace lmx::test_support {

// `text` in single quotes, each quote in it closed, escaped and opened
// again: the shell reads it back as it is, whatever it holds.
inline std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace lmx::test_support
