// HistoryHandle: the history store, opened on a background thread at start so that a first start
// (which creates the database and its schema) does not hold up the service's first answers.
// Callers that need the history wait for the open. Thread-safe.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/status.h"
#include "store/history_store.h"

namespace tidora::service::store {

class HistoryHandle {
 public:
  // Starts opening the database at `path`.
  explicit HistoryHandle(std::string path);
  ~HistoryHandle();

  // The open store, waiting for the open to finish; fails with the reason the database could not
  // be opened (the same failure on every call).
  Result<HistoryStore*> get();

 private:
  std::mutex mu_;
  std::condition_variable done_cv_;
  bool done_ = false;
  Status failure_;
  std::unique_ptr<HistoryStore> store_;
  std::thread opener_;
};

}  // namespace tidora::service::store
