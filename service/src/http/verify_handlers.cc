/*
 * Serves the read-back of what runs changed, for one run or across all changed items. Each handler
 * checks the run number and paging it takes, then makes a single call on the verifier and
 * serialises its result. Checking stops at the first failure, so the verifier is not called with a
 * bad value.
 */
#include "http/verify_handlers.h"

#include "http/query.h"

namespace tidora::service::http {
namespace {

// The not-found status handed over makes an unusable number read as a missing run, with the 404
// that goes with it.
Result<std::int64_t> run_number(const ApiRequest& req, size_t index) {
  return path_number(req, index, Status::error(ErrorKind::kNotFound, "There is no such run."));
}

}  // namespace

Reply verify_run_status(const ApiRequest& req, verify::Verifier& verifier) {
  auto run = run_number(req, 1);
  if (!run.is_ok()) return Reply::error(run.status());
  return Reply::of(verifier.run_status(*run));
}

Reply verify_run_now(const ApiRequest& req, verify::Verifier& verifier) {
  auto run = run_number(req, 1);
  if (!run.is_ok()) return Reply::error(run.status());
  return Reply::of(verifier.verify_now(*run));
}

Reply verify_run_items(const ApiRequest& req, verify::Verifier& verifier) {
  auto run = run_number(req, 1);
  if (!run.is_ok()) return Reply::error(run.status());
  auto from = int_param(req, "from", 0, 0, 2000000000);
  if (!from.is_ok()) return Reply::error(from.status());
  // With the defaults a page holds 500 items, so the second one starts at from=500.
  auto limit = int_param(req, "limit", 500, 1, 5000);
  if (!limit.is_ok()) return Reply::error(limit.status());
  return Reply::of(verifier.failed_items(*run, *from, *limit));
}

Reply check_again_start(verify::Verifier& verifier) { return Reply::of(verifier.check_again()); }

Reply check_again_status(verify::Verifier& verifier) { return Reply::of(verifier.check_status()); }

Reply check_again_items(const ApiRequest& req, verify::Verifier& verifier) {
  auto from = int_param(req, "from", 0, 0, 2000000000);
  if (!from.is_ok()) return Reply::error(from.status());
  auto limit = int_param(req, "limit", 500, 1, 5000);
  if (!limit.is_ok()) return Reply::error(limit.status());
  // The lower bounds of 0 and 1 keep both values from being negative, which the cast to an
  // unsigned type would turn into huge ones.
  return Reply::of(verifier.came_back(static_cast<std::size_t>(*from), static_cast<std::size_t>(*limit)));
}

}  // namespace tidora::service::http
