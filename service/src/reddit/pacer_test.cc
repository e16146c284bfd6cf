#include "reddit/pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tests/fakes.h"

namespace tidora::service::reddit {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;

double seconds_of(Clock::TimePoint t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// Reddit's count as its server keeps it: epoch-aligned windows, every request counted when it is
// handled, the reset in whole seconds rounded up.
struct RedditWindows {
  RedditWindows(int budget_, int window_seconds_) : budget(budget_), window_seconds(window_seconds_) {}
  int budget;
  int window_seconds;
  std::map<long long, int> counted;  // window index -> requests
  int over = 0;

  // Counts the request in the window that holds `at`. With 20-second windows, a request at 45.3 s
  // falls in index 2, which ends at 60 s, so the reset is 14.7 rounded up to 15.
  net::InboundResponse handle(Clock::TimePoint at) {
    double t = seconds_of(at);
    long long index = static_cast<long long>(std::floor(t / window_seconds));
    int used = ++counted[index];
    if (used > budget) ++over;
    double end = static_cast<double>(index + 1) * window_seconds;
    net::InboundResponse r;
    r.status = used > budget ? 429 : 200;
    r.headers = testing::rate_headers(std::max(0, budget - used), used, static_cast<int>(std::ceil(end - t)));
    return r;
  }
};

// Sends `count` requests one after another through the pacer, each answered `delay` after it starts.
void send_requests(Pacer& pacer, FakeClock& clock, RedditWindows& reddit, int count, std::chrono::milliseconds delay,
                   RequestKind kind = RequestKind::kRun) {
  for (int i = 0; i < count; ++i) {
    // The slot lives for one pass of the loop, so its turn is given back before the next acquire.
    // The server counts at the answer time, so a request started just before a window's end can
    // land in the next one.
    auto slot = pacer.acquire(kind);
    clock.advance(delay);
    slot.note(reddit.handle(clock.now()));
  }
}

TEST(PacerTest, ARunUsesEveryFullWindowsWholeBudgetWhateverTheAnswerTime) {
  for (auto delay : {0ms, 100ms, 250ms}) {
    FakeClock clock;
    Pacer pacer(clock);
    RedditWindows reddit(60, 20);
    send_requests(pacer, clock, reddit, 600, delay);
    EXPECT_EQ(reddit.over, 0) << "no request beyond the budget, delay " << delay.count();
    ASSERT_GE(reddit.counted.size(), 3u);
    auto last = std::prev(reddit.counted.end());
    // The first and last windows are left out, as the run may cover just part of them. The full
    // ones can reach 60 even at the longest delay: 60 answers of 250 ms take 15 of the 20 seconds.
    for (auto it = std::next(reddit.counted.begin()); it != last; ++it) {
      EXPECT_EQ(it->second, 60) << "window " << it->first << ", delay " << delay.count() << " ms";
    }
  }
}

TEST(PacerTest, AShortLoadInAFreshWindowGoesAtOnceAndARunIsSpreadAfterItsBurst) {
  FakeClock clock;
  // Moves the clock to 10 ms past the next 600-second boundary, so the load starts in a window
  // nobody has used yet.
  clock.advance(std::chrono::milliseconds(
      (600'000 -
       std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count() % 600'000) +
      10));
  Pacer pacer(clock);
  RedditWindows reddit(1000, 600);
  send_requests(pacer, clock, reddit, 70, 300ms, RequestKind::kLoad);
  EXPECT_EQ(clock.slept(), 0ms) << "70 pages of 1000 in a fresh window do not wait";

  // A long run in the same window: a burst, then starts spaced so the rest lasts the window.
  send_requests(pacer, clock, reddit, 200, 50ms);
  EXPECT_GT(clock.slept(), 0ms);
  // 270 of 1000 requests are now used and less than 570 s remain, so an even spread of the other
  // 730 would be under 0.8 s each, which lies between the two bounds.
  EXPECT_GT(pacer.current_wait(), 300ms) << "the pace, not the answer time, spaces the starts";
  EXPECT_LT(pacer.current_wait(), 1000ms);
}

// Sends a run of `count` requests that tells the pacer its work left before each, as the ledger does.
void send_run_saying_work_left(Pacer& pacer, FakeClock& clock, RedditWindows& reddit, int count,
                               std::chrono::milliseconds delay) {
  for (int left = count; left > 0; --left) {
    pacer.expect_run_requests(left);
    auto slot = pacer.acquire(RequestKind::kRun);
    clock.advance(delay);
    slot.note(reddit.handle(clock.now()));
  }
}

// Moves the clock to `offset` past the start of a 600 s window.
void move_into_window(FakeClock& clock, std::chrono::milliseconds offset) {
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
  clock.advance(std::chrono::milliseconds(600'000 - now % 600'000) + offset);
}

TEST(PacerTest, ARunThatFitsTheWindowGoesAtRedditsPaceFromAnyPointOfIt) {
  // 100 and 300 comments replaced then deleted, started early, in the middle and late in a window
  // in which a history load of 70 pages went first.
  for (int requests : {200, 600}) {
    for (auto offset : {5s, 290s, 590s}) {
      FakeClock clock;
      move_into_window(clock, offset);
      Pacer pacer(clock);
      RedditWindows reddit(1000, 600);
      send_requests(pacer, clock, reddit, 70, 200ms, RequestKind::kLoad);
      auto began = clock.now();
      send_run_saying_work_left(pacer, clock, reddit, requests, 200ms);
      double took = std::chrono::duration<double>(clock.now() - began).count();
      EXPECT_LE(took, 1.1 * requests * 0.2) << requests << " requests from " << offset.count() << " s into the window";
      EXPECT_EQ(reddit.over, 0);
    }
  }
}

TEST(PacerTest, ARunWhoseWorkExceedsWhatTheWindowAllowsIsSpread) {
  FakeClock clock;
  move_into_window(clock, 10s);
  Pacer pacer(clock);
  RedditWindows reddit(1000, 600);
  // 2,000 requests left: more than the window allows, so the starts are spread over it.
  for (int left = 2000; left > 1400; --left) {
    pacer.expect_run_requests(left);
    auto slot = pacer.acquire(RequestKind::kRun);
    clock.advance(200ms);
    slot.note(reddit.handle(clock.now()));
  }
  EXPECT_GT(clock.slept(), 0ms);
  EXPECT_GT(pacer.current_wait(RequestKind::kRun), 200ms) << "spread, not at the answer pace";
  EXPECT_EQ(reddit.over, 0);

  // A window that loads have used up to 300 left: 200 requests fit with the loads' share (a tenth
  // of the window) kept free, 250 do not.
  FakeClock late;
  move_into_window(late, 10s);
  Pacer busy(late);
  RedditWindows used(1000, 600);
  send_requests(busy, late, used, 700, 0ms, RequestKind::kLoad);
  busy.expect_run_requests(200);
  EXPECT_EQ(busy.current_wait(RequestKind::kRun), 0ms);
  busy.expect_run_requests(250);
  EXPECT_GT(busy.current_wait(RequestKind::kRun), 0ms);
}

TEST(PacerTest, AWindowFirstHeardOfHalfUsedIsSpreadNotStalled) {
  FakeClock clock;
  Pacer pacer(clock);
  pacer.acquire().note([] {
    net::InboundResponse r;
    r.headers = testing::rate_headers(500, 500, 300);
    return r;
  }());
  EXPECT_EQ(pacer.current_wait(), 0ms) << "a burst of what is left";
  EXPECT_EQ(pacer.state().remaining, 500);
}

TEST(PacerTest, TheWindowsLengthIsKnownOnceAWindowsFirstRequestWasHeard) {
  FakeClock clock;
  clock.advance(7s);  // heard first part-way into a window, whose reset is shorter than its length
  Pacer pacer(clock);
  RedditWindows reddit(20, 30);
  send_requests(pacer, clock, reddit, 1, 10ms);
  EXPECT_EQ(pacer.state().window_seconds, 23);
  send_requests(pacer, clock, reddit, 50, 10ms);  // into the next windows
  ASSERT_GE(reddit.counted.size(), 2u);
  // A later window's first request goes just after its start, so its reset is the length, less
  // the pace's edge and Reddit's rounding: within a second or two.
  EXPECT_GE(pacer.state().window_seconds, 28);
  EXPECT_LE(pacer.state().window_seconds, 30);
}

TEST(PacerTest, AnEmptyWindowWaitsPastItsEndAndAHoldIsNeverShortened) {
  FakeClock clock;
  Pacer pacer(clock);
  {
    // The block ends the slot's life. Were it still alive, the acquire below would wait for a turn
    // that nothing on this thread gives back.
    auto slot = pacer.acquire();
    net::InboundResponse r;
    r.headers = testing::rate_headers(0, 100, 7);
    slot.note(r);
  }
  EXPECT_EQ(pacer.current_wait(), 7000ms + kWindowEdge) << "the reset is only known to a second";
  {
    auto slot = pacer.acquire();
    slot.hold_for(30s);  // a 429's Retry-After
    net::InboundResponse r;
    r.headers = testing::rate_headers(500, 500, 300);
    // These headers report plenty of budget, yet they must not cancel the 30 s hold set just
    // before.
    slot.note(r);
  }
  EXPECT_EQ(pacer.current_wait(), 30000ms);
  pacer.hold(45s);
  EXPECT_EQ(pacer.current_wait(RequestKind::kLoad), 45000ms);
}

TEST(PacerTest, AnAnswerWithoutHeadersCountsOneRequest) {
  FakeClock clock;
  Pacer pacer(clock);
  net::InboundResponse known;
  known.headers = testing::rate_headers(1, 99, 30);
  pacer.acquire().note(known);
  pacer.acquire().note(net::InboundResponse{});
  EXPECT_EQ(pacer.state().remaining, 0);
  EXPECT_EQ(pacer.state().used, 100);
  // The second acquire may have slept for its pace, which uses up part of the same 30 seconds, so
  // the sum is checked: 2 s slept would leave 28 s plus the edge.
  EXPECT_EQ(clock.slept() + pacer.current_wait(), 30000ms + kWindowEdge) << "nothing left: wait past the window's end";
}

TEST(PacerTest, ALoadGoesAheadOfARunButARunIsNeverPassedOverForLong) {
  // A run on its line: the run must wait, a load may go.
  Clock::TimePoint now(std::chrono::seconds(1'000'000));
  WindowState state;
  state.known = true;
  state.anchor = now - 100s;
  state.anchor_remaining = 1000;
  state.end = now + 500s;
  // Comes to about 750.2 requests left of 1000, with 500 of the window's 600 seconds to go: too
  // few for a run to start now, enough for a load.
  state.remaining = 0.9 * 1000 * 499.0 / 599.0 + 0.5;
  EXPECT_GT(earliest_start(state, RequestKind::kRun, now), now);
  EXPECT_EQ(earliest_start(state, RequestKind::kLoad, now), now);

  struct Case {
    const char* what;
    std::vector<Waiter> waiters;
    size_t next;
  };
  // Each waiter is kind, ticket, times passed over. `next` is a position in the list, not a
  // ticket: in the last case ticket 4 wins from position 1.
  for (const auto& c : std::vector<Case>{
           {"the load goes first", {{RequestKind::kRun, 1, 0}, {RequestKind::kLoad, 2, 0}}, 1},
           {"a run passed over twice goes at the load's pace, first",
            {{RequestKind::kLoad, 3, 0}, {RequestKind::kRun, 1, 2}},
            1},
           {"among runs, the earlier", {{RequestKind::kRun, 5, 0}, {RequestKind::kRun, 4, 0}}, 1},
       }) {
    EXPECT_EQ(next_waiter(c.waiters, state, now), c.next) << c.what;
  }
  EXPECT_EQ(next_waiter({}, state, now), std::nullopt);
}

TEST(PacerTest, ParsesRedditsRatelimitTexts) {
  struct Case {
    const char* text;
    std::optional<std::chrono::milliseconds> wait;
  };
  for (const auto& c : std::vector<Case>{{"you are doing that too much. try again in 5 minutes.", 300000ms},
                                         {"Take a break for 5 seconds before trying again.", 5000ms},
                                         {"try again in 1 second", 1000ms},
                                         {"try again in 750 milliseconds", 750ms},
                                         {"you are doing that too much", std::nullopt}}) {
    EXPECT_EQ(parse_ratelimit_wait(c.text), c.wait) << c.text;
  }
}

}  // namespace
}  // namespace tidora::service::reddit
