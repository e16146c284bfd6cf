// Handlers of schedules on presets (/api/schedules…): the schedules with the records of their runs,
// setting and removing one, keeping a run's record, and the background start that runs due
// schedules with no window. Thin: parse, call the store, answer.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "http/api_server.h"
#include "store/history_handle.h"

namespace tidora::service::http {

// Writes or removes the background start as `request` ({enabled, dueTimes}) asks; answers its state.
using BackgroundStart = std::function<Result<nlohmann::json>(const nlohmann::json& request)>;

Reply list_schedules(store::HistoryHandle& history, const BackgroundStart& background);
Reply save_schedule(const ApiRequest& req, store::HistoryHandle& history, Clock& clock);
Reply delete_schedule(const ApiRequest& req, store::HistoryHandle& history);
Reply record_schedule_run(const ApiRequest& req, store::HistoryHandle& history, Clock& clock);
Reply set_background_start(const ApiRequest& req, const BackgroundStart& background);

}  // namespace tidora::service::http
