// Handlers of presets (/api/presets…) and of saved-copy exports (/api/archive/export). Thin:
// check members, call the store under its lock, serialise; the export is streamed.
#pragma once

#include "core/clock.h"
#include "http/api_server.h"
#include "store/history_handle.h"

namespace tidora::service::http {

// `?account=ID`: only that account's presets (all without it).
Reply list_presets(const ApiRequest& req, store::HistoryHandle& history);
Reply save_preset(const ApiRequest& req, store::HistoryHandle& history, Clock& clock);
Reply rename_preset(const ApiRequest& req, store::HistoryHandle& history, Clock& clock);
Reply delete_preset(const ApiRequest& req, store::HistoryHandle& history);
// `format` json, csv or html; `q` and `account` as /api/archive takes them (the screen's search and
// account filter; every copy without them).
Reply export_saved_copies(const ApiRequest& req, store::HistoryHandle& history, Clock& clock);

}  // namespace tidora::service::http
