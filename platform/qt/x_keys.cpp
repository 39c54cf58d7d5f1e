// The server's key events under X. Apart from the rest, whose Qt names
// X's macros would hide.
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QByteArray>

#include "platform/qt/held_keys.h"

#include <X11/XKBlib.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace lmx::qtbind {
namespace {

struct Freed {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Freed>;

// Asks the server for every key going down and up on the master keyboards,
// whatever window has the keyboard (raw key events on the root, beside what
// the toolkit asks of it there); the input extension's major opcode, or 0
// when it cannot.
quint8 hear_raw_keys(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
  if (!ext || !ext->present) return 0;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
  const auto select = [&] {
    if (Reply<xcb_input_xi_get_selected_events_reply_t> had{
            xcb_input_xi_get_selected_events_reply(c, xcb_input_xi_get_selected_events(c, root), nullptr)})
      for (auto it = xcb_input_xi_get_selected_events_masks_iterator(had.get()); it.rem;
           xcb_input_event_mask_next(&it))
        if (it.data->deviceid == XCB_INPUT_DEVICE_ALL_MASTER && xcb_input_event_mask_mask_length(it.data) > 0)
          mask.bits |= xcb_input_event_mask_mask(it.data)[0];
    return !Reply<xcb_generic_error_t>{xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &mask.head))};
  };
  if (select()) return ext->major_opcode;
  // The toolkit did not announce the version it speaks.
  Reply<xcb_input_xi_query_version_reply_t> version{
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)};
  return version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1)) &&
                 select()
             ? ext->major_opcode
             : 0;
}

class XKeyEvents : public QAbstractNativeEventFilter {
 public:
  XKeyEvents(HeldKeys& keys, xcb_connection_t* connection) : keys_(keys), connection_(connection) {
    raw_keys_ = hear_raw_keys(connection_);
    if (raw_keys_) keys_.hears_keyboard();
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_GE_GENERIC: {
        const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
        if (!raw_keys_ || raw->extension != raw_keys_) break;
        if (raw->event_type == XCB_INPUT_RAW_KEY_PRESS) keys_.went_down(raw->detail, raw->time);
        else if (raw->event_type == XCB_INPUT_RAW_KEY_RELEASE) keys_.went_up(raw->detail);
        else break;
        return true;  // the host's alone
      }
      case XCB_KEY_PRESS: {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        keys_.pressed(key->detail, key->time, (event->response_type & 0x80) != 0,
                      [this](quint32 code) { return key_map(code); });
        break;
      }
      case XCB_KEY_RELEASE:
        keys_.released(reinterpret_cast<const xcb_key_release_event_t*>(event)->detail);
        break;
      case XCB_FOCUS_IN: {
        // Keys let go meanwhile went to another window: the server says
        // which are down now. A key down in its answer may have been
        // pressed since the focus came: only its own press makes it held.
        Reply<xcb_query_keymap_reply_t> map{xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr)};
        if (!map) break;
        keys_.let_go_unless([&map](quint32 code) { return down_in(*map, code); });
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  static bool down_in(const xcb_query_keymap_reply_t& map, quint32 code) {
    return code < 256 && ((map.keys[code / 8] >> (code % 8)) & 1);
  }
  // Whether the server's key map has `code` down now; taken as down when
  // the server does not answer.
  bool key_map(quint32 code) const {
    Reply<xcb_query_keymap_reply_t> map{xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr)};
    return !map || down_in(*map, code);
  }

  HeldKeys& keys_;
  xcb_connection_t* connection_;
  quint8 raw_keys_ = 0;  // the input extension's opcode while raw keys are heard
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
