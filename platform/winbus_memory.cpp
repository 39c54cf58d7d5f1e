/*
 * Keeps test windows in one process by handing each WindowSystem call to a detail::WindowTable,
 * which holds the entries and their callbacks. Handles are numbered from 0x10000 in creation
 * order. Callbacks run at once in the thread that makes the call.
 */
#include "platform/text.h"
#include "platform/winbus.h"
#include "platform/winbus_table.h"

namespace lmx::winbus {

MemoryWindowSystem::MemoryWindowSystem() : table_(std::make_unique<detail::WindowTable>()) {}

MemoryWindowSystem::~MemoryWindowSystem() = default;

Handle MemoryWindowSystem::create_window(std::uint32_t pid, std::string title, Handle parent,
                                         WindowCallbacks callbacks) {
  // The counter advances only after the table takes the entry, so a refused window (its parent no
  // window) leaves its number for the next create_window.
  const Handle h = next_;
  // The handle also serves as the registration order; since next_ only grows, a later window
  // always has a larger order.
  detail::WindowEntry entry{h, parent, h, pid, std::move(title), this_screen()};
  if (!table_->add(std::move(entry), std::move(callbacks))) return 0;
  ++next_;
  return h;
}

bool MemoryWindowSystem::destroy_window(Handle window) { return table_->remove(window); }

bool MemoryWindowSystem::set_title(Handle window, std::string title) {
  return table_->set_title(window, std::move(title));
}

bool MemoryWindowSystem::set_screen(Handle window, std::string screen) {
  return table_->set_screen(window, std::move(screen));
}

bool MemoryWindowSystem::set_iconic(Handle window, bool iconic) { return table_->set_iconic(window, iconic); }

Handle MemoryWindowSystem::foreground() const { return table_->foreground(); }

std::vector<Handle> MemoryWindowSystem::top_windows() { return table_->top_windows(); }

std::vector<Handle> MemoryWindowSystem::descendants(Handle window) { return table_->descendants(window); }

Handle MemoryWindowSystem::parent(Handle window) {
  const auto e = table_->find(window);
  return e ? e->parent : 0;
}

std::string MemoryWindowSystem::title(Handle window) {
  const auto e = table_->find(window);
  return e ? e->title : std::string();
}

std::string MemoryWindowSystem::text(Handle window) { return table_->text(window); }

// Counts UTF-8 characters of the text, not bytes, as WM_GETTEXTLENGTH does.
std::size_t MemoryWindowSystem::text_length(Handle window) { return text::u8_length(table_->text(window)); }

std::int64_t MemoryWindowSystem::copy_data(Handle window, std::uint32_t dw_data, std::string_view bytes) {
  return table_->copy_data(window, dw_data, bytes);
}

// The character callback runs here before post_char returns, so its effects are visible to the
// caller at once; on the bus the host runs it only after answering the sender.
bool MemoryWindowSystem::post_char(Handle window, std::uint32_t code) {
  if (!table_->accept_char(window)) return false;
  table_->run_char(window, code);
  return true;
}

std::uint32_t MemoryWindowSystem::process_id(Handle window) {
  const auto e = table_->find(window);
  return e ? e->pid : 0;
}

bool MemoryWindowSystem::is_window(Handle window) { return table_->find(window).has_value(); }

bool MemoryWindowSystem::owner_ended(Handle window) { return !is_window(window); }

bool MemoryWindowSystem::is_iconic(Handle window) { return table_->is_iconic(window); }

bool MemoryWindowSystem::open_icon(Handle window) { return table_->open_icon(window); }

bool MemoryWindowSystem::set_foreground(Handle window) { return table_->set_foreground(window); }

std::string MemoryWindowSystem::screen(Handle window) {
  const auto e = table_->find(window);
  return e ? e->screen : std::string();
}

}  // namespace lmx::winbus
