/*
 * Builds a ZIP archive from pairs of name and bytes, and reads one back into a map. minizip works
 * on named files here, so both directions pass through a temporary file that is deleted before the
 * result is returned.
 */
#include "tests/zip_bytes.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tidora::service::testing {
namespace {

std::string temp_path() {
  char path[] = "/tmp/tidora-zip-XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  return path;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& entries, bool encrypted) {
  const std::string path = temp_path();
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  for (const auto& [name, text] : entries) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_SPEED,
                          text.size() > 0xffffffffu);
    for (std::size_t at = 0; at < text.size(); at += 1u << 30) {
      // minizip takes an unsigned length, so the text goes in pieces of at most 1 GiB: 2.5 GiB
      // becomes 1, 1 and 0.5. Empty text writes nothing but still leaves an entry.
      const std::size_t n = std::min<std::size_t>(1u << 30, text.size() - at);
      zipWriteInFileInZip(z, text.data() + at, static_cast<unsigned>(n));
    }
    zipCloseFileInZip(z);
  }
  zipClose(z, nullptr);
  std::string bytes = read_all(path);
  std::remove(path.c_str());
  if (encrypted) {
    // Sets bit 0 of the flags, which lie 6 bytes into a local header and 8 into a central one; the
    // data itself stays plain. The bound keeps at + 8 inside the string.
    for (std::size_t at = 0; at + 10 < bytes.size(); ++at) {
      if (bytes.compare(at, 4, "PK\x03\x04") == 0) bytes[at + 6] |= 1;
      if (bytes.compare(at, 4, "PK\x01\x02") == 0) bytes[at + 8] |= 1;
    }
  }
  return bytes;
}

std::map<std::string, std::string> unzip_bytes(const std::string& bytes) {
  const std::string path = temp_path();
  std::ofstream(path, std::ios::binary) << bytes;
  std::map<std::string, std::string> out;
  unzFile z = unzOpen64(path.c_str());
  // An archive that cannot be opened skips the loop and gives an empty map.
  for (int at = z ? unzGoToFirstFile(z) : UNZ_END_OF_LIST_OF_FILE; at == UNZ_OK; at = unzGoToNextFile(z)) {
    char name[1024];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    if (unzOpenCurrentFile(z) != UNZ_OK) break;
    std::string text;
    char block[65536];
    for (int n; (n = unzReadCurrentFile(z, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(n));
    unzCloseCurrentFile(z);
    // A repeated name keeps its last entry.
    out[name] = std::move(text);
  }
  if (z) unzClose(z);
  std::remove(path.c_str());
  return out;
}

}  // namespace tidora::service::testing
