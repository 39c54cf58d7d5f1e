/*
 * Carries the Zuno automation members across processes, one request line and one answer line per
 * call. On the calling side, rpc_factory connects to the socket and wraps it in a Connection that
 * RpcObject, RpcApp and RpcDoc share. Each of their members formats a request, and
 * Connection::call skips WAIT lines, splits the OK answer and checks how many values came back. On
 * the serving side, RpcListener::serve takes connections one after another and gives each its own
 * RpcServer, whose answer turns every request into a call on the object, or into an ERR line. A
 * thread-local record of the call in progress lets rpc_still_waiting send WAIT on the right
 * socket, and each connection must ask for Application, then GetDoc, before any document member.
 */
#include "link_modules/zuno_link/zuno_rpc.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <system_error>

#include "platform/vbfmt.h"
#include "platform/winbus.h"

namespace lmx::quenby {
namespace {

// Splits at every single blank, so two blanks in a row give an empty part; an empty line gives
// {""}, so the result always has at least one element, e.g. "GetKind 4096" gives {"GetKind",
// "4096"}.
std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = line.find(' ', start);
    out.emplace_back(line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) return out;
    start = blank + 1;
  }
}

// Sent by the server while a call waits for the user; the client drops it and starts a fresh
// silence period.
constexpr std::string_view kWait = "WAIT";

// Seventeen significant digits are enough for to_double on the other side to read back the same
// double.
std::string num(double v) { return vb::general(v, 17); }

// Callers pass long{...}, which picks this overload for Position and 16- or 32-bit values instead
// of the double one.
std::string num(long v) { return std::to_string(v); }

// The whole string must parse: "1.5x" stops at the x and throws, as do an empty string, leading
// blanks and a leading "+".
double to_double(const std::string& s) {
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) throw AutomationError("not a number: " + s);
  return v;
}

// Same whole-string rule, plus the bounds: "-5" with lo 0 throws instead of being returned.
long to_long(const std::string& s, long lo, long hi) {
  long v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi)
    throw AutomationError("not a whole number in range: " + s);
  return v;
}

// Out-of-range text such as "2147483648" throws instead of wrapping when cast to 32 or 16 bits.
std::int32_t to_i32(const std::string& s) { return static_cast<std::int32_t>(to_long(s, INT32_MIN, INT32_MAX)); }
std::int16_t to_i16(const std::string& s) { return static_cast<std::int16_t>(to_long(s, INT16_MIN, INT16_MAX)); }

// Loops over partial sends; MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE, and
// a return of 0 counts as failure so the loop cannot spin.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Lines from a socket; false at its end, on a failure, or when nothing came
// for `timeout_ms` (-1: no limit).
class LineSocket {
 public:
  // Owns the descriptor and closes it on destruction; copying is deleted so it is closed exactly
  // once.
  explicit LineSocket(int fd) : fd_(fd) {}
  ~LineSocket() { ::close(fd_); }
  LineSocket(const LineSocket&) = delete;
  LineSocket& operator=(const LineSocket&) = delete;

  int fd() const { return fd_; }
  // One recv may bring several lines; the first is returned without its LF and the rest stay in
  // buffer_. The deadline is fixed once, so the whole wait, over several chunks, is bounded by
  // timeout_ms. With -1 recv simply blocks, and a partial line at end of stream is never returned.
  bool read_line(std::string& line, int timeout_ms = -1) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const std::size_t lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return true;
      }
      if (timeout_ms >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        // The remaining time is clamped to 0, so an expired deadline polls without waiting instead
        // of passing a negative value, which poll takes as no limit.
        const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
      }
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      // 0 from recv is the peer's orderly end of stream.
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  bool write_line(std::string_view line) { return send_all(fd_, std::string(line) + '\n'); }
  // True when a whole line or the end of the stream is there to read.
  bool has_buffered_line() const { return buffer_.find('\n') != std::string::npos; }

 private:
  int fd_;
  std::string buffer_;
};

// One connection, shared by the object, its application and its document.
class Connection {
 public:
  Connection(int fd, int silence_ms) : socket_(fd), silence_ms_(silence_ms) {}

