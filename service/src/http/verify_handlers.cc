#include "http/verify_handlers.h"

#include "http/account_handlers.h"
#include "http/ledger_handlers.h"
#include "http/query.h"
#include "inventory/importer.h"
#include "reddit/reddit_accounts.h"

namespace tidora::service::http {
namespace {

Result<std::int64_t> run_number(const ApiRequest& req, size_t index) {
  const std::string text = req.match(index);
  if (text.empty() || text.size() > 15) return Status::error(ErrorKind::kNotFound, "There is no such run.");
  return std::stoll(text);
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
  return Reply::of(verifier.came_back(static_cast<std::size_t>(*from), static_cast<std::size_t>(*limit)));
}

Reply noted_ledger_change(const ApiRequest& req, store::RunLedger& ledger, reddit::RedditAccounts& accounts,
                          store::HistoryHandle& history, verify::Verifier& verifier, const std::string& what) {
  auto account = run_account(req, accounts, history);
  if (!account.is_ok()) return Reply::error(account.status());
  Reply reply = ledger_change(req, ledger, **account, what);
  const std::string state = reply.status == 200 ? reply.json.value("state", std::string()) : std::string();
  if (state != "replaced" && state != "deleted") return reply;
  auto run = run_number(req, 1), position = run_number(req, 2);
  if (!run.is_ok() || !position.is_ok()) return reply;
  std::optional<std::string> text;
  if (what == "edit") text = req.body.value("text", std::string());
  verifier.note_change(*run, *position, reply.json.value("thingId", std::string()), state == "deleted", text,
                       reddit::lower_name((*account)->username().value_or("")));
  return reply;
}

verify::Verifier::Reddit verifier_reddit(reddit::RedditAccounts& accounts, inventory::Importer& importer) {
  verify::Verifier::Reddit out;
  out.username = [&accounts] { return accounts.current()->username(); };
  out.read_info = [&accounts](const std::vector<std::string>& names, bool background) {
    return accounts.current()->read_info(names, background);
  };
  out.came_back = [&importer](const std::string& user, const std::string& fullname) {
    importer.item_changed(user, fullname);
  };
  out.reader_of = [&accounts](const std::string& name) -> std::optional<inventory::ReadInfo> {
    auto account = accounts.find(name);
    if (!account) return std::nullopt;
    return inventory::ReadInfo([account](const std::vector<std::string>& names, bool background) {
      return account->read_info(names, background);
    });
  };
  return out;
}

}  // namespace tidora::service::http
