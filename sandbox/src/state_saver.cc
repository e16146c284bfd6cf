#include "state_saver.h"

#include <cstdio>

#include "atomic_file.h"

namespace tidora::sandbox {

StateSaver::StateSaver(std::string path, Snapshot snapshot, std::chrono::milliseconds debounce)
    : path_(std::move(path)), snapshot_(std::move(snapshot)), debounce_(debounce) {}

StateSaver::~StateSaver() { stop(); }

void StateSaver::start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void StateSaver::notify() {
  {
    std::lock_guard lock(mu_);
    pending_ = true;
    ++changes_;
  }
  wake_.notify_one();
}

void StateSaver::flush() {
  std::unique_lock lock(mu_);
  const std::uint64_t wanted = changes_;
  if (saved_ >= wanted || stopping_ || !thread_.joinable()) return;
  ++flushing_;
  wake_.notify_one();
  written_.wait(lock, [&] { return saved_ >= wanted || stopping_; });
  --flushing_;
}

void StateSaver::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_one();
  written_.notify_all();
  thread_.join();
}

void StateSaver::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stopping_; });
    if (!pending_) return;  // stopping with nothing to write
    // Let a burst of changes settle into one write; stop() cuts the wait short.
    // A caller waiting in flush() cuts it short too.
    if (!stopping_ && flushing_ == 0) wake_.wait_for(lock, debounce_, [this] { return stopping_ || flushing_ > 0; });
    pending_ = false;
    const std::uint64_t taking = changes_;  // the snapshot below holds at least these changes
    lock.unlock();
    save();
    lock.lock();
    saved_ = taking;
    written_.notify_all();
  }
}

void StateSaver::save() {
  const std::string text = snapshot_().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const Status saved = write_file_atomically(path_, text);
  if (saved.is_ok()) {
    last_error_.clear();
  } else if (saved.message() != last_error_) {
    std::fprintf(stderr, "reddit-sandbox: could not save the state file: %s\n", saved.message().c_str());
    last_error_ = saved.message();
  }
}

}  // namespace tidora::sandbox
