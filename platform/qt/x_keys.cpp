// The server's key events under X. Apart from the rest, whose Qt names
// X's macros would hide.
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QByteArray>

#include "platform/qt/held_keys.h"

#include <X11/XKBlib.h>
#include <xcb/xcb.h>

namespace lmx::qtbind {
namespace {

class XKeyEvents : public QAbstractNativeEventFilter {
 public:
  XKeyEvents(HeldKeys& keys, xcb_connection_t* connection) : keys_(keys), connection_(connection) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_KEY_PRESS: {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        keys_.pressed(key->detail, key->time);
        break;
      }
      case XCB_KEY_RELEASE:
        keys_.released(reinterpret_cast<const xcb_key_release_event_t*>(event)->detail);
        break;
      case XCB_FOCUS_IN: {
        // Keys let go meanwhile went to another window: the server says
        // which are down now. A key down in its answer may have been
        // pressed since the focus came: only its own press makes it held.
        xcb_query_keymap_reply_t* map = xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr);
        if (!map) break;
        keys_.let_go_unless([map](quint32 code) { return (map->keys[code / 8] >> (code % 8)) & 1; });
        free(map);
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  HeldKeys& keys_;
  xcb_connection_t* connection_;
};

}  // namespace

std::unique_ptr<QAbstractNativeEventFilter> x_key_events(HeldKeys& keys) {
  const auto* x = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x || !x->display() || !x->connection()) return nullptr;
  Bool supported = False;
  if (!XkbSetDetectableAutoRepeat(x->display(), True, &supported) || !supported) return nullptr;
  return std::make_unique<XKeyEvents>(keys, x->connection());
}

}  // namespace lmx::qtbind
