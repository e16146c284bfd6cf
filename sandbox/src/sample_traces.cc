#include "sample_traces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "sample_random.h"
#include "sample_text.h"

namespace tidora::sandbox {
namespace {

constexpr double kDay = 86400.0;

constexpr std::array<const char*, 8> kAuthors = {"lumen_drift", "fjord_keeper", "cast_iron_kid", "wren_and_vale",
                                                 "terse_otter", "gänseblume",   "nightjar_77",   "ほしぞら"};

const SampleSubreddit& subreddit_named(const std::string& name) {
  for (const auto& s : sample_subreddits()) {
    if (name == s.name) return s;
  }
  return sample_subreddits().front();
}

class TargetMaker {
 public:
  TargetMaker(SampleHistory& history, Random& r, double start, double end)
      : history_(history), r_(r), start_(start), end_(end) {
    for (const Item& item : history.foreign) {
      if (item.kind == Kind::kPost) threads_.push_back(item);
    }
  }

  // A new thing by someone else, written at a random time of the history's span.
  Item& make(bool post) {
    const auto subs = sample_subreddits();
    Item t;
    t.author = kAuthors[r_.below(kAuthors.size())];
    t.created_utc = std::floor(start_ + r_.unit() * (end_ - start_ - 3600));
    if (post || threads_.empty()) {
      const SampleSubreddit& sr = subs[r_.below(subs.size())];
      t.kind = Kind::kPost;
      next_post_ += 1 + r_.below(2000);
      t.id = base36(next_post_);
      t.subreddit = sr.name;
      t.subreddit_id = sr.id;
      t.title = sample_title(r_, sr.lang);
      t.is_self = r_.chance(0.5);
      t.body = t.is_self ? sample_body(r_, sr.lang, 600) : "";
      t.domain = t.is_self ? "self." + std::string(sr.name) : "example.org";
      t.url = t.is_self ? "https://www.reddit.com" + permalink(t) : "https://example.org/p/" + t.id;
      t.num_comments = static_cast<int>(r_.below(500));
      t.archived = sr.archives && t.created_utc < end_ - 180 * kDay;
    } else {
      const Item& thread = threads_[r_.below(threads_.size())];
      t.kind = Kind::kComment;
      next_comment_ += 1 + r_.below(50000);
      t.id = base36(next_comment_);
      place_in_thread(t, thread);
      t.parent_id = thread.fullname();
      t.body = sample_body(r_, subreddit_named(thread.subreddit).lang, 600);
      t.archived = thread.archived;
    }
    t.ups = 1 + static_cast<int>(r_.below(3000));
    history_.foreign.push_back(std::move(t));
    return history_.foreign.back();
  }

  // When the account acted on a thing: a little after it was written, never after the end.
  double acted_at(const Item& item) { return std::min(end_ - 60, item.created_utc + 60 + r_.unit() * 3 * kDay); }

 private:
  SampleHistory& history_;
  Random& r_;
  double start_, end_;
  std::vector<Item> threads_;
  // Ranges of their own, apart from the history's other people's items.
  std::uint64_t next_post_ = 36ULL * 36 * 36 * 36 * 36 * 17;
  std::uint64_t next_comment_ = 36ULL * 36 * 36 * 36 * 36 * 36 * 14;
};

}  // namespace

void add_sample_traces(SampleHistory& history, std::uint64_t seed, const std::string& user, TraceCounts counts,
                       std::int64_t end_utc) {
  Random r(seed ^ 0x74726163657321ULL);
  const double end = static_cast<double>(end_utc);
  const double start = end - 3.25 * 365 * kDay;

  // A few of the account's own items carry awards or its moderator's mark.
  for (Item& item : history.own) {
    if (r.chance(0.02)) item.gilded = 1 + static_cast<int>(r.below(3));
    if (r.chance(0.015)) item.distinguished = "moderator";
  }
  (void)user;

  // Reserve first: targets are handed out by reference while more are made.
  history.foreign.reserve(history.foreign.size() + static_cast<std::size_t>(std::max(0, counts.votes)) +
                          static_cast<std::size_t>(std::max(0, counts.saved)) +
                          static_cast<std::size_t>(std::max(0, counts.hidden)));
  TargetMaker maker(history, r, start, end);
  std::vector<std::size_t> voted;  // indexes into foreign
  for (int i = 0; i < counts.votes; ++i) {
    Item& t = maker.make(r.chance(0.35));
    t.vote = r.chance(0.8) ? 1 : -1;
    t.voted_at = maker.acted_at(t);
    voted.push_back(history.foreign.size() - 1);
  }

  // Saved: about one in ten of the account's own items (those still there), the rest other
  // people's, every fourth of them something it also voted on.
  std::vector<std::size_t> own_left;
  for (std::size_t i = 0; i < history.own.size(); ++i) {
    if (!history.own[i].deleted) own_left.push_back(i);
  }
  const int own_saved = std::min(counts.saved / 10, static_cast<int>(own_left.size()));
  for (int i = 0; i < own_saved; ++i) {
    const std::size_t pick = static_cast<std::size_t>(r.below(own_left.size()));
    Item& item = history.own[own_left[pick]];
    own_left.erase(own_left.begin() + static_cast<long>(pick));
    item.saved = true;
    item.saved_at = std::min(end - 60, item.created_utc + 120 + r.unit() * 10 * kDay);
  }
  std::size_t reuse = 0;
  for (int i = own_saved; i < counts.saved; ++i) {
    Item* t = nullptr;
    if (i % 4 == 0 && reuse < voted.size()) t = &history.foreign[voted[reuse++]];
    if (t == nullptr) t = &maker.make(r.chance(0.4));
    t->saved = true;
    t->saved_at = maker.acted_at(*t);
  }

  // Hidden: other people's posts, every third one voted on too.
  std::size_t voted_post = 0;
  for (int i = 0; i < counts.hidden; ++i) {
    Item* t = nullptr;
    if (i % 3 == 0) {
      while (voted_post < voted.size() && history.foreign[voted[voted_post]].kind != Kind::kPost) ++voted_post;
      if (voted_post < voted.size()) t = &history.foreign[voted[voted_post++]];
    }
    if (t == nullptr) t = &maker.make(true);
    t->hidden = true;
    t->hidden_at = maker.acted_at(*t);
  }
}

}  // namespace tidora::sandbox
