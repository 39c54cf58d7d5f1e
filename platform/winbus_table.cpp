/*
 * Keeps a mutex-guarded list of registered windows, each holding its entry, its owner's callbacks
 * and an iconic flag, and answers enumeration and message calls against that list. Two free
 * functions order windows by registration order, then by handle, and follow parent links to list
 * top-level windows and descendants; the table's queries run them on a snapshot taken by
 * entries(). Each message method copies the callback it needs while holding the lock and calls it
 * only after releasing the lock. remove deletes a whole subtree and clears the foreground handle
 * when that handle is inside the subtree.
 */
#include "platform/winbus_table.h"

#include <algorithm>
#include <functional>

namespace lmx::winbus::detail {
namespace {

// Ties in registration order are broken by handle, so siblings always sort the same way; e.g. two
// windows with order 5 and handles 9 and 3 come out as 3, then 9.
bool earlier(const WindowEntry* a, const WindowEntry* b) {
  return a->order != b->order ? a->order < b->order : a->handle < b->handle;
}

std::vector<const WindowEntry*> children_of(const std::vector<WindowEntry>& entries, Handle parent) {
  std::vector<const WindowEntry*> kids;
  // Entries with handle 0 are skipped, so a blank entry whose parent is 0 is never listed as a
  // child of the root.
  for (const WindowEntry& e : entries)
    if (e.parent == parent && e.handle != 0) kids.push_back(&e);
  std::sort(kids.begin(), kids.end(), earlier);
  return kids;
}

}  // namespace

std::vector<Handle> top_level_of(const std::vector<WindowEntry>& entries) {
  std::vector<Handle> out;
  for (const WindowEntry* e : children_of(entries, 0)) out.push_back(e->handle);
  return out;
}

std::vector<Handle> descendants_of(const std::vector<WindowEntry>& entries, Handle window) {
  std::vector<Handle> out;
  // Handle 0 is the root rather than a window, so it has no descendants here, even though
  // top-level windows name it as their parent.
  if (window == 0) return out;
  // Depth-first with an explicit stack; a window is visited once even if the
  // parent links of a damaged registration form a loop.
  std::vector<Handle> stack;
  const auto push_children = [&](Handle parent) {
    const auto kids = children_of(entries, parent);
    // Children are pushed in reverse, so the earliest sibling ends up on top of the stack and its
    // subtree is walked first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back((*it)->handle);
  };
  push_children(window);
  // The output size bound is a second stop, beside the visited check, on the number of steps the
  // walk can take.
  while (!stack.empty() && out.size() <= entries.size()) {
    const Handle h = stack.back();
    stack.pop_back();
    // Skipping the start window and any handle already output is what breaks a loop: with B under
    // A and A under B, the descendants of A are just B.
    if (h == window || std::find(out.begin(), out.end(), h) != out.end()) continue;
    out.push_back(h);
    push_children(h);
  }
  return out;
}

// Callers must hold mutex_. This is a linear scan by handle, and 0 never matches.
WindowTable::Window* WindowTable::lookup(Handle window) {
  if (window == 0) return nullptr;
  for (Window& w : windows_)
    if (w.entry.handle == window) return &w;
  return nullptr;
}

const WindowTable::Window* WindowTable::lookup(Handle window) const {
  return const_cast<WindowTable*>(this)->lookup(window);
}

bool WindowTable::add(WindowEntry entry, WindowCallbacks callbacks) {
  std::lock_guard lock(mutex_);
  // Zero and duplicate handles are refused, and a parent must already be registered, so a child
  // can only be added after its parent.
  if (entry.handle == 0 || lookup(entry.handle)) return false;
  if (entry.parent != 0 && !lookup(entry.parent)) return false;
  windows_.push_back(Window{std::move(entry), std::move(callbacks), false});
  return true;
}

bool WindowTable::remove(Handle window) {
  // The callbacks of removed windows are destroyed after the lock is released:
  // destroying an owner's function objects may run the owner's code.
  std::vector<Window> removed;
  {
    std::lock_guard lock(mutex_);
    if (!lookup(window)) return false;
    // descendants_of works on plain entries, so every entry is copied while the lock is still
    // held.
    std::vector<WindowEntry> all;
    for (const Window& w : windows_) all.push_back(w.entry);
    std::vector<Handle> gone = descendants_of(all, window);
    gone.push_back(window);
    // stable_partition keeps the surviving windows in their order and moves the doomed ones to the
    // tail, where they are moved into removed before the erase.
    auto keep_end = std::stable_partition(windows_.begin(), windows_.end(), [&](const Window& w) {
      return std::find(gone.begin(), gone.end(), w.entry.handle) == gone.end();
    });
    std::move(keep_end, windows_.end(), std::back_inserter(removed));
    windows_.erase(keep_end, windows_.end());
    if (std::find(gone.begin(), gone.end(), foreground_) != gone.end()) foreground_ = 0;
  }
  return true;
}

bool WindowTable::set_title(Handle window, std::string title) {
  std::lock_guard lock(mutex_);
  Window* w = lookup(window);
  if (!w) return false;
  w->entry.title = std::move(title);
  return true;
}

bool WindowTable::set_iconic(Handle window, bool iconic) {
  std::lock_guard lock(mutex_);
  Window* w = lookup(window);
  if (!w) return false;
  w->iconic = iconic;
  return true;
}

bool WindowTable::set_screen(Handle window, std::string screen) {
  std::lock_guard lock(mutex_);
  Window* w = lookup(window);
  if (!w) return false;
  w->entry.screen = std::move(screen);
  return true;
}

std::vector<WindowEntry> WindowTable::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<WindowEntry> out;
  for (const Window& w : windows_) out.push_back(w.entry);
  return out;
}

