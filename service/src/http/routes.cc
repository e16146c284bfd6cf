#include "http/routes.h"

#include "http/history_handlers.h"

namespace tidora::service::http {

std::vector<Route> make_routes(const RouteDeps& d) {
  return {
      {"POST", "/api/job-runs", [d](const ApiRequest& r) { return record_job_run(r, *d.history, *d.clock); }},
      {"GET", "/api/archive", [d](const ApiRequest& r) { return list_saved_copies(r, *d.history); }},
      {"GET", "/api/job-logs", [d](const ApiRequest& r) { return list_job_logs(r, *d.history); }},
  };
}

}  // namespace tidora::service::http
