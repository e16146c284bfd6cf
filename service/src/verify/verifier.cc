// The verification worker: ended runs first, then a requested check, one batch of 100 at a time.
// One file, a little over 300 lines: the worker's loop and the two passes it drives (an ended run's
// read-back and the check of everything changed) share its state and its lock.
#include "verify/verifier.h"

#include "core/ascii_case.h"

namespace tidora::service::verify {
namespace {

using nlohmann::json;
using store::Database;

constexpr int kBatch = inventory::kInfoBatch;
// How often the worker looks for runs that ended without telling it, and how long it leaves Reddit
// alone after a failed read.
constexpr auto kLookEvery = std::chrono::seconds(3);
constexpr auto kRetryWait = std::chrono::seconds(30);

// Mean time per batch so far times the batches left, the last one rounded up. With batches of 100,
// 3 batches in 6 seconds and 250 items left give 2 seconds times 3, so 6. Before the first batch
// it assumes 0.6 seconds each.
std::int64_t eta_seconds(double seconds, std::int64_t batches, std::int64_t left) {
  const double per_batch = batches > 0 ? seconds / static_cast<double>(batches) : 0.6;
  return static_cast<std::int64_t>(per_batch * static_cast<double>((left + kBatch - 1) / kBatch));
}

}  // namespace

Verifier::Verifier(store::HistoryHandle& history, Clock& clock, Reddit reddit)
    : history_(history), clock_(clock), reddit_(std::move(reddit)) {}

// The flag is set under the lock so that the worker can't miss it between testing its condition
// and going to sleep. The join waits for a request under way, and the members the worker uses must
// outlive it. A verifier that was never started has no thread to join.
Verifier::~Verifier() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

// Call this at most once: assigning to a std::thread that is still joinable ends the process.
void Verifier::start() {
  std::lock_guard lock(mu_);
  worker_ = std::thread([this] { run(); });
}

bool Verifier::stopping() {
  std::lock_guard lock(mu_);
  return stopping_;
}

// Replaces the whole object, so the `etaSeconds` of a batch that went through also clears an
// earlier `waiting`.
void Verifier::set_live(const json& live) {
  std::lock_guard lock(mu_);
  live_ = live;
}

// A change that can't be noted, because no user is known or the history doesn't open, is dropped
// without an error. The run's own read-back still finds the item in the ledger, but without the
// written text, so judge then compares with the original instead.
void Verifier::note_change(std::int64_t run, std::int64_t position, const std::string& item_id, bool gone,
                           const std::optional<std::string>& text, const std::string& account) {
  std::optional<std::string> user = account;
  if (account.empty()) user = reddit_.username();
  auto history = history_.get();
  if (!user || !history.is_ok()) return;
  const std::string now = iso_utc(clock_.now());
  (void)(*history)->locked([&](Database& db) {
    return verify::note_change(db, account_key(*user), item_id, run, position, gone, text, now);
  });
}

std::optional<inventory::ReadInfo> Verifier::reader(const std::string& account) {
  auto reads = reddit_.reader(account);
  if (!reads) return std::nullopt;
  return reads->second;
}

// Starts no reading itself: it clears the pause left by a failed read, so that the worker's next
// look isn't held back by it. The status is fetched first, so an error there leaves the pause as
// it was, and the answer shows the run as it stood before.
Result<json> Verifier::verify_now(std::int64_t run) {
  auto status = run_status(run);
  if (!status.is_ok()) return status;
  {
    std::lock_guard lock(mu_);
    retry_at_ = {};
  }
  wake_.notify_all();
  return status;
}

Result<json> Verifier::run_status(std::int64_t run) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  auto out = (*history)->locked([&](Database& db) { return run_json(db, run); });
  if (!out.is_ok()) return out;
  // The history is read before mu_ is taken. Nowhere here is mu_ held during a call into the
  // history, so a slow query doesn't block those who ask for progress, and the two locks can't
  // wait on each other.
  std::lock_guard lock(mu_);
  if (reading_run_ == run) out->update(live_);
  return out;
}

Result<json> Verifier::failed_items(std::int64_t run, std::int64_t from, int limit) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  return (*history)->locked([&](Database& db) -> Result<json> {
    // Asked only for its error: a run the ledger doesn't know is reported as such instead of as an
    // empty list.
    if (auto head = run_json(db, run); !head.is_ok()) return head.status();
    return verify::failed_items(db, run, from, limit);
  });
}

