/*
 * Turns three callbacks into one function the sender keeps calling: the beginning alone, then a
 * page per call, with the end joined to the last page.
 */
#include "actions/paged_file.h"

#include <cstdio>

namespace tidora::service::actions {

FilePieces paged_file(PagedFile file, std::string what) {
  struct State {
    PagedFile file;
    std::string what;
    bool begun = false;
    bool finished = false;
  };
  auto state = std::make_shared<State>(State{std::move(file), std::move(what)});
  return [state](std::string* piece) {
    if (!state->begun) {
      state->begun = true;
      *piece = std::move(state->file.begin);
      return true;
    }
    if (state->finished) return false;
    bool more = false;
    auto page = state->file.page(&more);
    // Appended, not assigned, so text the caller left in `*piece` stays in front.
    if (page.is_ok()) *piece += *page;
    if (page.is_ok() && more) return true;
    if (!page.is_ok()) {
      std::fprintf(stderr, "tidora-api: %s stopped early: %s\n", state->what.c_str(), page.status().message().c_str());
    }
    state->finished = true;
    *piece += state->file.end();
    // This last call returns false though `*piece` still holds text to send.
    return false;
  };
}

}  // namespace tidora::service::actions
