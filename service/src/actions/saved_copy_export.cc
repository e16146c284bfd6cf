/*
 * Feeds a paged file from the saved copies, with one writer and one query shared by its callbacks.
 * The query carries the place between pages, and the history is borrowed, so it must outlive the
 * returned pieces.
 */
#include "actions/saved_copy_export.h"

#include <memory>

namespace tidora::service::actions {
namespace {

constexpr int kExportPage = 500;

}  // namespace

FilePieces saved_copy_export(store::HistoryStore& history, store::ExportFormat format, std::string exported_at,
                             std::string search, std::string account) {
  std::shared_ptr<store::ExportWriter> writer = store::ExportWriter::make(format, std::move(exported_at));
  auto query = std::make_shared<store::CopyQuery>();
  query->limit = kExportPage;
  query->search = std::move(search);
  query->account_prefix = std::move(account);
  PagedFile file;
  file.begin = writer->begin();
  file.page = [&history, writer, query](bool* more) -> Result<std::string> {
    auto page = history.saved_copy_page(*query);
    if (!page.is_ok()) return page.status();
    *more = page->next.has_value();
    // Only `before` changes from page to page; search, account and limit stay as first set, so the
    // pages follow on from each other.
    query->before = page->next;
    return writer->copies(page->records_json);
  };
  file.end = [writer] { return writer->end(); };
  return paged_file(std::move(file), "export");
}

}  // namespace tidora::service::actions