Result<json> Verifier::check_again() {
  if (!reddit_.username())
    return Status::error(ErrorKind::kUnauthorized, "Sign in to Reddit first, so Tidora can read your items back.");
  {
    std::lock_guard lock(mu_);
    // Both are tested because the worker clears check_requested_ as soon as it wakes, while the
    // state stays "reading" until the check ends.
    if (check_requested_ || check_.value("state", "") == "reading") {
      return Status::error(ErrorKind::kConflict, "Tidora is already checking again; its progress is shown.");
    }
    check_requested_ = true;
    // Set here and not in the worker, so that the answer to this call already shows the new check.
    // Replacing the whole object drops the error and finish time of the last one.
    check_ = {
        {"state", "reading"}, {"total", 0}, {"checked", 0}, {"cameBack", 0}, {"startedAt", iso_utc(clock_.now())}};
    found_.clear();
  }
  wake_.notify_all();
  return check_status();
}

json Verifier::check_status() {
  std::lock_guard lock(mu_);
  return check_;
}

// Copies one page of the found items under the lock, then looks up their ledger texts without it.
// `next` is an index into found_: with 120 items, from 0 and limit 50 it is 50; from 100 the page
// ends at 120 and it is null. A `from` past the end gives an empty page and null.
Result<json> Verifier::came_back(std::size_t from, std::size_t limit) {
  std::vector<Found> page;
  std::size_t total = 0;
  {
    std::lock_guard lock(mu_);
    total = found_.size();
    for (std::size_t i = from; i < total && page.size() < limit; ++i) page.push_back(found_[i]);
  }
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  json items = json::array();
  for (const auto& f : page) {
    auto item = (*history)->locked([&](Database& db) { return ledger_item(db, f.changed.run_id, f.changed.position); });
    if (!item.is_ok()) return item.status();
    items.push_back({{"itemId", f.changed.expect.item_id},
                     {"runId", f.changed.run_id},
                     {"position", f.changed.position},
                     {"verdict", verdict_word(f.verdict)},
                     {"item", std::move(*item)}});
  }
  const std::size_t end = from + page.size();
  return json{{"items", std::move(items)}, {"next", end < total ? json(end) : json(nullptr)}, {"total", total}};
}

// Names and expectations are built in step, and judge answers in the order of the expectations, so
// verdict i belongs to batch[i]. Callers rely on that.
Result<std::vector<Verdict>> Verifier::read_batch(const std::vector<Changed>& batch,
                                                  const inventory::ReadInfo& read_info) {
  std::vector<std::string> names;
  std::vector<Expectation> expected;
  for (const auto& c : batch) {
    names.push_back(c.expect.item_id);
    expected.push_back(c.expect);
  }
  auto children = read_info(names, true);
  if (!children.is_ok()) return children.status();
  return judge(expected, *children);
}

void Verifier::run() {
  for (;;) {
    bool check = false;
    {
      std::unique_lock lock(mu_);
      // The time limit is what finds ended runs, as nothing announces them to the worker. Only a
      // stop or a requested check ends the wait sooner.
      wake_.wait_for(lock, kLookEvery, [this] { return stopping_ || check_requested_; });
      if (stopping_) break;
      check = check_requested_;
      check_requested_ = false;
      // The pause after a failed read holds back the search for ended runs, but not a check the
      // person asked for.
      if (!check && clock_.now() < retry_at_) continue;
    }
    // Ended runs go first: the person has just watched one of them.
    for (;;) {
      auto history = history_.get();
      if (!history.is_ok()) break;
      auto next = (*history)->locked([](Database& db) { return next_run(db); });
      if (!next.is_ok() || !next->has_value()) break;
      {
        std::lock_guard lock(mu_);
        if (given_up_.count(**next)) break;
      }
      // False means that the run waits or couldn't be kept. next_run would hand out the same run
      // again at once, so the loop leaves it for a later look.
      if (!verify_run_guarded(**next)) break;
    }
    if (check) recheck_guarded();
  }
  // A clean stop cuts nothing short: the runs read this start are taken up afresh next time.
  std::set<std::int64_t> runs;
  {
    std::lock_guard lock(mu_);
    runs = taken_up_;
  }
  if (auto history = history_.get(); history.is_ok()) {
    // put_down touches only runs still being read, so those in the set that have since finished
    // keep their state.
    for (auto run : runs) (void)(*history)->locked([&](Database& db) { return put_down(db, run); });
  }
}

