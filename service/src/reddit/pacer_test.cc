#include "reddit/pacer.h"

#include <gtest/gtest.h>

#include "tests/fakes.h"

namespace tidora::service::reddit {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::rate_headers;

net::InboundResponse answer(std::map<std::string, std::string> headers) {
  net::InboundResponse r;
  r.status = 200;
  r.headers = std::move(headers);
  return r;
}

TEST(PacerTest, SpreadsWhatIsLeftOverTheTimeLeftAndWaitsForTheResetWhenNoneIsLeft) {
  FakeClock clock;
  Pacer pacer(clock);
  EXPECT_EQ(pacer.current_wait(), 0ms) << "nothing known yet: the first request goes at once";
  pacer.acquire().note(answer(rate_headers(10, 90, 20)));
  EXPECT_EQ(pacer.current_wait(), 2000ms);
  { auto slot = pacer.acquire(); }
  EXPECT_EQ(clock.slept(), 2000ms) << "acquire waited the pace out";

  pacer.acquire().note(answer(rate_headers(0, 100, 7)));
  EXPECT_EQ(pacer.current_wait(), 7250ms) << "the reset plus a margin";

  // Without headers the request is counted against what is known.
  FakeClock clock2;
  Pacer counted(clock2);
  counted.acquire().note(answer(rate_headers(1, 99, 30)));
  clock2.advance(30s);
  counted.acquire().note(answer({}));
  EXPECT_EQ(counted.state().remaining, 0);
  EXPECT_EQ(counted.state().used, 100);
}

TEST(PacerTest, AHoldIsNeverShortenedByALaterAnswer) {
  FakeClock clock;
  Pacer pacer(clock);
  {
    auto slot = pacer.acquire();
    slot.hold_for(30s);  // e.g. a 429's Retry-After
    slot.note(answer(rate_headers(500, 500, 300)));
  }
  EXPECT_EQ(pacer.current_wait(), 30000ms);
  pacer.hold(45s);
  EXPECT_EQ(pacer.current_wait(), 45000ms);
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