  // The values of the answer; a failed call, a lost connection or a CAD
  // that stays silent too long throws.
  std::vector<std::string> call(const std::string& request, std::size_t values) {
    // Once an answer has been lost or mismatched, later answers could belong to the wrong request,
    // so every later call fails without using the socket.
    if (broken_) throw AutomationError("the CAD is gone");
    std::string line;
    bool answered = socket_.write_line(request);
    // Each read gets the full silence_ms again, so a server sending WAIT every 1000 ms keeps a
    // call alive indefinitely, while 15000 ms of nothing ends it.
    while (answered && (answered = socket_.read_line(line, silence_ms_)) && line == kWait) {
    }
    // A failed write, a timeout or the end of the stream all mark the connection broken.
    if (!answered) {
      broken_ = true;
      throw AutomationError("the CAD is gone or does not answer");
    }
    std::vector<std::string> parts = split(line);
    // ERR is a proper answer in sequence, so the connection stays usable; a bare "ERR" gives "call
    // refused".
    if (parts[0] == "ERR") throw AutomationError(line.size() > 4 ? line.substr(4) : "call refused");
    // Example: GetLine expects "OK x1 y1 x2 y2", five parts; any other count means the stream is
    // out of step.
    if (parts[0] != "OK" || parts.size() != values + 1) {
      broken_ = true;
      throw AutomationError("answer out of order: " + line);
    }
    parts.erase(parts.begin());
    return parts;
  }

 private:
  LineSocket socket_;
  int silence_ms_;
  bool broken_ = false;
};

using Link = std::shared_ptr<Connection>;

// Example: ("GetKind", 4096) gives "GetKind 4096".
std::string with_pos(const char* member, Position pos) { return std::string(member) + " " + num(long{pos}); }

class RpcDoc final : public ZunoDoc {
 public:
  explicit RpcDoc(Link c) : c_(std::move(c)) {}

  void SelectStart() override { c_->call("SelectStart", 0); }
  std::int32_t GetSelectStatus() override { return to_i32(c_->call("GetSelectStatus", 1)[0]); }
  Position GetSelectHeadPosition() override { return to_i32(c_->call("GetSelectHeadPosition", 1)[0]); }
  Position GetSelectTailPosition() override { return to_i32(c_->call("GetSelectTailPosition", 1)[0]); }
  Position GetSelectNextPosition(Position pos) override {
    return to_i32(c_->call(with_pos("GetSelectNextPosition", pos), 1)[0]);
  }
  void SelectEnd() override { c_->call("SelectEnd", 0); }
  Position GetTouchPrimitive() override { return to_i32(c_->call("GetTouchPrimitive", 1)[0]); }
  std::int32_t GetKind(Position pos) override { return to_i32(c_->call(with_pos("GetKind", pos), 1)[0]); }
  void GetLine(Position pos, double& x1, double& y1, double& x2, double& y2) override {
    const auto v = c_->call(with_pos("GetLine", pos), 4);
    x1 = to_double(v[0]), y1 = to_double(v[1]), x2 = to_double(v[2]), y2 = to_double(v[3]);
  }
  void GetCircle(Position pos, double& cx, double& cy, double& r) override {
    const auto v = c_->call(with_pos("GetCircle", pos), 3);
    cx = to_double(v[0]), cy = to_double(v[1]), r = to_double(v[2]);
  }
  void GetArc(Position pos, double& cx, double& cy, double& r, double& start, double& end) override {
    const auto v = c_->call(with_pos("GetArc", pos), 5);
    cx = to_double(v[0]), cy = to_double(v[1]), r = to_double(v[2]), start = to_double(v[3]), end = to_double(v[4]);
  }
  void GetPolyLineType(Position pos, std::int16_t& type) override {
    type = to_i16(c_->call(with_pos("GetPolyLineType", pos), 1)[0]);
  }
  void GetPolyLineCount(Position pos, std::int32_t& count) override {
    count = to_i32(c_->call(with_pos("GetPolyLineCount", pos), 1)[0]);
  }
  void GetPolyLinepoint(Position pos, std::int16_t index, double& x, double& y) override {
    const auto v = c_->call(with_pos("GetPolyLinepoint", pos) + " " + num(long{index}), 2);
    x = to_double(v[0]), y = to_double(v[1]);
  }
  std::int32_t GetGroupCount(Position group) override {
    return to_i32(c_->call(with_pos("GetGroupCount", group), 1)[0]);
  }
  Position GetGroupHeadPosition(Position group) override {
    return to_i32(c_->call(with_pos("GetGroupHeadPosition", group), 1)[0]);
  }
  Position GetGroupTailPosition(Position group) override {
    return to_i32(c_->call(with_pos("GetGroupTailPosition", group), 1)[0]);
  }
  Position GetGroupNextPosition(Position group, Position member) override {
    return to_i32(c_->call(with_pos("GetGroupNextPosition", group) + " " + num(long{member}), 1)[0]);
  }
  // The answer always carries three values; x and y are written only when the flag is nonzero,
  // otherwise the caller's variables keep their values.
  std::int32_t GetSnapPoint(double& x, double& y) override {
    const auto v = c_->call("GetSnapPoint", 3);
    const std::int32_t given = to_i32(v[0]);
    if (given != 0) x = to_double(v[1]), y = to_double(v[2]);
    return given;
  }
  void SetModalLayer(std::int32_t layer) override { c_->call("SetModalLayer " + num(long{layer}), 0); }
  void AddLine(double x1, double y1, double x2, double y2) override {
    c_->call("AddLine " + num(x1) + " " + num(y1) + " " + num(x2) + " " + num(y2), 0);
  }
  void AddCircle(double cx, double cy, double r) override {
    c_->call("AddCircle " + num(cx) + " " + num(cy) + " " + num(r), 0);
  }
  void AddArc(double cx, double cy, double r, double start, double end) override {
    c_->call("AddArc " + num(cx) + " " + num(cy) + " " + num(r) + " " + num(start) + " " + num(end), 0);
  }