// The worker's last line of defence: whatever a read-back meets (an answer of a shape never
// seen) ends that task as failed with the reason, never the service.
bool Verifier::verify_run_guarded(std::int64_t run) {
  std::string reason;
  try {
    return verify_run(run);
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "unknown";
  }
  // Shown after "The run's changes could not be read back: ".
  const std::string message = "an unexpected error stopped the read-back (" + reason + ")";
  std::fprintf(stderr, "tidora-api: run %lld: %s\n", static_cast<long long>(run), message.c_str());
  {
    // Marked before the write below, so that the run isn't tried again and again in this start
    // even if the history can't store its failure.
    std::lock_guard lock(mu_);
    given_up_.insert(run);
    reading_run_.reset();
    live_ = json::object();
  }
  // A second exception is swallowed, since one that leaves a thread's function ends the whole
  // process.
  try {
    if (auto history = history_.get(); history.is_ok())
      (void)(*history)->locked(
          [&](Database& db) { return end_run(db, run, "failed", message, iso_utc(clock_.now())); });
  } catch (...) {
  }
  return false;
}

void Verifier::recheck_guarded() {
  std::string reason;
  try {
    return recheck();
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "unknown";
  }
  // Without a final state here the check would stay at "reading" and check_again would refuse
  // every later one.
  std::lock_guard lock(mu_);
  check_["state"] = "failed";
  check_["error"] = "Tidora stopped checking after an unexpected error (" + reason + "); check again later.";
  check_["finishedAt"] = iso_utc(clock_.now());
  check_.erase("waiting");
}

// Takes a run from where its stored position left off to its end, a batch at a time. It returns
// true only once the end state is stored, which lets the worker go on to the next run.
bool Verifier::verify_run(std::int64_t run) {
  auto history = history_.get();
  if (!history.is_ok()) return false;
  const std::string now = iso_utc(clock_.now());
  auto begun = (*history)->locked([&](Database& db) { return begin_run(db, run, now); });
  auto give_up = [&] {
    std::lock_guard lock(mu_);
    given_up_.insert(run);
    reading_run_.reset();
    return false;
  };
  if (!begun.is_ok()) return give_up();
  // If the end can't be stored, the run is still "reading" in the history and next_run would
  // return it forever, so it is given up for this start.
  auto finish = [&](const std::string& state, const std::string& error) {
    auto ended =
        (*history)->locked([&](Database& db) { return end_run(db, run, state, error, iso_utc(clock_.now())); });
    std::lock_guard lock(mu_);
    reading_run_.reset();
    live_ = json::object();
    if (!ended.is_ok()) given_up_.insert(run);
    return ended.is_ok();
  };
  // Runs of other services have nothing Tidora can read back.
  if (begun->account.empty()) return finish("done", "");
  {
    std::lock_guard lock(mu_);
    reading_run_ = run;
  }
  auto run_reader = reader(begun->account);
  if (!run_reader) {
    // reading_run_ stays set on this way out, so that run_status goes on showing why the run
    // waits. It isn't counted as taken up either, so waiting for a sign-in never looks like a
    // reading cut short.
    set_live({{"waiting", "Sign in to Reddit as u/" + begun->account + " so Tidora can check what this run changed."}});
    return false;
  }
  std::int64_t after = begun->after_position;
  auto head = (*history)->locked([&](Database& db) { return run_json(db, run); });
  const std::int64_t total = head.is_ok() ? head->value("total", std::int64_t{0}) : 0;
  // Continues the stored count, so that after a restart the time left covers only what remains.
  std::int64_t checked = head.is_ok() ? head->value("checked", std::int64_t{0}) : 0;
  std::int64_t batches = 0;
  double seconds = 0;
  for (;;) {
    if (stopping()) return false;
    std::int64_t last = after;
    auto batch = (*history)->locked([&](Database& db) { return run_batch(db, run, after, kBatch, &last); });
    if (!batch.is_ok()) return give_up();
    // run_batch moves `last` past every ledger row it looks at, even those it leaves out. An
    // unmoved `last` therefore means the end, while an empty batch with a moved one only means
    // nothing to ask Reddit in this stretch.
    if (last == after) return finish("done", "");
    std::vector<Verdict> verdicts;
    if (!batch->empty()) {
      // Once per start: a run that comes back here after a failed read must not raise the count
      // again, or a few outages would pass for interrupted readings.
      if (!taken_up_.count(run)) {
        // The first read of this run since the service started: a run cut short twice in a row
        // here (the service stopped while reading it) is not read a third time.
        auto before = (*history)->locked([&](Database& db) { return take_up(db, run); });
        if (!before.is_ok()) return give_up();
        if (*before >= 2)
          return finish("failed",
                        "reading them back was cut short twice in a row (the service stopped each time), so "
                        "Tidora left this run; Check again reads its items later");
        std::lock_guard lock(mu_);
        taken_up_.insert(run);
      }
      const auto started = clock_.now();
      auto read = read_batch(*batch, *run_reader);
      if (!read.is_ok()) {
        set_live(
            {{"waiting", "Reddit could not be read (" + read.status().message() + "); Tidora tries again shortly."}});
        std::lock_guard lock(mu_);
        retry_at_ = clock_.now() + kRetryWait;
        return false;
      }
      verdicts = std::move(*read);
      seconds += std::chrono::duration<double>(clock_.now() - started).count();
      ++batches;
    }
    // Also done for an empty batch, to store the new position; otherwise a restart would go
    // through the same rows again.
    auto kept = (*history)->locked(
        [&](Database& db) { return record_verdicts(db, run, *batch, verdicts, last, iso_utc(clock_.now())); });
    if (!kept.is_ok()) return give_up();
    after = last;
    checked += static_cast<std::int64_t>(batch->size());
    set_live({{"etaSeconds", eta_seconds(seconds, batches, std::max<std::int64_t>(0, total - checked))}});
  }
}

