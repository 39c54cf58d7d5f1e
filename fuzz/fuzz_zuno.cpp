// Fuzzes the Zuno link's readers: tempout.dxf as the link reads it, and the
// automation requests the stand-in serves (escaping round trip included).
// The first byte picks which.
#include <memory>

#include "fuzz_util.h"
#include "link_modules/zuno_link/drawing_insert.h"
#include "link_modules/zuno_link/zuno_memory.h"
#include "link_modules/zuno_link/zuno_rpc.h"

using namespace lmx::quenby;

namespace {

struct Object : ZunoObject {
    std::shared_ptr<MemoryZuno> zuno = std::make_shared<MemoryZuno>();
    std::shared_ptr<ZunoApp> Application() override { return zuno; }
};

void tempout(std::string_view text) {
    FigTables tables;
    (void)read_tempout_text(text, tables);
}

void request(std::string_view text) {
    fuzz::check(rpc_unescape(rpc_escape(text)) == text, "escaping round trip");
    const std::string escaped = rpc_escape(text);
    fuzz::check(escaped.find_first_of(" \n\r") == std::string::npos, "an escaped text holds no blank or line break");

    auto object = std::make_unique<Object>();
    MemoryZuno& zuno = *object->zuno;
    zuno.line(0, 0, 10, 0);
    zuno.circle(5, 5, 2);
    RpcServer server(std::move(object));
    const std::string answer = server.answer(text);
    fuzz::check(answer.find('\n') == std::string::npos, "one answer line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    if (data[0] % 2 == 0)
        tempout(text);
    else
        request(text);
    return 0;
}
