#include "http/import_handlers.h"

#include "actions/history_union.h"
#include "http/reddit_handlers.h"

namespace tidora::service::http {

Reply import_start(const ApiRequest& req, inventory::Importer& importer) { return Reply::of(importer.begin(req.body)); }
Reply import_slice(const ApiRequest& req, inventory::Importer& importer) {
  return Reply::of(importer.receive(req.body));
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
