// illust_standin [--title TEXT] [--document TEXT | --no-document]: plays a
// running Illustrator on the window bus ($LMX_WINBUS) for the output
// dialog's hand-off: a top-level window titled "Adobe Illustrator CS2" and,
// unless --no-document, a child window titled as an open document. Prints
// "ready" once the windows are registered; ends on SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/winbus.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_stop(int) { g_stop = 1; }

int usage() {
    std::fprintf(stderr, "usage: illust_standin [--title TEXT] [--document TEXT | --no-document]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string title = "Adobe Illustrator CS2";
    std::string document = "無題-1 @ 100% (CMYK/プレビュー)";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--no-document") {
            document.clear();
        } else if ((arg == "--title" || arg == "--document") && i + 1 < argc) {
            (arg == "--title" ? title : document) = argv[++i];
        } else {
            return usage();
        }
    }

    std::signal(SIGTERM, on_stop);
    std::signal(SIGINT, on_stop);

    lmx::winbus::BusHost host;
    if (!host.ok()) {
        std::fprintf(stderr, "illust_standin: %s\n", host.error().c_str());
        return 1;
    }
    const lmx::winbus::Handle main = host.add_window(title);
    if (main == 0 || (!document.empty() && host.add_window(document, main) == 0)) {
        std::fprintf(stderr, "illust_standin: the windows could not be registered\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (g_stop == 0) lmx::clock().sleep_ms(50);
    return 0;
}
