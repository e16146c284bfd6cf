#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tidora::sandbox {
namespace {

Status reason(const std::string& what, const std::string& path) {
  return internal_error(what + " " + path + ": " + std::strerror(errno));
}

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// write() may take fewer bytes than it was given, so the loop moves on by what was taken. Empty
// contents succeed without a call.
bool write_all(int fd, const std::string& contents) {
  const char* at = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Result<std::optional<std::string>> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return reason("cannot open", path);
  }
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Status failed = reason("cannot read", path);
      ::close(fd);
      return failed;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(text));
}

Status write_file_atomically(const std::string& path, const std::string& contents) {
  // A name of our own per write, so two sandboxes sharing a file by mistake never write into
  // each other's temporary file.
  static std::atomic<unsigned> counter{0};
  const std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return reason("cannot create", temp);
  // The file holds tokens: 0600 whatever the umask or an old file's mode was.
  Status written = Status::ok();
  if (!(::fchmod(fd, 0600) == 0 && write_all(fd, contents) && ::fsync(fd) == 0)) written = reason("cannot write", temp);
  if (::close(fd) != 0 && written.is_ok()) written = reason("cannot write", temp);
  if (written.is_ok() && ::rename(temp.c_str(), path.c_str()) != 0) written = reason("cannot rename onto", path);
  if (!written.is_ok()) {
    ::unlink(temp.c_str());
    return written;
  }
  // The rename is durable only once the folder's entry is on disk.
  const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Status::ok();
}

}  // namespace tidora::sandbox
