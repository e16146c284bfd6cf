/*
 * Makes the desktop program start without a window, by an autostart entry at login and by a
 * systemd user timer at the times schedules are due. A request to turn it on writes three files
 * and then tells systemd; one to turn it off stops the timer and removes them. No state is kept in
 * memory: each answer is read back from the files, so the text written for the timer and the
 * pattern that reads it must agree.
 */
#include "app/background_start.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

extern char** environ;

namespace tidora::service {
namespace {

namespace fs = std::filesystem;

// The stem of all three file names and the unit name given to systemctl. Changing it would leave
// files written under the old name in place when background start is turned off.
constexpr const char* kName = "io.tidora.desktop-background";
constexpr std::size_t kMaxDueTimes = 50;

fs::path autostart_file(const BackgroundPlaces& p) {
  return fs::path(p.config_folder) / "autostart" / (std::string(kName) + ".desktop");
}
fs::path unit_folder(const BackgroundPlaces& p) { return fs::path(p.config_folder) / "systemd" / "user"; }
fs::path service_file(const BackgroundPlaces& p) { return unit_folder(p) / (std::string(kName) + ".service"); }
fs::path timer_file(const BackgroundPlaces& p) { return unit_folder(p) / (std::string(kName) + ".timer"); }

// The program quoted for an Exec line of a desktop entry or a unit.
std::string quoted(const std::string& program) {
  std::string out = "\"";
  for (char c : program) {
    if (c == '"' || c == '\\' || c == '`' || c == '$') out += '\\';
    out += c;
  }
  return out + "\"";
}

Status write_file(const fs::path& path, const std::string& text) {
  std::error_code ec;
  // The error is not looked at here: if the folder is missing, opening the file fails and the
  // check below reports it.
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::trunc);
  out << text;
  // Closed before the check, since buffered text may only fail to reach the disk at this point.
  out.close();
  if (!out) return internal_error("Tidora could not write " + path.string() + ".");
  return Status::ok();
}

// Runs `systemctl --user <args…>` quietly; false when it cannot start or fails.
bool systemctl(const BackgroundPlaces& p, std::vector<std::string> args) {
  // An empty name or "none" turns the calls off, and callers see the same false as for a failed
  // command.
  if (p.systemctl.empty() || p.systemctl == "none") return false;
  std::vector<std::string> all{p.systemctl, "--user"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These point into the strings of `all`, so `all` must not change or go away before the spawn.
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Input, output and errors all go to /dev/null, so the command neither reads from nor prints
  // into the service's own streams.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
  pid_t pid = 0;
  // Looks the program up in PATH when its name has no slash, and returns the error number itself
  // instead of setting errno.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  // Blocks until the command ends, which also keeps it from staying behind as a zombie.
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> due_times_of(const nlohmann::json& request) {
  std::vector<std::string> out;
  const auto it = request.find("dueTimes");
  if (it == request.end() || !it->is_array()) return out;
  for (const auto& time : *it) {
    // Entries that are not strings or not in the accepted form are skipped without an error and do
    // not count towards the limit: of 60 entries with 5 bad ones, the first 50 good ones are kept.
    if (time.is_string() && !calendar_line(time.get<std::string>()).empty()) out.push_back(time.get<std::string>());
    if (out.size() == kMaxDueTimes) break;
  }
  return out;
}

std::string timer_text(const std::vector<std::string>& due_times) {
  std::ostringstream out;
  out << "[Unit]\nDescription=Start Tidora when a cleanup schedule is due\n\n[Timer]\n";
  for (const auto& time : due_times) out << calendar_line(time) << "\n";
  // With Persistent, systemd starts the service soon after the timer is next active if a due time
  // passed while it was not.
  out << "Persistent=true\nUnit=" << kName << ".service\n\n[Install]\nWantedBy=timers.target\n";
  return out.str();
}

// The due times the timer file holds, back as ISO texts.
std::vector<std::string> timer_due_times(const BackgroundPlaces& p) {
  std::vector<std::string> out;
  std::ifstream in(timer_file(p));
  // Mirrors what calendar_line writes; a change to one needs the same change in the other, or due
  // times vanish from the answer.
  static const std::regex line(R"(^OnCalendar=(\d{4}-\d{2}-\d{2}) (\d{2}:\d{2}:\d{2}) UTC$)");
  std::string text;
  std::smatch m;
  while (std::getline(in, text)) {
    // Fractions were dropped on writing, so 09:30:00.250Z comes back as 09:30:00.000Z. A missing
    // file simply gives an empty list.
    if (std::regex_match(text, m, line)) out.push_back(m[1].str() + "T" + m[2].str() + ".000Z");
  }
  return out;
}

nlohmann::json state_of(const BackgroundPlaces& p) {
  std::error_code ec;
  // The autostart file alone decides `enabled`; whether systemd has the timer active is not asked.
  return nlohmann::json{{"enabled", fs::exists(autostart_file(p), ec)},
                        {"autostartFile", autostart_file(p).string()},
                        {"timerFile", timer_file(p).string()},
                        {"dueTimes", timer_due_times(p)}};
}

}  // namespace

BackgroundPlaces background_places_here() {
  BackgroundPlaces places;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // An empty or relative value is passed over in favour of HOME. If neither is absolute the folder
  // stays empty, which apply_background_start refuses.
  if (xdg && fs::path(xdg).is_absolute()) {
    places.config_folder = xdg;
  } else if (home && fs::path(home).is_absolute()) {
    places.config_folder = (fs::path(home) / ".config").string();
  }
  std::error_code ec;
  // The link names the running binary, so the desktop program is looked for in the same folder
  // whatever the working directory. On failure `program` stays empty.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) places.program = (self.parent_path() / "tidora").string();
  const char* systemctl = std::getenv("TIDORA_SYSTEMCTL");
  places.systemctl = systemctl ? systemctl : "systemctl";
  return places;
}

std::string calendar_line(const std::string& iso) {
  // Only UTC instants pass: 2025-03-01T09:30:00.250Z gives "OnCalendar=2025-03-01 09:30:00 UTC",
  // while a time with an offset such as +01:00 gives an empty text. Digits are checked for shape,
  // not range.
  static const std::regex instant(R"(^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2}:\d{2})(\.\d{1,3})?Z$)");
  std::smatch m;
  if (!std::regex_match(iso, m, instant)) return "";
  return "OnCalendar=" + m[1].str() + " " + m[2].str() + " UTC";
}

Result<nlohmann::json> apply_background_start(const BackgroundPlaces& p, const nlohmann::json& request) {
  if (p.config_folder.empty())
    return bad_input("Tidora cannot find your configuration folder (set HOME or XDG_CONFIG_HOME).");
  const auto enabled = request.find("enabled");
  // Without a true or false in `enabled` the request is just a question, and nothing is changed.
  if (enabled == request.end() || !enabled->is_boolean()) return state_of(p);
  std::string note;
  if (!enabled->get<bool>()) {
    // Disabled while the unit files still exist, since systemctl needs them to find what to undo.
    // Its result is ignored so the files go even without systemd.
    systemctl(p, {"disable", "--now", std::string(kName) + ".timer"});
    std::error_code ec;
    for (const auto& file : {autostart_file(p), service_file(p), timer_file(p)}) fs::remove(file, ec);
    systemctl(p, {"daemon-reload"});
    return state_of(p);
  }
  std::error_code ec;
  if (p.program.empty() || !fs::exists(p.program, ec))
    return bad_input("Tidora's desktop program was not found beside its service, so it cannot start by itself.");
  const std::string exec = quoted(p.program) + " --background";
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=Tidora scheduled cleanups\n"
      "Comment=Runs the cleanup schedules that are due, with no window\nExec=" +
      exec + "\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
  const std::string unit =
      "[Unit]\nDescription=Tidora's scheduled cleanups, with no window\n\n[Service]\nType=simple\nExecStart=" + exec +
      "\n";
  // Stops at the first file that cannot be written; those before it stay on disk.
  for (const auto& [path, text] : {std::pair{autostart_file(p), entry}, std::pair{service_file(p), unit},
                                   std::pair{timer_file(p), timer_text(due_times_of(request))}}) {
    if (auto s = write_file(path, text); !s.is_ok()) return s;
  }
  // The reload comes first so that systemd knows the new files before it enables the timer; if it
  // fails, enabling is not tried. Either failure only adds a note, because the autostart entry
  // works without systemd.
  if (!systemctl(p, {"daemon-reload"}) || !systemctl(p, {"enable", "--now", std::string(kName) + ".timer"})) {
    note = "The timer is written but systemd could not be told; Tidora still starts by itself at login.";
  }
  auto out = state_of(p);
  if (!note.empty()) out["note"] = note;
  return out;
}

}  // namespace tidora::service