 private:
  Link c_;
};

class RpcApp final : public ZunoApp {
 public:
  explicit RpcApp(Link c) : c_(std::move(c)) {}
  // Escaping keeps blanks from splitting the text into several arguments; even "" works, since
  // "SetMessage " splits into the member and one empty argument, which is what the server's
  // want(1) requires.
  void SetMessage(std::string_view text) override { c_->call("SetMessage " + rpc_escape(text), 0); }
  std::shared_ptr<ZunoDoc> GetDoc() override {
    // The server sets its document only on this request, so it must precede every RpcDoc member;
    // the new RpcDoc shares this connection.
    c_->call("GetDoc", 0);
    return std::make_shared<RpcDoc>(c_);
  }

 private:
  Link c_;
};

class RpcObject final : public ZunoObject {
 public:
  explicit RpcObject(Link c) : c_(std::move(c)) {}
  std::shared_ptr<ZunoApp> Application() override {
    // Likewise sets the server's application, which GetDoc needs first.
    c_->call("Application", 0);
    return std::make_shared<RpcApp>(c_);
  }

 private:
  Link c_;
};

// -1 for anything but a hex digit, so rpc_unescape copies a malformed "%" sequence as it is.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The connection whose call this thread is serving, for rpc_still_waiting.
struct Serving {
  LineSocket* socket = nullptr;
  std::chrono::steady_clock::time_point last_line;
};
// thread_local, so rpc_still_waiting on one serving thread writes only to the socket of the call
// that thread is answering.
thread_local Serving serving;

}  // namespace