// Goes through the account's changed items in order of their id and collects those whose change
// didn't hold. The user and the reader are fetched once, so a switch of account midway doesn't mix
// two accounts in one check.
void Verifier::recheck() {
  auto fail = [&](const std::string& message) {
    std::lock_guard lock(mu_);
    check_["state"] = "failed";
    check_["error"] = message;
    check_["finishedAt"] = iso_utc(clock_.now());
    check_.erase("waiting");
  };
  auto user = reddit_.username();
  auto history = history_.get();
  if (!user) return fail("Sign in to Reddit first, so Tidora can read your items back.");
  if (!history.is_ok()) return fail(history.status().message());
  const std::string account = account_key(*user);
  // The whole check reads through this account's sign-in and pacer, whatever the page shows meanwhile.
  auto account_reader = reader(account);
  if (!account_reader) return fail("Sign in to Reddit first, so Tidora can read your items back.");
  auto total = (*history)->locked([&](Database& db) { return changed_count(db, account); });
  if (!total.is_ok()) return fail(total.status().message());
  {
    std::lock_guard lock(mu_);
    check_["total"] = *total;
  }
  std::string after;
  std::int64_t checked = 0, batches = 0, came_back = 0;
  double seconds = 0;
  int failures = 0;
  for (;;) {
    if (stopping()) return;
    auto batch = (*history)->locked([&](Database& db) { return changed_batch(db, account, after, kBatch); });
    if (!batch.is_ok()) return fail(batch.status().message());
    if (batch->empty()) break;
    const auto started = clock_.now();
    auto read = read_batch(*batch, *account_reader);
    if (!read.is_ok()) {
      // Reddit may be briefly away: wait and read the same batch again a few times.
      if (++failures > 3) return fail("Reddit could not be read (" + read.status().message() + "); check again later.");
      {
        std::unique_lock lock(mu_);
        check_["waiting"] = "Reddit could not be read (" + read.status().message() + "); Tidora tries again shortly.";
        // Wakes early only to stop, so that closing the service doesn't have to sit out the wait.
        wake_.wait_for(lock, kRetryWait, [this] { return stopping_; });
        check_.erase("waiting");
      }
      continue;
    }
    failures = 0;
    seconds += std::chrono::duration<double>(clock_.now() - started).count();
    ++batches;
    std::vector<Found> back;
    for (size_t i = 0; i < batch->size() && i < read->size(); ++i) {
      if (holds((*read)[i])) continue;
      back.push_back({(*batch)[i], (*read)[i]});
      // Called without mu_, so the callback may ask this verifier for its status. It is optional
      // and may be unset.
      if (reddit_.came_back) reddit_.came_back(*user, (*batch)[i].expect.item_id);
    }
    checked += static_cast<std::int64_t>(batch->size());
    came_back += static_cast<std::int64_t>(back.size());
    // The batch isn't empty here, as an empty one has left the loop above.
    after = batch->back().expect.item_id;
    // The found items and the counts change under one lock, so `cameBack` agrees with the list
    // that came_back pages through.
    std::lock_guard lock(mu_);
    for (auto& f : back) found_.push_back(std::move(f));
    check_["checked"] = checked;
    check_["cameBack"] = came_back;
    check_["etaSeconds"] = eta_seconds(seconds, batches, std::max<std::int64_t>(0, *total - checked));
  }
  std::lock_guard lock(mu_);
  check_["state"] = "done";
  check_["checked"] = checked;
  check_["etaSeconds"] = 0;
  check_["finishedAt"] = iso_utc(clock_.now());
}

}  // namespace tidora::service::verify
