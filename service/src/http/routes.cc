/*
 * Builds the table that ties each method and path to a small lambda, which hands the request and
 * the components it needs to a handler. Where a path is a pattern, the handler reads its captures
 * through ApiRequest::match. Calls that may name a Reddit account go through on_account, which
 * answers the error itself when the account cannot be settled. The lambdas run after make_routes
 * has returned, so they hold references to the components or a copy of RouteDeps, and the
 * components must outlive the table.
 */
#include "http/routes.h"

#include "http/account_handlers.h"
#include "http/control_handlers.h"
#include "http/discord_handlers.h"
#include "http/history_handlers.h"
#include "http/import_handlers.h"
#include "http/ledger_handlers.h"
#include "http/reddit_handlers.h"
#include "http/report_handlers.h"
#include "http/signin_handlers.h"
#include "http/verify_handlers.h"
#include "reddit/reddit_accounts.h"

namespace tidora::service::http {

namespace {

// Runs `handler` on the account the request names (`account`), else the current one.
template <typename Handler>
Reply on_account(const ApiRequest& r, reddit::RedditAccounts& accounts, Handler handler) {
  // When this fails, the handler is not called and the failure becomes the reply. The result stays
  // in scope until the handler has returned, so what it holds is held for the whole call. A stream
  // placed in the Reply runs later and cannot count on that.
  auto account = requested_account(r, accounts);
  if (!account.is_ok()) return Reply::error(account.status());
  // The first `*` opens the Result and the second reaches the account behind it. `Handler` is this
  // template's own parameter, a callable taking the account; it hides the alias of the same name
  // in reply.h, which takes a request.
  return handler(**account);
}

}  // namespace

std::vector<Route> make_routes(const RouteDeps& d) {
  // These six components are dereferenced while the table is built, so their pointers must be set
  // before this call. `clock`, `history` and `importer` are dereferenced when a request comes. A
  // lambda that captures one of these references by reference is bound to the component itself,
  // not to the local name, so it stays valid after this function returns.
  auto& accounts = *d.accounts;
  auto& signin = *d.signin;
  auto& discord = *d.discord;
  auto& runs = *d.ledger;
  auto& verifier = *d.verifier;
  auto& changer = *d.item_changer;
  // Longer patterns are built on these two. `run` brings capture 1 and `item` adds capture 2:
  // /api/ledger/runs/12/items/3/edit gives 12 for the run and 3 for the item. A capture put in
  // front would shift the numbers the handlers read. `\d+` sets no limit on length, so whether a
  // number fits its type is left to the handler.
  const std::string run = R"(/api/ledger/runs/(\d+))";
  const std::string item = run + R"(/items/(\d+))";
  // Lambdas that need `d` copy it, because `d` refers to the caller's object, which may be gone
  // when a request comes. The copied pointers lead to the same components, but `background_start`
  // and `signin_page` are kept as they are at this moment, so setting them later on the caller's
  // RouteDeps has no effect here. A fourth value of `true` sets `raw_body`; the routes that post
  // job runs, ledger runs and draft items use it.
  return {
      // Sign-in (both providers share the flow; an unknown provider gets a clear error).
      {"POST", R"(/api/auth/([^/]+)/start)", [&signin](const ApiRequest& r) { return signin_start(r, signin); }},
      {"GET", R"(/api/auth/([^/]+)/callback)",
       [&signin, d](const ApiRequest& r) { return signin_callback(r, signin, d.signin_page); }},
      {"GET", R"(/api/auth/([^/]+)/complete)",
       [&signin, d](const ApiRequest& r) { return signin_complete(r, signin, d.signin_page); }},

      // Reddit. Every call acts for the account it names (`account`), else the current one.
      {"GET", "/api/reddit/config", [&accounts](const ApiRequest&) { return reddit_config(*accounts.current()); }},
      {"GET", "/api/reddit/status",
       [&accounts, d](const ApiRequest& r) {
         // The inner lambda can take everything by reference because on_account calls it before
         // returning. The outer one is kept in the Route, so it copies `d` instead.
         return on_account(r, accounts, [&](reddit::RedditAccount& a) { return reddit_status(a, *d.history); });
       }},
      {"POST", "/api/reddit/disconnect",
       [&accounts](const ApiRequest& r) { return reddit_accounts_sign_out(r, accounts); }},
      {"GET", "/api/reddit/accounts",
       [&accounts, d](const ApiRequest&) { return reddit_accounts_list(accounts, *d.history); }},
      {"POST", "/api/reddit/accounts/select",
       [&accounts, d](const ApiRequest& r) { return reddit_accounts_select(r, accounts, *d.history); }},
      {"GET", "/api/reddit/items",
       [&accounts, d](const ApiRequest& r) {
         // The listing is served by the variant that also takes the importer, not directly by
         // `reddit_items`.
         return on_account(r, accounts, [&](reddit::RedditAccount& a) {
           return reddit_items_with_inventory(r, a, *d.history, *d.importer);
         });
       }},
      {"POST", "/api/reddit/edit",
       [&accounts](const ApiRequest& r) {
         // This edits through the account alone, with no run or item in the path; the ledger's own
         // `/edit` route goes to the item changer instead.
         return on_account(r, accounts, [&](reddit::RedditAccount& a) { return reddit_edit(r, a); });
       }},
      {"POST", "/api/reddit/delete",
       [&accounts](const ApiRequest& r) {
         return on_account(r, accounts, [&](reddit::RedditAccount& a) { return reddit_delete(r, a); });
       }},

      // A history load read in parts while it runs (started by /api/reddit/items?loadId=…).
      {"GET", R"(/api/reddit/history-loads/([^/]+))",
       [&accounts](const ApiRequest& r) {
         // The load's id does not pick the account. It is settled again from this request, so a
         // caller that named an account when starting the load has to name it here too, or the
         // current one is asked.
         return on_account(r, accounts, [&](reddit::RedditAccount& a) { return reddit_history_part(r, a); });
       }},

      // Discord.
      {"GET", "/api/discord/config", [&discord](const ApiRequest&) { return discord_config(discord); }},
      {"GET", "/api/discord/status", [&discord](const ApiRequest&) { return discord_status(discord); }},
      {"GET", "/api/discord/items", [&discord](const ApiRequest& r) { return discord_items(r, discord); }},
      {"POST", "/api/discord/delete", [&discord](const ApiRequest& r) { return discord_delete(r, discord); }},

      // Browser sign-in.
      {"GET", "/api/local-browser/status", [&signin](const ApiRequest&) { return local_browser_status(signin); }},
      {"POST", "/api/local-browser/reddit/open-login",
       [&signin](const ApiRequest& r) { return reddit_open_login(r, signin); }},
      {"POST", "/api/local-browser/reddit/session-status",
       [&accounts, &signin, d](const ApiRequest& r) {
         // `current()` is called at each request, so the table holds no fixed account. There is no
         // on_account around this call, so an `account` parameter does not choose the account
         // here.
         return reddit_session_status(r, *accounts.current(), signin, *d.history);
       }},
      {"GET", "/api/local-browser/discord/status", [](const ApiRequest&) { return discord_browser_status(); }},

      // Local history.
      {"POST", "/api/job-runs", [d](const ApiRequest& r) { return record_job_run(r, *d.history, *d.clock); }, true},
      {"GET", "/api/archive", [d](const ApiRequest& r) { return list_saved_copies(r, *d.history); }},
      {"GET", "/api/job-logs", [d](const ApiRequest& r) { return list_job_logs(r, *d.history); }},

      // Run ledger: live runs kept as they go; edit and delete through it name the run and item.
      {"POST", "/api/ledger/runs", [&runs](const ApiRequest& r) { return ledger_register(r, runs); }, true},
      {"POST", "/api/ledger/drafts", [&runs](const ApiRequest& r) { return ledger_draft_start(r, runs); }},
      {"POST", R"(/api/ledger/drafts/(\d+)/items)",
       [&runs](const ApiRequest& r) { return ledger_draft_items(r, runs); }, true},
      {"POST", R"(/api/ledger/drafts/(\d+)/register)",
       [&runs](const ApiRequest& r) { return ledger_draft_register(r, runs); }},
      {"GET", "/api/ledger/runs", [&runs](const ApiRequest& r) { return ledger_recent(r, runs); }},
      {"GET", "/api/ledger/unfinished", [&runs](const ApiRequest& r) { return ledger_unfinished(r, runs); }},
      {"GET", run, [&runs](const ApiRequest& r) { return ledger_head(r, runs); }},
      {"GET", run + "/items", [&runs](const ApiRequest& r) { return ledger_items(r, runs); }},
      {"GET", run + "/report", [d](const ApiRequest& r) { return run_report_page(r, *d.history); }},
      {"GET", run + "/report/export", [d](const ApiRequest& r) { return run_report_export(r, *d.history, *d.clock); }},
      {"POST", run + "/claim", [&runs](const ApiRequest& r) { return ledger_claim(r, runs); }},
      {"POST", run + "/pause", [&runs](const ApiRequest& r) { return ledger_pause(r, runs); }},
      {"POST", run + "/finish", [&runs](const ApiRequest& r) { return ledger_finish(r, runs); }},
      {"POST", run + "/stop", [&runs](const ApiRequest& r) { return ledger_stop(r, runs); }},
      {"POST", run + "/checked", [&runs](const ApiRequest& r) { return ledger_checked(r, runs); }},
      {"POST", item + "/copy", [&runs](const ApiRequest& r) { return ledger_copy(r, runs); }},
      {"POST", item + "/outcome", [&runs](const ApiRequest& r) { return ledger_outcome(r, runs); }},
      {"POST", item + "/edit", [&changer](const ApiRequest& r) { return ledger_change(r, changer, "edit"); }},
      {"POST", item + "/delete", [&changer](const ApiRequest& r) { return ledger_change(r, changer, "delete"); }},

      // Presets and saved-copy exports.
      {"GET", "/api/presets", [d](const ApiRequest& r) { return list_presets(r, *d.history); }},
      {"POST", "/api/presets", [d](const ApiRequest& r) { return save_preset(r, *d.history, *d.clock); }},
      {"POST", R"(/api/presets/preset-(\d+)/rename)",
       [d](const ApiRequest& r) { return rename_preset(r, *d.history, *d.clock); }},
      {"POST", R"(/api/presets/preset-(\d+)/delete)",
       [d](const ApiRequest& r) { return delete_preset(r, *d.history); }},

      // Schedules on presets and the record of their runs; the start with no window.
      {"GET", "/api/schedules", [d](const ApiRequest&) { return list_schedules(*d.history, d.background_start); }},
      {"POST", "/api/schedules/background",
       [d](const ApiRequest& r) { return set_background_start(r, d.background_start); }},
      {"POST", R"(/api/schedules/preset-(\d+))",
       [d](const ApiRequest& r) { return save_schedule(r, *d.history, *d.clock); }},
      {"POST", R"(/api/schedules/preset-(\d+)/delete)",
       [d](const ApiRequest& r) { return delete_schedule(r, *d.history); }},
      {"POST", R"(/api/schedules/preset-(\d+)/runs)",
       [d](const ApiRequest& r) { return record_schedule_run(r, *d.history, *d.clock); }},
      {"GET", "/api/archive/export", [d](const ApiRequest& r) { return export_saved_copies(r, *d.history, *d.clock); }},

      // Reddit's data export: the import session and its progress.
      {"POST", "/api/reddit/import/start", [d](const ApiRequest& r) { return import_start(r, *d.importer); }},
      {"POST", "/api/reddit/import/slice", [d](const ApiRequest& r) { return import_slice(r, *d.importer); }},
      {"POST", "/api/reddit/import/finish", [d](const ApiRequest& r) { return import_finish(r, *d.importer); }},
      {"GET", "/api/reddit/import/status", [d](const ApiRequest&) { return import_status(*d.importer); }},

      // Verification: what ended runs changed, read back; "Check again" over every changed item.
      {"GET", R"(/api/verify/runs/(\d+))", [&verifier](const ApiRequest& r) { return verify_run_status(r, verifier); }},
      {"POST", R"(/api/verify/runs/(\d+))", [&verifier](const ApiRequest& r) { return verify_run_now(r, verifier); }},
      {"GET", R"(/api/verify/runs/(\d+)/items)",
       [&verifier](const ApiRequest& r) { return verify_run_items(r, verifier); }},
      {"POST", "/api/verify/check-again", [&verifier](const ApiRequest&) { return check_again_start(verifier); }},
      {"GET", "/api/verify/check-again", [&verifier](const ApiRequest&) { return check_again_status(verifier); }},
      {"GET", "/api/verify/check-again/items",
       [&verifier](const ApiRequest& r) { return check_again_items(r, verifier); }},
  };
}

}  // namespace tidora::service::http
