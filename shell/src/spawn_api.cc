/*
 * Finds the bundled runtime and the API service's script, then starts them as a child process with
 * its own environment, logs and working folder. plan_launch tries the candidate paths in order and
 * returns a LaunchPlan without creating anything; launch_api takes that plan, makes the process
 * folder and spawns the child. Failures come back as error results with a message, except that a
 * log that cannot be opened falls back to the null device.
 */
#include "spawn_api.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <system_error>

extern char** environ;

namespace tidora::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRuntimeName = "tidora-node";
constexpr const char* kServiceFolderName = "tidora-api";

// A link whose target is gone counts as missing. The error code form keeps a failed lookup from
// throwing.
bool exists_following_links(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

// Opens a log for writing, created or cut to zero (or appended to with KEEP) and readable by the
// person only (it names their accounts); the null device when that fails.
int open_log(const fs::path& path, bool keep) {
  // O_NOFOLLOW makes the open fail when the log's path is itself a symbolic link, and output then
  // goes to the null device.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | (keep ? O_APPEND : O_TRUNC) | O_CLOEXEC | O_NOFOLLOW, 0600);
  // The mode given to open applies only to a file it creates, so a log left from an earlier run
  // gets its permissions set here.
  if (fd >= 0) fchmod(fd, 0600);
  if (fd < 0) fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

}  // namespace

// The order is the preference, since first_existing takes the first hit: beside the executable the
// plain name wins, in the resource folder the name with the triple does. Folders that are not set
// add no candidates.
std::vector<fs::path> runtime_candidates(const SidecarFolders& folders, const std::string& target_triple) {
  const std::string with_triple = std::string(kRuntimeName) + "-" + target_triple;
  std::vector<fs::path> candidates;
  if (folders.executable) {
    candidates.push_back(*folders.executable / kRuntimeName);
    candidates.push_back(*folders.executable / with_triple);
  }
  if (folders.resource) {
    candidates.push_back(*folders.resource / with_triple);
    candidates.push_back(*folders.resource / kRuntimeName);
    candidates.push_back(*folders.resource / "binaries" / with_triple);
    candidates.push_back(*folders.resource / "binaries" / kRuntimeName);
  }
  if (folders.project) candidates.push_back(*folders.project / "binaries" / with_triple);
  return candidates;
}

std::vector<fs::path> service_folder_candidates(const SidecarFolders& folders) {
  std::vector<fs::path> candidates;
  if (folders.resource) {
    candidates.push_back(*folders.resource / "resources" / kServiceFolderName);
    candidates.push_back(*folders.resource / kServiceFolderName);
  }
  if (folders.project) candidates.push_back(*folders.project / "resources" / kServiceFolderName);
  return candidates;
}

std::optional<fs::path> first_existing(const std::vector<fs::path>& paths) {
  for (const auto& path : paths) {
    if (exists_following_links(path)) return path;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> api_environment_values(const ApiEnvironment& env) {
  return {{"TIDORA_API_PORT", std::to_string(env.port)},
          {"TIDORA_WEB_ORIGIN", env.web_origin},
          {"TIDORA_CORS_ORIGIN", env.cors_origin}};
}

// Each inherited entry named in the overrides is dropped, duplicates included, and the overrides
// follow at the end. PATH=/bin and TIDORA_API_PORT=1 with an override of 8787 give PATH=/bin and
// TIDORA_API_PORT=8787.
std::vector<std::string> merged_environment(const std::vector<std::string>& base,
                                            const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> merged;
  for (const auto& entry : base) {
    // An entry without "=" is taken whole as its name, because substr stops at the end of the
    // text.
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : overrides) replaced = replaced || name == key;
    if (!replaced) merged.push_back(entry);
  }
  for (const auto& [key, value] : overrides) merged.push_back(key + "=" + value);
  return merged;
}

Result<LaunchPlan> plan_launch(const SidecarFolders& folders, const std::string& target_triple,
                               const std::optional<fs::path>& app_data_folder, const fs::path& temp_folder) {
  const auto runtime = first_existing(runtime_candidates(folders, target_triple));
  if (!runtime) return Status::error(ErrorKind::kNotFound, "Could not find bundled Tidora Node sidecar.");
  const auto service = first_existing(service_folder_candidates(folders));
  if (!service) return Status::error(ErrorKind::kNotFound, "Could not find bundled Tidora API resources.");
  LaunchPlan plan{.runtime = *runtime,
                  .entry_script = *service / "server" / "index.mjs",
                  .process_directory = app_data_folder ? *app_data_folder : temp_folder / "tidora"};
  // The search above proved only that the service folder exists, so the script inside it is
  // checked separately.
  if (!exists_following_links(plan.entry_script)) {
    return Status::error(ErrorKind::kNotFound,
                         "Could not find Tidora API entrypoint at " + plan.entry_script.string() + ".");
  }
  return plan;
}

Result<pid_t> launch_api(const LaunchPlan& plan, const ApiEnvironment& env, bool keep_logs) {
  std::error_code ec;
  fs::create_directories(plan.process_directory, ec);
  if (ec) return internal_error("Could not create Tidora process directory: " + ec.message());
  // The person's history and logs live here: no one else may look in.
  fs::permissions(plan.process_directory, fs::perms::owner_all, fs::perm_options::replace, ec);

  const int out = open_log(plan.process_directory / "tidora-api.stdout.log", keep_logs);
  const int err = open_log(plan.process_directory / "tidora-api.stderr.log", keep_logs);

  std::vector<std::string> base;
  for (char** entry = environ; *entry; ++entry) base.emplace_back(*entry);
  const auto environment = merged_environment(base, api_environment_values(env));
  std::vector<char*> envp;
  // The pointers lead into the strings of environment, which must stay unchanged until the spawn
  // has returned. The same holds for runtime and entry in argv.
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string runtime = plan.runtime.string();
  const std::string entry = plan.entry_script.string();
  char* argv[] = {const_cast<char*>(runtime.c_str()), const_cast<char*>(entry.c_str()), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The child carries out these actions in the order they were added. The logs must be copied onto
  // descriptors 1 and 2 before the rest are closed, and the copies lose the close-on-exec flag, so
  // they survive into the runtime.
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  // The shell's own descriptors (display connection, web processes' sockets) stay with the shell.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // Changes the folder in the child only; the shell keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, plan.process_directory.c_str());

  // The child starts with default signal dispositions and nothing blocked, whatever the toolkit did.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags the two signal sets above would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, runtime.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copies by now, so the shell closes its descriptors whether or not the
  // spawn worked.
  if (out >= 0) close(out);
  if (err >= 0) close(err);
  // posix_spawn returns the error number itself, so the message is made from that value and not
  // from errno.
  if (spawned != 0) {
    return internal_error("Failed to start Tidora API sidecar: " +
                          std::error_code(spawned, std::generic_category()).message());
  }
  // The child is not waited for here, so collecting its exit status falls to the caller.
  return pid;
}

}  // namespace tidora::shell
