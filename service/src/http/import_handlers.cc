#include "http/import_handlers.h"

#include <httplib.h>

#include "actions/history_union.h"
#include "http/origin_policy.h"
#include "http/query.h"
#include "http/reddit_handlers.h"

namespace tidora::service::http {

Reply import_start(const ApiRequest& req, inventory::Importer& importer) { return Reply::of(importer.begin(req.body)); }
// A slice comes as raw bytes with its place in the address (the page's form), or as base64 in JSON.
Reply import_slice(const ApiRequest& req, inventory::Importer& importer) {
  if (!is_bytes_type(req.http.get_header_value("Content-Type"))) return Reply::of(importer.receive(req.body));
  auto id = required_whole_param(req, "importId");
  if (!id.is_ok()) return Reply::error(id.status());
  auto file = required_whole_param(req, "file");
  if (!file.is_ok()) return Reply::error(file.status());
  auto offset = required_whole_param(req, "offset");
  if (!offset.is_ok()) return Reply::error(offset.status());
  return Reply::of(importer.receive(*id, *file, *offset, req.http.body));
}
Reply import_finish(const ApiRequest& req, inventory::Importer& importer) {
  return Reply::of(importer.finish(req.body));
}
Reply import_status(inventory::Importer& importer) { return Reply::of(importer.status()); }

Reply reddit_items_with_inventory(const ApiRequest& req, reddit::RedditAccount& reddit, store::HistoryHandle& history,
                                  inventory::Importer& importer) {
  Reply listed = reddit_items(req, reddit, history);
  // A load read in parts (loadId) gives its items with its parts, the inventory's among them.
  if (listed.status != 200 || !actions::needs_inventory_items(listed.json)) return listed;
  auto stream = actions::with_inventory_items(std::move(listed.json), importer,
                                              req.has_param("type") ? req.param("type") : "all");
  if (!stream.is_ok()) return Reply::error(stream.status());
  Reply streamed;
  streamed.json_stream = std::move(*stream);
  return streamed;
}

}  // namespace tidora::service::http
