/*
 * Runs queued jobs on detached threads that share the queue and counters under `mu_`. enqueue adds
 * a thread when idle ones cannot cover the queue, and work ends threads that waited too long.
 * Since nothing joins them, shutdown waits for `threads_` to reach 0 before the pool may go.
 */
#include "http/elastic_pool.h"

#include <cstdio>
#include <exception>
#include <thread>

namespace tidora::service::http {

ElasticPool::ElasticPool(size_t keep_threads, size_t max_threads, std::chrono::seconds idle_exit)
    : keep_(keep_threads), max_(max_threads < 1 ? 1 : max_threads), idle_exit_(idle_exit) {}

ElasticPool::~ElasticPool() { shutdown(); }

void ElasticPool::enqueue(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  jobs_.push_back(std::move(fn));
  // The new job is already counted: with one idle thread and two queued jobs, 1 < 2 starts
  // another.
  if (idle_ < jobs_.size() && threads_ < max_) {
    ++threads_;
    std::thread([this] { work(); }).detach();
  }
  jobs_cv_.notify_one();
}

void ElasticPool::shutdown() {
  std::unique_lock lock(mu_);
  shutting_down_ = true;
  jobs_cv_.notify_all();
  ended_cv_.wait(lock, [this] { return threads_ == 0; });
}

size_t ElasticPool::threads() {
  std::lock_guard lock(mu_);
  return threads_;
}

void ElasticPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    bool woke = jobs_cv_.wait_for(lock, idle_exit_, [this] { return !jobs_.empty() || shutting_down_; });
    --idle_;
    if (jobs_.empty()) {
      // Tested only on an empty queue, so shutdown still runs queued jobs. With keep_ 2 and three
      // idle threads, one leaves and two wait again.
      if (shutting_down_ || (!woke && threads_ > keep_)) break;
      continue;
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tidora-api: a connection ended on an error: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "tidora-api: a connection ended on an unknown error\n");
    }
    lock.lock();
  }
  --threads_;
  ended_cv_.notify_all();
}

}  // namespace tidora::service::http
