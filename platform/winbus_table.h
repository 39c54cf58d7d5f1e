// The window table shared by the in-memory window system and the bus host:
// windows with their owners' callbacks, the enumeration order and the
// message dispatch. Internal to the window bus.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/winbus.h"

namespace lmx::winbus::detail {

// What the enumeration needs of a window.
struct WindowEntry {
  Handle handle = 0;
  Handle parent = 0;
  std::uint64_t order = 0;  // registration order
  std::uint32_t pid = 0;
  std::string title;
  std::string screen;
};

// Top-level windows of `entries`, by registration order.
std::vector<Handle> top_level_of(const std::vector<WindowEntry>& entries);
// Descendants of `window` in `entries`, depth-first, children by order.
std::vector<Handle> descendants_of(const std::vector<WindowEntry>& entries, Handle window);

// The registration file of a process's windows on `screen`, and its
// reading: lines of other processes' handles, or damaged, are passed over.
std::string registration_text(const std::vector<WindowEntry>& entries, const std::string& screen);
std::vector<WindowEntry> parse_registration(const std::string& content, long pid);

// Thread-safe. Callbacks run without the table's lock held, so they may call
// back into the table.
class WindowTable {
 public:
  // False when the parent is not 0 and not in the table.
  bool add(WindowEntry entry, WindowCallbacks callbacks);
  // Removes the window and its descendants; false when it is not there.
  bool remove(Handle window);
  bool set_title(Handle window, std::string title);
  bool set_iconic(Handle window, bool iconic);
  bool set_screen(Handle window, std::string screen);

  std::vector<WindowEntry> entries() const;
  std::optional<WindowEntry> find(Handle window) const;
  std::vector<Handle> top_windows() const;
  std::vector<Handle> descendants(Handle window) const;

  // Messages. `found` (when given) tells whether the window exists.
  std::string text(Handle window, bool* found = nullptr);
  std::int64_t copy_data(Handle window, std::uint32_t dw_data, std::string_view bytes);
  // Whether the window exists; the callback is left to run_char.
  bool accept_char(Handle window) const;
  void run_char(Handle window, std::uint32_t code);
  bool is_iconic(Handle window) const;
  bool open_icon(Handle window);
  bool set_foreground(Handle window);
  Handle foreground() const;

 private:
  struct Window {
    WindowEntry entry;
    WindowCallbacks callbacks;
    bool iconic = false;
  };
  Window* lookup(Handle window);
  const Window* lookup(Handle window) const;

  mutable std::mutex mutex_;
  std::vector<Window> windows_;
  Handle foreground_ = 0;
};

}  // namespace lmx::winbus::detail
