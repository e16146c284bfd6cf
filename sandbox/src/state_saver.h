// Keeps the sandbox's state file current without slowing requests down: a handler that changes
// the state only calls notify(); the saver's own thread waits a short debounce (so a burst of
// edits costs one write), takes a snapshot through the callback, and writes it atomically
// outside every lock. stop() writes what is still pending before it returns. flush() is for an
// owner that may be killed without a stop (the demo's sandbox inside the service): it waits until
// every change made so far is in the file, so an answer sent after it is never lost with the process.
//
// Threading: notify() from any thread, also while holding the World's lock (it takes only the
// saver's own lock). start() and stop() from the owning thread. The snapshot callback runs on the
// saver's thread and must take whatever lock its state needs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace tidora::sandbox {

class StateSaver {
 public:
  using Snapshot = std::function<nlohmann::json()>;

  StateSaver(std::string path, Snapshot snapshot, std::chrono::milliseconds debounce);
  ~StateSaver();  // stops
  StateSaver(const StateSaver&) = delete;
  StateSaver& operator=(const StateSaver&) = delete;

  void start();
  // Marks the state changed; it is written within about one debounce.
  void notify();
  // Returns once every change notified before the call is written (at once when none is pending),
  // skipping the debounce. Not to be called while holding a lock the snapshot takes.
  void flush();
  // Writes a pending change, if any, and ends the thread. Safe to call twice or before start().
  void stop();

 private:
  void run();
  void save();

  const std::string path_;
  const Snapshot snapshot_;
  const std::chrono::milliseconds debounce_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable written_;  // saved_ moved or the saver stops
  bool pending_ = false;
  std::uint64_t changes_ = 0;  // notify() calls so far
  std::uint64_t saved_ = 0;    // changes_ as it was when the last written snapshot was taken
  int flushing_ = 0;           // callers waiting in flush()
  bool stopping_ = false;
  std::thread thread_;
  std::string last_error_;  // saver thread only: the same failure is reported once
};

}  // namespace tidora::sandbox
