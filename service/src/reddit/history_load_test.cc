/*
 * Exercises a load as its readers see it: paging without repeats, waking on new pages or on
 * failure, and lookup by id. The first and last tests run on one thread with zero waits, so their
 * answers don't depend on timing. The middle one adds from a second thread while the test waits in
 * part().
 */
#include "reddit/history_load.h"

#include <gtest/gtest.h>

#include <thread>

namespace tidora::service::reddit {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::vector<json> page(std::initializer_list<const char*> ids) {
  std::vector<json> out;
  for (const char* id : ids) out.push_back({{"id", id}});
  return out;
}

std::vector<std::string> ids_of(const json& part) {
  std::vector<std::string> out;
  for (const auto& item : part["items"]) out.push_back(item["id"]);
  return out;
}

TEST(HistoryLoadTest, PartsGiveEachItemOnceInTheOrderFoundAndSayWhenAllIsRead) {
  HistoryLoad load;
  load.add_page(page({"t1_a", "t1_b"}));
  load.add_page(page({"t1_b", "t3_c"}));  // another order lists b again
  auto first = load.part(0, 2, 0ms);
  EXPECT_EQ(ids_of(first), (std::vector<std::string>{"t1_a", "t1_b"}));
  EXPECT_EQ(first["next"], 2);
  // Four entries were added but t1_b came twice, so three are loaded; both pages still count.
  EXPECT_EQ(first["loaded"], 3);
  EXPECT_EQ(first["pages"], 2);
  EXPECT_FALSE(first["done"].get<bool>());

  load.finish();
  auto second = load.part(2, 2, 0ms);
  EXPECT_EQ(ids_of(second), std::vector<std::string>{"t3_c"});
  EXPECT_TRUE(second["done"].get<bool>()) << "finished and everything read";
  // "done" depends on the reader's position: this part ends at 2 of 3 items.
  EXPECT_FALSE(load.part(0, 2, 0ms)["done"].get<bool>()) << "a reader still behind is not done";
  EXPECT_FALSE(second.contains("error"));
}

TEST(HistoryLoadTest, AReaderWaitsForTheNextPageOrTheEndAndSeesAFailure) {
  HistoryLoad load;
  std::thread later([&] {
    std::this_thread::sleep_for(50ms);
    load.add_page(page({"t1_a"}));
    std::this_thread::sleep_for(50ms);
    load.finish("Reddit could not list your items (HTTP 500); try again shortly.");
  });
  auto began = std::chrono::steady_clock::now();
  auto first = load.part(0, 10, 5000ms);
  // The margin lies well above the 50 ms pause and below the 5000 ms wait, so a slow machine
  // passes but a missed wake-up fails.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 4000ms) << "answered when the page came, not at the time limit";
  EXPECT_EQ(ids_of(first), std::vector<std::string>{"t1_a"});
  // The single item lies before position 1, so only finish() can end this wait early.
  auto end = load.part(1, 10, 5000ms);
  // The thread uses load by reference and must end before load is destroyed.
  later.join();
  EXPECT_TRUE(end["done"].get<bool>());
  EXPECT_EQ(end["error"], "Reddit could not list your items (HTTP 500); try again shortly.");
}

TEST(HistoryLoadTest, LoadsAreFoundByIdOnlyWhileRemembered) {
  HistoryLoads loads;
  EXPECT_EQ(loads.find("load-0001", 0ms), nullptr);
  auto first = loads.open("load-0001");
  EXPECT_EQ(loads.find("load-0001", 0ms), first);
  // Opens numbers 2 to 5; with 4 kept, the fifth load pushes out the first.
  for (int i = 2; i <= static_cast<int>(HistoryLoads::kKept) + 1; ++i) loads.open("load-000" + std::to_string(i));
  EXPECT_EQ(loads.find("load-0001", 0ms), nullptr) << "the oldest is forgotten";
  // The first is under 8 characters; the other two are long enough but contain characters outside
  // the set.
  for (const char* id : {"short", "has space in it", "../../etc/passwd"})
    EXPECT_FALSE(HistoryLoads::valid_id(id)) << id;
  EXPECT_TRUE(HistoryLoads::valid_id("3f2c9a8e-1b2c-4d5e-8f90-1234567890ab"));
}

}  // namespace
}  // namespace tidora::service::reddit
