// tidora-api: the local API service. Started as `tidora-api <service folder>/server/index.mjs`
// (staged as tidora-node) in the process directory; listens on 127.0.0.1:TIDORA_API_PORT until
// SIGTERM or SIGINT. Everything it writes is a log line on standard output or standard error.
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/last_error.h"

namespace {

std::string current_dir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tidora::service;
  // Buffers of a megabyte or more (a request body, an answer, an import slice) come from the
  // system and go back to it when freed. Left to itself the allocator raises this bound to the
  // largest buffer freed so far and then keeps such buffers in each connection thread's heap,
  // which took an upload in 4 MB slices from 50 to 74 MB depending on the threads that served it.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  std::signal(SIGPIPE, SIG_IGN);
  // Block the stop signals in every thread; one thread waits for them and stops the server.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <service folder>/server/index.mjs\n", argv[0]);
    return 2;
  }
  const std::string folder = current_dir();
  record_crashes_in(folder);
  auto app = App::create(argv[1], folder, current_environment());
  if (!app.is_ok()) {
    std::fprintf(stderr, "tidora-api: %s\n", app.status().message().c_str());
    record_fatal_error(folder, app.status().message());
    return 1;
  }
  clear_fatal_error(folder);
  std::atomic<bool> stopped{false};
  std::mutex stop_mu;
  std::condition_variable stop_cv;
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    if (stopped) return;
    std::fprintf(stdout, "tidora-api: stopping on signal %d\n", sig);
    std::fflush(stdout);
    (*app)->stop();
    // A request may be waiting out Reddit's rate limit for minutes; do not wait for it. Every
    // recorded run is already committed, so ending here loses nothing.
    std::unique_lock lock(stop_mu);
    if (!stop_cv.wait_for(lock, std::chrono::seconds(3), [&] { return stopped.load(); })) {
      std::fprintf(stdout, "tidora-api: requests still waiting; ending now\n");
      std::fflush(stdout);
      _exit(0);
    }
  });
  (*app)->serve();
  {
    std::lock_guard lock(stop_mu);
    stopped = true;
  }
  stop_cv.notify_all();
  // serve() also returns if the listener fails; make the waiter finish in either case.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  (*app)->shutdown();
  return 0;
}
