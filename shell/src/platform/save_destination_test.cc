// Where a save dialog's choice can and cannot be written, as a table.
#include "platform/save_destination.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tidora::shell::platform {
namespace {

namespace fs = std::filesystem;

// A fresh folder of its own, removed with what it holds.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tidora-save-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so pattern must be a writable string and
    // holds the real name afterwards. On failure the path stays empty.
    path_ = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  ~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing from the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(SaveDestination, RefusesAFolderThatIsMissingNotAFolderOrNotWritableAndSaysWhy) {
  TempDir dir;
  fs::create_directories(dir.path() / "copies");
  // A folder with a file's name, for the case where the parent is fine but the target itself is a
  // folder.
  fs::create_directories(dir.path() / "taken.json");
  std::ofstream(dir.path() / "note.txt") << "a file, not a folder";
  const std::string base = dir.path().string();
  struct Case {
    std::string path;
    std::string problem;  // empty: can be saved
  } cases[] = {
      {base + "/copies/tidora-saved-copies.json", ""},
      {base + "/copies/existing.json", ""},
      {base + "/missing/tidora-saved-copies.json",
       "Tidora cannot save \u201ctidora-saved-copies.json\u201d there: the folder \u201c" + base +
           "/missing\u201d does not exist. Nothing was written; choose another folder."},
      {base + "/note.txt/tidora-saved-copies.json",
       "Tidora cannot save \u201ctidora-saved-copies.json\u201d there: \u201c" + base +
           "/note.txt\u201d is not a folder. Nothing was written; choose another folder."},
      {base + "/taken.json", "Tidora cannot save \u201ctaken.json\u201d there: \u201c" + base +
                                 "/taken.json\u201d is a folder. Nothing was written; choose another folder."},
  };
  for (const auto& c : cases) {
    // No problem becomes "", which is how the table marks a path that can be saved.
    EXPECT_EQ(save_destination_problem(c.path).value_or(""), c.problem) << c.path;
  }
}

TEST(SaveDestination, RefusesAFolderThatCannotBeWritten) {
  // A read-only file system refuses everyone, the superuser too (who may write past a folder's
  // mode). It is mounted in a child's own mount namespace, so nothing of it outlives the child.
  TempDir dir;
  const fs::path locked = dir.path() / "locked";
  fs::create_directories(locked);
  int pipe_ends[2];
  // The pipe brings the child's answer back, since the child's memory is its own after the fork
  // and gtest's checks run in the parent.
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_ends[0]);
    // Stays in place when any of the three calls below fails, and makes the parent skip. It
    // differs from "", which would mean the folder was wrongly accepted and fails the test.
    std::string answer = "unmounted";
    // The order matters: first a mount namespace of its own, then every mount in it made private,
    // so that the tmpfs mounted last does not spread back to the parent's namespace.
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", locked.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0) {
      answer = save_destination_problem((locked / "tidora-saved-copies.html").string()).value_or("");
    }
    [[maybe_unused]] const auto written = ::write(pipe_ends[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string answer;
  char buffer[512];
  // Reading ends when the last write end closes. The parent has closed its own copy above, so the
  // child's exit ends the loop; otherwise it would wait forever.
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (answer == "unmounted") GTEST_SKIP() << "no permission to mount a read-only file system here";
  EXPECT_EQ(answer, "Tidora cannot save \u201ctidora-saved-copies.html\u201d there: the folder \u201c" +
                        locked.string() + "\u201d cannot be written to. Nothing was written; choose another folder.");
}

}  // namespace
}  // namespace tidora::shell::platform
