/*
 * Checks the background start against real files in a temporary folder, with systemd left alone.
 * The fixture builds a folder of its own for each test, holding a small program file, and hands
 * its paths to apply_background_start. The tests then read back the files whose paths the answer
 * gives, so the answer and the disk are checked together.
 */
#include "app/background_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tidora::service {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class BackgroundStartTest : public ::testing::Test {
 protected:
  // The process id in the folder's name keeps test processes that run at the same time apart.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tidora-background-" + std::to_string(::getpid()));
    fs::create_directories(folder_ / "bin");
    // The script is not run here: it has to be there because apply_background_start refuses a
    // program it cannot find.
    std::ofstream(folder_ / "bin" / "tidora") << "#!/bin/sh\n";
    places_ = {.config_folder = (folder_ / "config").string(),
               .program = (folder_ / "bin" / "tidora").string(),
               .systemctl = "none"};
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  BackgroundPlaces places_;
};

TEST(CalendarLine, TakesOnlyAnInstantInUtc) {
  EXPECT_EQ(calendar_line("2024-03-04T08:00:00.000Z"), "OnCalendar=2024-03-04 08:00:00 UTC");
  EXPECT_EQ(calendar_line("2024-03-04T08:00:00Z"), "OnCalendar=2024-03-04 08:00:00 UTC");
  EXPECT_EQ(calendar_line("2024-03-04T08:00:00+01:00"), "");
  // The line break matters: copied into the timer file, the text after it would stand as a line of
  // its own.
  EXPECT_EQ(calendar_line("2024-03-04 08:00\nExecStart=/bin/evil"), "");
}

TEST_F(BackgroundStartTest, WritesTheLoginEntryAndTheTimerAtTheDueTimesThenRemovesThem) {
  auto off = apply_background_start(places_, nlohmann::json::object());
  ASSERT_TRUE(off.is_ok()) << off.status().message();
  EXPECT_FALSE((*off)["enabled"].get<bool>());

  // The middle entry is no instant. It is dropped without failing the call, so two of the three
  // times come back.
  const nlohmann::json on = {{"enabled", true},
                             {"dueTimes", {"2024-03-04T08:00:00.000Z", "not a time", "2024-03-11T08:00:00.000Z"}}};
  auto written = apply_background_start(places_, on);
  ASSERT_TRUE(written.is_ok()) << written.status().message();
  EXPECT_TRUE((*written)["enabled"].get<bool>());
  EXPECT_EQ((*written)["dueTimes"], (nlohmann::json{"2024-03-04T08:00:00.000Z", "2024-03-11T08:00:00.000Z"}));
  // The note comes from systemctl being "none": the files are written all the same, and enabled
  // stays true.
  EXPECT_EQ((*written)["note"],
            "The timer is written but systemd could not be told; Tidora still starts by itself at login.");

  const std::string entry = read((*written)["autostartFile"].get<std::string>());
  EXPECT_NE(entry.find("Exec=\"" + places_.program + "\" --background\n"), std::string::npos) << entry;
  const std::string timer = read((*written)["timerFile"].get<std::string>());
  // One OnCalendar line for each time kept, in the order asked for.
  EXPECT_NE(timer.find("OnCalendar=2024-03-04 08:00:00 UTC\nOnCalendar=2024-03-11 08:00:00 UTC\nPersistent=true\n"),
            std::string::npos)
      << timer;
  const std::string unit = read(folder_ / "config/systemd/user/io.tidora.desktop-background.service");
  EXPECT_NE(unit.find("ExecStart=\"" + places_.program + "\" --background\n"), std::string::npos) << unit;

  auto removed = apply_background_start(places_, {{"enabled", false}});
  ASSERT_TRUE(removed.is_ok());
  EXPECT_FALSE((*removed)["enabled"].get<bool>());
  EXPECT_FALSE(fs::exists((*written)["timerFile"].get<std::string>()));
}

TEST_F(BackgroundStartTest, RefusesWithoutTheDesktopProgramOrAConfigurationFolder) {
  places_.program = (folder_ / "bin" / "missing").string();
  auto missing = apply_background_start(places_, {{"enabled", true}});
  ASSERT_FALSE(missing.is_ok());
  EXPECT_EQ(missing.status().message(),
            "Tidora's desktop program was not found beside its service, so it cannot start by itself.");
  // The refusal comes before anything is written, so no autostart folder is left behind.
  EXPECT_FALSE(fs::exists(folder_ / "config" / "autostart"));
  places_.config_folder = "";
  EXPECT_FALSE(apply_background_start(places_, {{"enabled", true}}).is_ok());
}

}  // namespace
}  // namespace tidora::service