std::optional<WindowEntry> WindowTable::find(Handle window) const {
  std::lock_guard lock(mutex_);
  const Window* w = lookup(window);
  if (!w) return std::nullopt;
  return w->entry;
}

// Both work on the copy returned by entries(), so the walk runs with the lock released.
std::vector<Handle> WindowTable::top_windows() const { return top_level_of(entries()); }

std::vector<Handle> WindowTable::descendants(Handle window) const { return descendants_of(entries(), window); }

std::string WindowTable::text(Handle window, bool* found) {
  std::function<std::string()> provider;
  std::string title;
  {
    std::lock_guard lock(mutex_);
    const Window* w = lookup(window);
    // found is written before the early return, so it is also set for an unknown window.
    if (found) *found = w != nullptr;
    if (!w) return {};
    provider = w->callbacks.text;
    title = w->entry.title;
  }
  // A text callback, when one is set, takes the place of the stored title.
  return provider ? provider() : title;
}

std::int64_t WindowTable::copy_data(Handle window, std::uint32_t dw_data, std::string_view bytes) {
  std::function<std::int64_t(std::uint32_t, std::string_view)> handler;
  {
    std::lock_guard lock(mutex_);
    const Window* w = lookup(window);
    if (!w) return 0;
    handler = w->callbacks.copy_data;
  }
  // The result is 0 both for an unknown window and for a window without a copy_data handler.
  return handler ? handler(dw_data, bytes) : 0;
}

bool WindowTable::accept_char(Handle window) const {
  std::lock_guard lock(mutex_);
  return lookup(window) != nullptr;
}

void WindowTable::run_char(Handle window, std::uint32_t code) {
  std::function<void(std::uint32_t)> handler;
  {
    std::lock_guard lock(mutex_);
    const Window* w = lookup(window);
    if (!w) return;
    handler = w->callbacks.character;
  }
  if (handler) handler(code);
}

bool WindowTable::is_iconic(Handle window) const {
  std::lock_guard lock(mutex_);
  const Window* w = lookup(window);
  return w && w->iconic;
}

bool WindowTable::open_icon(Handle window) {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    Window* w = lookup(window);
    if (!w) return false;
    // The flag is cleared before the restored callback runs, so the callback already sees the
    // window as not iconic.
    w->iconic = false;
    handler = w->callbacks.restored;
  }
  if (handler) handler();
  return true;
}

bool WindowTable::set_foreground(Handle window) {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    const Window* w = lookup(window);
    if (!w) return false;
    // foreground_ is updated even when the window has no foreground callback.
    foreground_ = window;
    handler = w->callbacks.foreground;
  }
  if (handler) handler();
  return true;
}

Handle WindowTable::foreground() const {
  std::lock_guard lock(mutex_);
  return foreground_;
}

}  // namespace lmx::winbus::detail
