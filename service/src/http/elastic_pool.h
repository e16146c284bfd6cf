// ElasticPool: the server's workers. Every open connection holds a worker for as long as it stays
// open (the HTTP library serves a connection on one thread), so a fixed small pool lets a handful
// of idle or slow clients starve everyone else. This pool starts a thread whenever a connection
// arrives and none is free, up to `max_threads`, and lets a thread end after it has been idle a
// while, so a quiet service keeps only a few threads. Jobs never throw out of a worker.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tidora::service::http {

class ElasticPool final : public httplib::TaskQueue {
 public:
  ElasticPool(size_t keep_threads, size_t max_threads, std::chrono::seconds idle_exit = std::chrono::seconds(30));
  ~ElasticPool() override;

  void enqueue(std::function<void()> fn) override;
  // Runs what is queued, then waits for every thread to end.
  void shutdown() override;

  size_t threads();

 private:
  void work();
  size_t keep_, max_;
  std::chrono::seconds idle_exit_;
  std::mutex mu_;
  std::condition_variable jobs_cv_, ended_cv_;
  std::deque<std::function<void()>> jobs_;
  size_t threads_ = 0, idle_ = 0;
  bool shutting_down_ = false;
};

}  // namespace tidora::service::http
