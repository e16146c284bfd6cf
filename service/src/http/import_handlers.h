// Routes of the data-export import: a session that receives the chosen files in slices, and the
// import's progress.
#pragma once

#include "http/api_server.h"
#include "inventory/importer.h"

namespace tidora::service::http {

Reply import_start(const ApiRequest& req, inventory::Importer& importer);
Reply import_slice(const ApiRequest& req, inventory::Importer& importer);
Reply import_finish(const ApiRequest& req, inventory::Importer& importer);
Reply import_status(inventory::Importer& importer);

}  // namespace tidora::service::http
