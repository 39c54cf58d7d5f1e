// A named pipe in place of an input file, and a guard that runs a read of
// it without letting a hanging read hang the test: the read runs in a thread
// and the test waits for its end; when it has not ended after a generous
// wait, the guard opens the pipe for writing, which releases a reader blocked
// in open() or read(), and the test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace lmx::test_support {

// Makes a FIFO at `path`; false when the system refuses.
inline bool make_fifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

// Runs `read` and returns whether it ended on its own (false: it blocked on
// the FIFO at `fifo` and was released by the guard).
inline bool ends_without_writer(const std::filesystem::path& fifo, const std::function<void()>& read) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread t([&] {
    read();
    std::lock_guard<std::mutex> lock(m);
    done = true;
    cv.notify_all();
  });
  bool on_its_own;
  {
    std::unique_lock<std::mutex> lock(m);
    on_its_own = cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
  }
  if (!on_its_own) {
    // Writers come and go until the reader has seen the end of the pipe.
    std::unique_lock<std::mutex> lock(m);
    while (!done) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
    }
  }
  t.join();
  return on_its_own;
}

}  // namespace lmx::test_support
