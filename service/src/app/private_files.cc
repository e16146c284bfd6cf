#include "app/private_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tidora::service {

void keep_new_files_private() { umask(077); }

void make_folder_private(const std::string& folder) {
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if ((st.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0) {
    std::fprintf(stderr, "tidora-api: could not make %s private (0700): %s\n", folder.c_str(), std::strerror(errno));
  }
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    std::string path = folder + "/" + entry->d_name;
    // lstat: a link is never followed, so nothing outside the folder is changed.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    // Group and others lose every right; the owner's own bits stay (Tidora's files are 0600, and
    // a program someone keeps here stays runnable).
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), st.st_mode & 0700) != 0) {
      std::fprintf(stderr, "tidora-api: could not make %s private: %s\n", path.c_str(), std::strerror(errno));
    }
  }
  closedir(dir);
}

}  // namespace tidora::service