void rpc_still_waiting() {
  if (serving.socket == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  // Rate limit: a call that invokes this in a tight loop still sends at most one WAIT per
  // kRpcBeatMs, counted from the start of the call or the last WAIT.
  if (now - serving.last_line < std::chrono::milliseconds(kRpcBeatMs)) return;
  serving.last_line = now;
  // The write result is discarded; a lost peer shows up when the reply is written.
  serving.socket->write_line(kWait);
}

std::filesystem::path rpc_socket(const std::filesystem::path& bus_folder) {
  return bus_folder / std::string(kRpcSocketName);
}

ObjectFactory rpc_factory(std::filesystem::path bus_folder, int silence_ms) {
  // Each object made opens its own connection, so separate objects never share answers.
  return [folder = std::move(bus_folder), silence_ms](std::string_view class_name) -> std::unique_ptr<ZunoObject> {
    if (class_name != kZunoClassName) throw AutomationError("no such class: " + std::string(class_name));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw AutomationError(std::strerror(errno));
    // A CAD that does not take the connection or the request is silent too.
    timeval limit{silence_ms / 1000, (silence_ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (winbus::socket_address_op(fd, rpc_socket(folder), false) != 0) {
      // errno is saved before close, which may change it.
      const int e = errno;
      ::close(fd);
      throw AutomationError("cannot create the object: " + std::string(std::strerror(e)));
    }
    if (!winbus::peer_is_this_user(fd)) {
      ::close(fd);
      throw AutomationError("cannot create the object: it is served by another user");
    }
    // The Connection is shared by the object, its application and its documents, and the socket
    // closes when the last of them is released.
    return std::make_unique<RpcObject>(std::make_shared<Connection>(fd, silence_ms));
  };
}

std::string rpc_escape(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Example: "a b%" becomes "a%20b%25"; LF becomes %0A, so a text can never end the request
    // line, and bytes from 0x80 up, as in UTF-8, pass unchanged.
    if (c <= 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string rpc_unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two hex digits after the "%": "a%20b%25" gives "a b%", while a trailing "%4" is copied
    // literally.
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

ZunoApp& RpcServer::app() {
  // Guards the order of calls: document and application members fail with ERR until the client has
  // asked for them.
  if (!app_) throw AutomationError("Application not asked for");
  return *app_;
}

ZunoDoc& RpcServer::doc() {
  if (!doc_) throw AutomationError("GetDoc not asked for");
  return *doc_;
}

// a[0] is the member. want checks the argument count, p parses a 32-bit position and d a double.
// The three members that need no document are handled before the table.
std::vector<std::string> RpcServer::dispatch(const std::vector<std::string>& a) {
  const std::string& m = a[0];
  const auto want = [&](std::size_t n) {
    if (a.size() != n + 1) throw AutomationError(m + ": " + std::to_string(n) + " arguments expected");
  };
  using Out = std::vector<std::string>;
  const auto p = [&](std::size_t i) { return to_i32(a[i]); };
  const auto d = [&](std::size_t i) { return to_double(a[i]); };
  const auto one = [](long v) { return Out{num(v)}; };

  if (m == "Application") {
    want(0);
    app_ = object_->Application();
    return {};
  }
  if (m == "GetDoc") {
    want(0);
    doc_ = app().GetDoc();
    return {};
  }
  if (m == "SetMessage") {
    want(1);
    app().SetMessage(rpc_unescape(a[1]));
    return {};
  }
  static const std::map<std::string, std::size_t, std::less<>> arity = {
      {"SelectStart", 0}, {"GetSelectStatus", 0}, {"GetSelectHeadPosition", 0}, {"GetSelectTailPosition", 0},
      {"GetSelectNextPosition", 1}, {"SelectEnd", 0}, {"GetTouchPrimitive", 0}, {"GetKind", 1}, {"GetLine", 1},
      {"GetCircle", 1}, {"GetArc", 1}, {"GetPolyLineType", 1}, {"GetPolyLineCount", 1}, {"GetPolyLinepoint", 2},
      {"GetGroupCount", 1}, {"GetGroupHeadPosition", 1}, {"GetGroupTailPosition", 1}, {"GetGroupNextPosition", 2},
      {"GetSnapPoint", 0}, {"SetModalLayer", 1}, {"AddLine", 4}, {"AddCircle", 3}, {"AddArc", 5}};
  // An unknown member or a wrong count is reported before doc(), so the error names the real
  // problem even when GetDoc has not been asked for.
  const auto it = arity.find(m);
  if (it == arity.end()) throw AutomationError("no such member: " + m);
  want(it->second);
  ZunoDoc& z = doc();

  // The comma operator makes the void call, then returns an empty value list.
  if (m == "SelectStart") return z.SelectStart(), Out{};
  if (m == "GetSelectStatus") return one(z.GetSelectStatus());
  if (m == "GetSelectHeadPosition") return one(z.GetSelectHeadPosition());
  if (m == "GetSelectTailPosition") return one(z.GetSelectTailPosition());
  if (m == "GetSelectNextPosition") return one(z.GetSelectNextPosition(p(1)));
  if (m == "SelectEnd") return z.SelectEnd(), Out{};
  if (m == "GetTouchPrimitive") return one(z.GetTouchPrimitive());
  if (m == "GetKind") return one(z.GetKind(p(1)));
  if (m == "GetLine") {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    z.GetLine(p(1), x1, y1, x2, y2);
    return {num(x1), num(y1), num(x2), num(y2)};
  }
  if (m == "GetCircle") {
    double cx = 0, cy = 0, r = 0;
    z.GetCircle(p(1), cx, cy, r);
    return {num(cx), num(cy), num(r)};
  }
  if (m == "GetArc") {
    double cx = 0, cy = 0, r = 0, s = 0, e = 0;
    z.GetArc(p(1), cx, cy, r, s, e);
    return {num(cx), num(cy), num(r), num(s), num(e)};
  }
  if (m == "GetPolyLineType") {
    std::int16_t type = 0;
    z.GetPolyLineType(p(1), type);
    return one(type);
  }
  if (m == "GetPolyLineCount") {
    std::int32_t n = 0;
    z.GetPolyLineCount(p(1), n);
    return one(n);
  }
  if (m == "GetPolyLinepoint") {
    double x = 0, y = 0;
    // The index goes through to_i16, so an out-of-range index is refused before the document is
    // called.
    z.GetPolyLinepoint(p(1), to_i16(a[2]), x, y);
    return {num(x), num(y)};
  }
  if (m == "GetGroupCount") return one(z.GetGroupCount(p(1)));
  if (m == "GetGroupHeadPosition") return one(z.GetGroupHeadPosition(p(1)));
  if (m == "GetGroupTailPosition") return one(z.GetGroupTailPosition(p(1)));
  if (m == "GetGroupNextPosition") return one(z.GetGroupNextPosition(p(1), p(2)));
  if (m == "GetSnapPoint") {
    double x = 0, y = 0;
    const std::int32_t given = z.GetSnapPoint(x, y);
    // All three values go out even when no point was given; x and y then stay the zeros set above
    // unless the document wrote them.
    return {num(long{given}), num(x), num(y)};
  }
  if (m == "SetModalLayer") return z.SetModalLayer(p(1)), Out{};
  if (m == "AddLine") return z.AddLine(d(1), d(2), d(3), d(4)), Out{};
  if (m == "AddCircle") return z.AddCircle(d(1), d(2), d(3)), Out{};
  // The table lets only its members reach here, and all but AddArc return above, so this line is
  // reached only for AddArc.
  return z.AddArc(d(1), d(2), d(3), d(4), d(5)), Out{};
}

// Any std::exception, including a failed number parse, becomes ERR; CR and LF are blanked so the
// reason stays on the one answer line the client reads.
std::string RpcServer::answer(std::string_view request) {
  try {
    std::string reply = "OK";
    for (const std::string& v : dispatch(split(request))) reply += " " + v;
    return reply;
  } catch (const std::exception& e) {
    std::string reason = e.what();
    for (char& c : reason)
      if (c == '\n' || c == '\r') c = ' ';
    return "ERR " + reason;
  }
}

RpcListener::~RpcListener() {
  // fd_ is -1 unless listen succeeded, so nothing is removed for a socket this object never made.
  if (fd_ < 0) return;
  ::close(fd_);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

bool RpcListener::listen(const std::filesystem::path& socket_path, std::string* error) {
  std::error_code ec;
  std::filesystem::remove(socket_path, ec);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Backlog 4: clients that connect while another connection is being served wait here. On failure
  // fd_ returns to -1, so serve ends at once and path_ stays empty.
  if (fd_ < 0 || winbus::socket_address_op(fd_, socket_path, true) != 0 || ::listen(fd_, 4) != 0) {
    if (error) *error = socket_path.string() + ": " + std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  }
  path_ = socket_path;
  return true;
}

void RpcListener::serve(const ObjectFactory& factory, const std::atomic<bool>& stop) {
  // Waits until fd can be read or `stop` is set.
  const auto readable = [&](int fd) {
    // Polls in 100 ms slices, so a set stop is noticed within about that time and the function
    // returns false.
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) return true;
    }
    return false;
  };
  while (fd_ >= 0 && readable(fd_)) {
    const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept just goes back to waiting.
    if (conn < 0) continue;
    // Wrapping at once means every continue below closes the connection through the destructor.
    LineSocket socket(conn);
    // Only this user's programs are served, as the clients serve only theirs.
    if (!winbus::peer_is_this_user(conn)) continue;
    std::unique_ptr<ZunoObject> object;
    try {
      object = factory(kZunoClassName);
    } catch (const std::exception&) {
      continue;  // closes the connection: the object cannot be made
    }
    // A new server per connection, so each connection starts without an application or document
    // and must ask for them again.
    RpcServer server(std::move(object));
    std::string line;
    // The buffer is checked first because poll cannot see a second request already read into it;
    // without that check the request would wait for more bytes. A stop set between requests ends
    // the connection.
    while ((socket.has_buffered_line() || readable(conn)) && socket.read_line(line)) {
      // Set only around answer, so rpc_still_waiting does nothing between calls; last_line starts
      // the beat count at the request.
      serving = {&socket, std::chrono::steady_clock::now()};
      const std::string reply = server.answer(line);
      serving = {};
      // A reply that cannot be written ends this connection, and the listener moves on to the
      // next.
      if (!socket.write_line(reply)) break;
    }
  }
}

}  // namespace lmx::quenby
