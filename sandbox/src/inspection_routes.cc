// Test-only inspection, apart from Reddit's paths: every item's current state (the text a
// deleted item was left with included, as Reddit keeps it), the request log, a reset, and the
// faults in force.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "data_export.h"

#include "http_util.h"
#include "routes.h"

namespace tidora::sandbox {
namespace {

using nlohmann::json;

json item_state(const Item& item) {
  // The JSON type of "edited" can vary: the edit time when edited_at is above 0, otherwise the
  // value of edited_true.
  json edited = item.edited_at > 0 ? json(item.edited_at) : json(item.edited_true);
  json j = {{"name", item.fullname()},        {"id", item.id},
            {"kind", kind_prefix(item.kind)}, {"author", item.author},
            {"subreddit", item.subreddit},    {"edited", edited},
            {"deleted", item.deleted},        {"is_self", item.kind == Kind::kPost && item.is_self},
            {"archived", item.archived},      {"locked", item.locked},
            {"created_utc", item.created_utc}};
  // The account's traces on it, and its awards and moderator's mark.
  j["vote"] = item.vote;
  j["saved"] = item.saved;
  j["hidden"] = item.hidden;
  j["gilded"] = item.gilded;
  j["distinguished"] = item.distinguished;
  // Comments carry their text as body and posts as selftext, and only comments have link_id and
  // parent_id. The text is given as stored, without the [deleted] marker the export puts in.
  if (item.kind == Kind::kComment) {
    j["body"] = item.body;
    j["link_id"] = item.link_id;
    j["parent_id"] = item.parent_id;
  } else {
    j["selftext"] = item.body;
    j["title"] = item.title;
    j["url"] = item.url;
  }
  return j;
}

// These are the names the POST handler for faults reads, so an answer can be altered and sent
// back; a new fault needs an entry in both places.
json faults_json(const Faults& f) {
  return {{"failEvery", f.fail_every},
          {"delayMs", f.delay_ms},
          {"tokenTtlSeconds", f.token_ttl_seconds},
          {"editRatelimitEvery", f.edit_ratelimit_every},
          {"editRatelimitSeconds", f.edit_ratelimit_seconds},
          {"lyingDeletePercent", f.lying_delete_percent},
          {"reappearPercent", f.reappear_percent},
          {"reappearAfterSeconds", f.reappear_after_seconds},
          {"loseWriteAnswerEvery", f.lose_write_answer_every},
          {"writeAnswerDelayMs", f.write_answer_delay_ms},
          {"writeApplyDelayMs", f.write_apply_delay_ms}};
}

// Reads one optional non-negative integer member. False with *error set when it is present
// but not one.
bool read_count(const json& body, const char* name, int minimum, int* out, std::string* error) {
  // An absent member counts as success and leaves *out alone, so the caller's present value stays.
  if (!body.contains(name)) return true;
  const json& v = body[name];
  // Strings, null and numbers written with a fraction, such as 5.0, are refused. Comparing as long
  // long keeps a large number from being cut down first; the upper limit then makes the conversion
  // to int fit.
  if (!v.is_number_integer() || v.get<long long>() < minimum || v.get<long long>() > 100000000) {
    *error = std::string(name) + " must be an integer of at least " + std::to_string(minimum);
    return false;
  }
  *out = v.get<int>();
  return true;
}

}  // namespace

// The handlers keep a reference to worlds, so it must outlive the server. Each one picks its world
// by the user parameter and holds that world's lock while it reads or changes it, since httplib
// answers requests on several threads.
void add_inspection_routes(httplib::Server& server, Worlds& worlds) {
  server.Get("/__sandbox/items", [&worlds](const httplib::Request& req, httplib::Response& res) {
    World& world = worlds.by_user(param(req, "user"));
    std::lock_guard lock(world.mu);
    // This comes before the items are read, under the same lock, so that the list shows the state
    // it leaves; the export handler does the same.
    world.revive_due();
    json items = json::array();
    for (const Item& item : world.history.own) items.push_back(item_state(item));
    send_json(res, 200, items);
  });
  server.Get("/__sandbox/foreign-items", [&worlds](const httplib::Request& req, httplib::Response& res) {
    World& world = worlds.by_user(param(req, "user"));
    std::lock_guard lock(world.mu);
    json items = json::array();
    for (const Item& item : world.history.foreign) items.push_back(item_state(item));
    send_json(res, 200, items);
  });
  server.Get("/__sandbox/requests", [&worlds](const httplib::Request& req, httplib::Response& res) {
    World& world = worlds.by_user(param(req, "user"));
    std::lock_guard lock(world.mu);
    json log = json::array();
    for (const LoggedRequest& r : world.log) {
      log.push_back({{"method", r.method},
                     {"path", r.path},
                     {"query", r.query},
                     {"status", r.status},
                     {"time", r.time},
                     {"userAgent", r.user_agent},
                     {"thing", r.thing},
                     {"error", r.error}});
    }
    send_json(res, 200, log);
  });
  server.Post("/__sandbox/reset", [&worlds](const httplib::Request& req, httplib::Response& res) {
    World& world = worlds.by_user(param(req, "user"));
    std::lock_guard lock(world.mu);
    world.reset();
    world.changed();
    // The count is taken after the reset and covers own items only.
    send_json(res, 200, {{"ok", true}, {"items", world.history.own.size()}});
  });
  server.Get("/__sandbox/faults", [&worlds](const httplib::Request& req, httplib::Response& res) {
    World& world = worlds.by_user(param(req, "user"));
    std::lock_guard lock(world.mu);
    send_json(res, 200, faults_json(world.faults));
  });
  server.Post("/__sandbox/faults", [&worlds](const httplib::Request& req, httplib::Response& res) {
    World& world = worlds.by_user(param(req, "user"));
    // The third argument turns exceptions off, so bad JSON comes back as a discarded value and
    // gets a 400. Parsing needs no world state, so it is done before the lock is taken.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
      return send_json(res, 400, {{"error", "The body must be a JSON object."}});
    }
    std::lock_guard lock(world.mu);
    // Changes are made on a copy so that a request applies whole or not at all. With failEvery 3
    // and delayMs -1, next gets the 3, the second check fails and world.faults stays as it was.
    // The checks stop at the first bad member, which the error names; members not listed here are
    // ignored.
    Faults next = world.faults;
    std::string error;
    if (!read_count(body, "failEvery", 0, &next.fail_every, &error) ||
        !read_count(body, "delayMs", 0, &next.delay_ms, &error) ||
        !read_count(body, "tokenTtlSeconds", 1, &next.token_ttl_seconds, &error) ||
        !read_count(body, "editRatelimitEvery", 0, &next.edit_ratelimit_every, &error) ||
        !read_count(body, "editRatelimitSeconds", 0, &next.edit_ratelimit_seconds, &error) ||
        !read_count(body, "lyingDeletePercent", 0, &next.lying_delete_percent, &error) ||
        !read_count(body, "reappearPercent", 0, &next.reappear_percent, &error) ||
        !read_count(body, "reappearAfterSeconds", 0, &next.reappear_after_seconds, &error) ||
        !read_count(body, "loseWriteAnswerEvery", 0, &next.lose_write_answer_every, &error) ||
        !read_count(body, "writeAnswerDelayMs", 0, &next.write_answer_delay_ms, &error) ||
        !read_count(body, "writeApplyDelayMs", 0, &next.write_apply_delay_ms, &error)) {
      return send_json(res, 400, {{"error", error}});
    }
    world.faults = next;
    send_json(res, 200, faults_json(world.faults));
  });
  // The account's data export as Reddit sends it: ?layout=old, ?bom=1, ?partRows=N, ?foreignRows=N,
  // ?of=foreign (another account's export).
  server.Get("/__sandbox/export.zip", [&worlds](const httplib::Request& req, httplib::Response& res) {
    World& world = worlds.by_user(param(req, "user"));
    ExportOptions options;
    options.new_layout = param(req, "layout") != "old";
    options.bom = param(req, "bom") == "1";
    // atoi gives 0 for a missing or non-numeric parameter, which means unsplit files here and no
    // added foreign rows below. A negative foreignRows lists every foreign item, as rows_of counts
    // down only from positive values.
    options.part_rows = std::atoi(param(req, "partRows").c_str());
    options.foreign_rows = std::atoi(param(req, "foreignRows").c_str());
    options.of_foreign = param(req, "of") == "foreign";
    // mkstemp overwrites the X's, so this must be a writable array; the unique name keeps
    // simultaneous exports apart.
    char path[] = "/tmp/sandbox-export-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return send_json(res, 500, {{"error", "no temporary file"}});
    // Only the name is needed from here on, as minizip opens the file itself and replaces the
    // empty one.
    close(fd);
    Status written;
    {
      // The lock covers just the building of the archive; reading it back needs no world state.
      std::lock_guard lock(world.mu);
      world.revive_due();
      written = write_export_zip(world.history, options, path);
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The file is removed before the status is checked, so the early return on a failed write does
    // not leave it behind.
    std::remove(path);
    if (!written.is_ok()) return send_json(res, 500, {{"error", written.message()}});
    res.set_header("Content-Disposition", "attachment; filename=\"export_tidora_sample.zip\"");
    res.set_content(bytes.str(), "application/zip");
  });
  server.Get("/__sandbox/discord/messages", [&worlds](const httplib::Request& req, httplib::Response& res) {
    World& world = worlds.by_user(param(req, "user"));
    std::lock_guard lock(world.mu);
    json out = json::array();
    // Deleted messages are listed too, with their flag set; author holds the name, not the id.
    for (const DiscordMessage& m : world.discord.messages) {
      out.push_back({{"id", m.id},
                     {"channel_id", m.channel_id},
                     {"author", m.author_name},
                     {"content", m.content},
                     {"deleted", m.deleted}});
    }
    send_json(res, 200, out);
  });
}

}  // namespace tidora::sandbox
