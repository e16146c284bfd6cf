/*
 * Opens the history on a thread of its own and keeps the outcome, a store or a failure, under one
 * mutex. get() blocks until that outcome is set, then gives each caller the same answer.
 */
#include "store/history_handle.h"

#include <cstdio>

namespace tidora::service::store {

HistoryHandle::HistoryHandle(std::string path) {
  opener_ = std::thread([this, path = std::move(path)] {
    // Whatever the file holds, opening it ends in a store or a failure the page is told of.
    Result<std::unique_ptr<HistoryStore>> opened = internal_error("Tidora could not open " + path + ".");
    try {
      // An exception leaving a thread's function would end the process.
      opened = HistoryStore::open(path);
    } catch (const std::exception& e) {
      opened = internal_error("Tidora could not open " + path + ": " + e.what());
    }
    std::lock_guard lock(mu_);
    if (opened.is_ok()) {
      store_ = std::move(*opened);
    } else {
      failure_ = opened.status();
      std::fprintf(stderr, "tidora-api: %s\n", failure_.message().c_str());
    }
    done_ = true;
    done_cv_.notify_all();
  });
}

HistoryHandle::~HistoryHandle() {
  // The thread writes to this object's members, so it must finish first.
  if (opener_.joinable()) opener_.join();
}

Result<HistoryStore*> HistoryHandle::get() {
  std::unique_lock lock(mu_);
  done_cv_.wait(lock, [this] { return done_; });
  if (!store_) return failure_;
  return store_.get();
}

}  // namespace tidora::service::store
