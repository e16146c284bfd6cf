#include "http/import_handlers.h"

namespace tidora::service::http {

Reply import_start(const ApiRequest& req, inventory::Importer& importer) { return Reply::of(importer.begin(req.body)); }
Reply import_slice(const ApiRequest& req, inventory::Importer& importer) { return Reply::of(importer.receive(req.body)); }
Reply import_finish(const ApiRequest& req, inventory::Importer& importer) { return Reply::of(importer.finish(req.body)); }
Reply import_status(inventory::Importer& importer) { return Reply::of(importer.status()); }

}  // namespace tidora::service::http
