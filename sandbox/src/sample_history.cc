/*
 * Generates a sample account's history from a seed. Other people's posts come first, then their
 * comments, then the account's own items, which refer back to both. All draws come from one
 * Random, so adding, removing or reordering a draw changes what follows it. In out.foreign the
 * posts fill the first foreign_posts places and the comments the rest, and later index arithmetic
 * relies on that.
 */
#include "sample_history.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sample_text.h"

namespace tidora::sandbox {
namespace {

using Subreddit = SampleSubreddit;

// Each row gives name, id, whether old items get archived, and text language. The first row is
// also the fallback in subreddit_named.
constexpr std::array<Subreddit, 10> kSubreddits = {{
    {"AskReddit", "t5_2qh1i", true, "en"},
    {"cpp", "t5_2qiq1", false, "en"},
    {"linux", "t5_2qh1a", true, "en"},
    {"Cooking", "t5_2qh7f", true, "en"},
    {"photography", "t5_2qh2a", true, "en"},
    {"bicycling", "t5_2qi0s", false, "en"},
    {"boardgames", "t5_2qmjp", false, "en"},
    {"de", "t5_22i0", true, "de"},
    {"japanlife", "t5_2s9e6", false, "ja"},
    {"AskHistorians", "t5_2ssp3", true, "en"},
}};

// The sample subreddit called `name`; the first one for any other name (the user's profile).
const Subreddit& subreddit_named(const std::string& name) {
  for (const auto& s : kSubreddits) {
    if (name == s.name) return s;
  }
  // Reached for threads on the account's profile, named "u_" plus the user. The caller must then
  // ignore this row's archiving flag.
  return kSubreddits[0];
}

constexpr std::array<const char*, 12> kOtherAuthors = {
    "quiet_heron",   "marmalade_ops", "old_bike_guy",  "kettle_logic", "n0rth_wind", "pixel_baker",
    "tabletop_tess", "rust_and_oak",  "midnight_fern", "ここにいる",   "jürgen_b",   "sparrowhawk_42"};

constexpr std::array<const char*, 8> kDomains = {"example.com", "github.com",      "youtube.com", "en.wikipedia.org",
                                                 "lwn.net",     "seriouseats.com", "imgur.com",   "bikeradar.com"};

constexpr double kDay = 86400.0;

// The exponential makes small scores common and large ones rare: a draw of 0.5 gives floor(e^3.5)
// + 1 = 34 ups, and a down share of 0.2 then gives 6 downs.
void score(Random& r, Item& item) {
  item.ups = 1 + static_cast<int>(std::floor(std::exp(r.unit() * 7.0)));
  double down_share = r.unit() * 0.4;
  // A share of 0.45 is above the one third at which item_data reports controversiality, though
  // rounding down can undo it: 2 ups at 0.45 give 0 downs.
  if (r.chance(0.06)) down_share = 0.45 + r.unit() * 0.5;  // a few controversial ones
  item.downs = static_cast<int>(item.ups * down_share);
}

}  // namespace

// The span views a constant array with static lifetime, so callers may keep it.
std::span<const SampleSubreddit> sample_subreddits() { return kSubreddits; }

// The post needs its id, title and subreddit set first, since fullname and permalink are built
// from them. The values are copies, and parent_id is left to the caller.
void place_in_thread(Item& comment, const Item& post) {
  comment.subreddit = post.subreddit;
  comment.subreddit_id = post.subreddit_id;
  comment.link_id = post.fullname();
  comment.link_title = post.title;
  comment.link_author = post.author;
  comment.link_permalink = "https://www.reddit.com" + permalink(post);
  comment.link_url = post.url;
  comment.num_comments = post.num_comments;
}

// A count of zero or less gives no own items, but the minimum numbers of foreign posts and
// comments are still made.
SampleHistory make_sample_history(std::uint64_t seed, int count, const std::string& user, std::int64_t end_utc) {
  Random r(seed ^ 0x7469646f7261ULL);
  SampleHistory out;
  const double end = static_cast<double>(end_utc);
  const double span = 3.25 * 365 * kDay;
  const double start = end - span;

  // Other people's posts and comments that the account's comments answer.
  std::uint64_t foreign_post_id = 36ULL * 36 * 36 * 36 * 36 * 11;
  // In base 36 this start is "9000000", while the account's own comments start from "a000000",
  // which keeps the two id ranges apart at ordinary counts.
  std::uint64_t foreign_comment_id = 36ULL * 36 * 36 * 36 * 36 * 36 * 9;
  // A count of 400 gives 50 posts and a count of 80 gives the minimum of 20, so there is a post to
  // draw from.
  const int foreign_posts = std::max(20, count / 8);
  for (int i = 0; i < foreign_posts; ++i) {
    const Subreddit& sr = kSubreddits[r.below(kSubreddits.size())];
    Item p;
    p.kind = Kind::kPost;
    foreign_post_id += 1 + r.below(3000);
    p.id = base36(foreign_post_id);
    p.author = kOtherAuthors[r.below(kOtherAuthors.size())];
    p.subreddit = sr.name;
    p.subreddit_id = sr.id;
    // Spaces posts evenly, oldest first, from 30 days before the history starts to about a day
    // before its end. The search for earlier posts below depends on this order.
    p.created_utc = std::floor(start - 30 * kDay + (span + 29 * kDay) * i / foreign_posts);
    p.title = sample_title(r, sr.lang);
    p.is_self = r.chance(0.5);
    p.body = p.is_self ? sample_body(r, sr.lang, 4000) : "";
    p.domain = p.is_self ? "self." + std::string(sr.name) : kDomains[r.below(kDomains.size())];
    // permalink reads the id, subreddit and title, so this must come after they are set.
    p.url = p.is_self ? "https://www.reddit.com" + permalink(p) : "https://" + p.domain + "/a/" + p.id;
    p.num_comments = 5 + static_cast<int>(r.below(400));
    p.archived = sr.archives && p.created_utc < end - 180 * kDay;
    score(r, p);
    out.foreign.push_back(std::move(p));
  }
  const int foreign_comments = std::max(10, count / 12);
  for (int i = 0; i < foreign_comments; ++i) {
    // The index stays within the posts, even as comments are added behind them. The reference must
    // not be used after the push_back below, which may move the vector's storage.
    const Item& post = out.foreign[r.below(static_cast<std::uint64_t>(foreign_posts))];
    const Subreddit* sr = &subreddit_named(post.subreddit);
    Item c;
    c.kind = Kind::kComment;
    foreign_comment_id += 1 + r.below(90000);
    c.id = base36(foreign_comment_id);
    c.author = kOtherAuthors[r.below(kOtherAuthors.size())];
    place_in_thread(c, post);
    c.created_utc = post.created_utc + 600;
    c.body = sample_body(r, sr->lang, 2000);
    c.parent_id = post.fullname();
    c.archived = post.archived;
    score(r, c);
    out.foreign.push_back(std::move(c));
  }

  // The account's own history, in time order so ids grow with time as Reddit's do.
  std::vector<double> times(static_cast<std::size_t>(std::max(0, count)));
  // Leaves the last hour before the end free, which gives the edit times below room after
  // creation.
  for (auto& t : times) t = std::floor(start + r.unit() * (span - 3600));
  std::sort(times.begin(), times.end());

  std::uint64_t post_id = 36ULL * 36 * 36 * 36 * 36 * 13;
  std::uint64_t comment_id = 36ULL * 36 * 36 * 36 * 36 * 36 * 10;
  // Indexes are kept because pointers would dangle when out.own grows.
  std::vector<std::size_t> own_posts;  // indexes into out.own
  const std::string profile = "u_" + user;

  for (double created : times) {
    Item item;
    item.author = user;
    item.created_utc = created;
    const bool is_post = r.chance(0.27);
    if (is_post) {
      const bool on_profile = r.chance(0.06);
      // Drawn for profile posts too, because it still picks the language of the title and body.
      const Subreddit& sr = kSubreddits[r.below(kSubreddits.size())];
      item.kind = Kind::kPost;
      post_id += 1 + r.below(40000);
      item.id = base36(post_id);
      item.subreddit = on_profile ? profile : sr.name;
      item.subreddit_id = on_profile ? "t5_sampleprofile" : sr.id;
      item.title = sample_title(r, sr.lang);
      const double type = r.unit();
      if (type < 0.55) {
        item.is_self = true;
        item.body = sample_body(r, sr.lang, 12000);
        item.domain = "self." + item.subreddit;
        item.url = "https://www.reddit.com" + permalink(item);
      } else if (type < 0.88) {
        item.domain = kDomains[r.below(kDomains.size())];
        item.url = "https://" + item.domain + "/story/" + item.id;
        item.post_hint = "link";
      } else {
        item.domain = "i.redd.it";
        item.url = "https://i.redd.it/" + item.id + "sample.jpg";
        item.post_hint = "image";
      }
      item.num_comments = static_cast<int>(r.below(300));
      item.archived = !on_profile && sr.archives && created < end - 180 * kDay;
      // Taken before the item is appended, so the current size is the index it will get.
      own_posts.push_back(out.own.size());
    } else {
      item.kind = Kind::kComment;
      comment_id += 1 + r.below(1500000);
      item.id = base36(comment_id);
      // Below 0.22 the comment goes on one of the account's own posts, above 0.85 it answers a
      // foreign comment, and otherwise it goes on a foreign post. With no own post yet, the low
      // range also falls to the last case.
      const double where = r.unit();
      const Item* post = nullptr;
      const Item* parent = nullptr;
      if (where < 0.22 && !own_posts.empty()) {
        post = &out.own[own_posts[r.below(own_posts.size())]];
      } else if (where > 0.85) {
        // A reply to someone else's comment, in that comment's thread.
        parent = &out.foreign[foreign_posts + r.below(foreign_comments)];
        // A match exists because each foreign comment took its link_id from one of these posts, so
        // post is not null afterwards.
        for (int i = 0; i < foreign_posts; ++i) {
          if (out.foreign[i].fullname() == parent->link_id) post = &out.foreign[i];
        }
      } else {
        // Someone else's post from before this comment (or the oldest one).
        std::size_t limit = 0;
        while (limit < static_cast<std::size_t>(foreign_posts) && out.foreign[limit].created_utc < created) ++limit;
        // limit counts the posts older than this comment; with 10 of them the draw covers indexes
        // 0 to 9. Zero is handled apart to avoid a draw from an empty range.
        post = &out.foreign[limit == 0 ? 0 : r.below(limit)];
      }
      place_in_thread(item, *post);
      item.parent_id = parent ? parent->fullname() : post->fullname();
      const Subreddit* sr = &subreddit_named(post->subreddit);
      item.body = sample_body(r, sr->lang, 9000);
      // The prefix check is needed because a profile name falls back to the first subreddit, which
      // does archive.
      bool archives = sr->archives && post->subreddit.rfind("u_", 0) != 0;
      item.archived = archives && created < end - 180 * kDay;
    }
    score(r, item);
    if (r.chance(0.12)) {
      // Creation is at least an hour before the end, so even the capped time falls after it.
      item.edited_at = std::floor(std::min(end - 60, created + 120 + r.unit() * 30 * kDay));
    } else if (created < end - 2.5 * 365 * kDay && r.chance(0.02)) {
      // Set only on items without an edit time, so the two edit fields are not combined here.
      item.edited_true = true;
    }
    item.locked = r.chance(0.01);
    // The author and text stay in the item; item_data replaces them on output.
    item.deleted = r.chance(0.01);
    out.own.push_back(std::move(item));
  }
  return out;
}

}  // namespace tidora::sandbox
