// The automation object across processes: a CAD serves it on a Unix socket
// in the window-bus folder, the link calls it from there.
//
// Creating the object is connecting to <bus folder>/zwDrawCAD.Object.sock;
// when nobody serves the socket, or a program of another user does, the
// object cannot be created. Every call is one request line and one answer
// line (LF ended, UTF-8):
//
//   request:  Member arg arg ...
//   answer:   OK value value ...      the result first (when the member has
//                                     one), then the outputs in order
//             ERR reason              the call failed
//   meanwhile WAIT                    a call that waits for the user is still
//                                     at it (at least every kRpcBeatMs)
//
// A CAD that says nothing for kRpcSilenceMs during a call is taken as gone:
// the call fails, and so does every later one.
//
// Values are separated by single blanks: whole numbers in decimal, doubles
// in a round-trip form ("%.17g"), texts with "%", blanks and control
// characters written as %XX. "Application" and "GetDoc" come first on a
// connection; the connection is the object, so it ends when the link lets
// go of it (or the CAD goes, which fails every later call).
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link_modules/zuno_link/zuno_automation.h"
#include "main_program/cad_exchange/link_params.h"

namespace lmx::quenby {

inline constexpr std::string_view kRpcSocketName = "zwDrawCAD.Object.sock";
inline constexpr int kRpcSilenceMs = 15000;
static_assert(kRpcSilenceMs <= kLinkOwnWaitMs);
inline constexpr int kRpcBeatMs = 1000;

std::filesystem::path rpc_socket(const std::filesystem::path& bus_folder);

// Objects created by connecting to the socket of the bus folder; a call
// fails after `silence_ms` without a line from the CAD.
ObjectFactory rpc_factory(std::filesystem::path bus_folder, int silence_ms = kRpcSilenceMs);

// For the serving object: a call that waits for the user calls this while it
// waits, and the caller is told "WAIT" (at most once every kRpcBeatMs).
// Nothing happens outside a call served by RpcListener on this thread.
void rpc_still_waiting();

// Texts in a request: "%", blanks and control characters as %XX.
std::string rpc_escape(std::string_view text);
std::string rpc_unescape(std::string_view text);

// The serving side of one connection: answers request lines with answer
// lines (without their LF) by calling the object.
class RpcServer {
 public:
  explicit RpcServer(std::unique_ptr<ZunoObject> object) : object_(std::move(object)) {}
  std::string answer(std::string_view request);

 private:
  std::vector<std::string> dispatch(const std::vector<std::string>& args);
  ZunoApp& app();
  ZunoDoc& doc();

  std::unique_ptr<ZunoObject> object_;
  std::shared_ptr<ZunoApp> app_;
  std::shared_ptr<ZunoDoc> doc_;
};

// The socket a CAD serves: connections one after another, each with an
// object made by the factory (a connection whose object cannot be made is
// closed at once).
class RpcListener {
 public:
  RpcListener() = default;
  ~RpcListener();  // stops listening and removes the socket file
  RpcListener(const RpcListener&) = delete;
  RpcListener& operator=(const RpcListener&) = delete;

  // Makes the socket (a stale file of that name is replaced). False with
  // the reason when it cannot be made.
  bool listen(const std::filesystem::path& socket_path, std::string* error = nullptr);
  // Serves until `stop` is set; it is looked at every 100 ms between
  // requests (a call that waits for the user looks at it itself). A
  // connection from another user's program is closed unanswered.
  void serve(const ObjectFactory& factory, const std::atomic<bool>& stop);

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace lmx::quenby
