// command_output against real programs: the output as written, nothing on any failure, standard
// error dropped, invalid UTF-8 replaced.
#include "command_output.h"

#include <gtest/gtest.h>

namespace tidora::shell {
namespace {

TEST(CommandOutput, GivesStandardOutputUntrimmedAndDropsStandardError) {
  EXPECT_EQ(command_output("/bin/echo", {"hello", "world"}), "hello world\n");
  EXPECT_EQ(command_output("/bin/sh", {"-c", "printf ' out '; echo err >&2"}), " out ");
  EXPECT_EQ(command_output("/bin/sh", {"-c", "read line || echo stdin-is-empty"}), "stdin-is-empty\n");
}

TEST(CommandOutput, GivesNothingWhenTheProgramFailsOrCannotStart) {
  EXPECT_FALSE(command_output("/bin/sh", {"-c", "echo partial; exit 3"}).has_value());
  EXPECT_FALSE(command_output("/bin/sh", {"-c", "echo partial; kill -9 $$"}).has_value());
  EXPECT_FALSE(command_output("/nonexistent/program", {}).has_value());
  EXPECT_FALSE(command_output("/tmp", {}).has_value());
}

TEST(CommandOutput, ReplacesInvalidUtf8) {
  EXPECT_EQ(command_output("/bin/sh", {"-c", "printf 'a\\377b'"}),
            "a\xEF\xBF\xBD"
            "b");
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                // été
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // four-byte sequence
      {"\xC3", "\xEF\xBF\xBD"},                                  // truncated at the end
      {"\xE2\x82x", "\xEF\xBF\xBDx"},                            // one replacement for a broken prefix
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: each byte replaced
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out);
}

TEST(CommandOutput, RunProgramGivesTheExitCode) {
  EXPECT_EQ(run_program("/bin/sh", {"-c", "exit 0"}), 0);
  EXPECT_EQ(run_program("/bin/sh", {"-c", "exit 7"}), 7);
  EXPECT_FALSE(run_program("/bin/sh", {"-c", "kill -9 $$"}).has_value());
  EXPECT_FALSE(run_program("/nonexistent/program", {}).has_value());
}

}  // namespace
}  // namespace tidora::shell
