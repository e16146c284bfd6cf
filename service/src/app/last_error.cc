/*
 * Leaves a small JSON record of a fatal error, by three routes. A failed start writes it directly,
 * an uncaught exception writes it from the terminate handler, and a crash signal writes a text
 * prepared beforehand. The last two share crash_record, which record_crashes_in must set first,
 * and the written flag, which lets only the first of them write.
 */
#include "app/last_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/clock.h"

namespace tidora::service {
namespace {

bool holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string record_text(const std::string& folder, const std::string& message) {
  return nlohmann::json{{"error", message},
                        {"wayOut", way_out_for(message, folder)},
                        {"at", iso_utc(std::chrono::system_clock::now())}}
             .dump() +
         "\n";
}

// Made at start, so that a crash only has to write bytes already there.
struct CrashRecord {
  std::string path;
  // Indexed by signal number, as is previous_action, so a signal recorded here must be below 32.
  std::string signal_text[32];
  struct sigaction previous_action[32];
  std::terminate_handler previous = nullptr;
};
CrashRecord* crash_record = nullptr;
// A sig_atomic_t because a signal handler reads and sets it.
volatile std::sig_atomic_t written = 0;

// O_TRUNC drops an earlier record. The loop is needed because write may take only part of the
// text; on an error the rest is given up without a word.
void write_whole(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void on_crash_signal(int sig, siginfo_t* info, void*) {
  if (crash_record != nullptr && !written && sig > 0 && sig < 32) {
    written = 1;
    // Only async-signal-safe calls here: the text was made at start.
    const std::string& text = crash_record->signal_text[sig];
    int fd = ::open(crash_record->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ssize_t ignored = ::write(fd, text.data(), text.size());
      (void)ignored;
      ::close(fd);
    }
  }
  // Back to what handled the signal before (the default, or a sanitizer's report). A fault meets
  // it when the faulting instruction runs again on return; a signal sent by kill is sent again.
  if (sig > 0 && sig < 32 && crash_record != nullptr) {
    sigaction(sig, &crash_record->previous_action[sig], nullptr);
  } else {
    std::signal(sig, SIG_DFL);
  }
  // A code of zero or less marks a signal sent by a process, as abort does. No faulting
  // instruction would run again, so the signal is raised once more to reach the handler just
  // restored.
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

void on_terminate() {
  std::string what = "an unexpected error";
  if (auto current = std::current_exception()) {
    try {
      // Rethrowing is the way to reach the exception's text. Something thrown that is not a
      // std::exception keeps the general wording.
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
  }
  if (crash_record != nullptr && !written) {
    // Set before abort below raises SIGABRT: on_crash_signal then leaves the file alone, and the
    // exception's own message is not replaced by "an abort (signal 6)".
    written = 1;
    // The folder is the path up to its last slash: "/data/tidora-api.last-error.json" gives
    // "/data".
    const std::string folder = crash_record->path.substr(0, crash_record->path.rfind('/'));
    write_whole(crash_record->path,
                record_text(folder, "Tidora's local service stopped on an error it did not expect: " + what));
  }
  std::fprintf(stderr, "tidora-api: stopped on an error it did not expect: %s\n", what.c_str());
  std::abort();
}

}  // namespace

std::string way_out_for(const std::string& message, const std::string& folder) {
  if (holds(message, "disk is full") || holds(message, "No space left")) {
    return "Free some space on the disk that holds " + folder + ", then start Tidora again.";
  }
  if (holds(message, "settings.json")) {
    return "Mend settings.json in " + folder + " or move it to another folder, then start Tidora again.";
  }
  if (holds(message, "Unable to listen")) {
    return "Another program is using Tidora's port. Quit it (or another copy of Tidora), then start Tidora again.";
  }
  if (holds(message, "server/index.mjs") || holds(message, "manifest") || holds(message, "cannot read /")) {
    return "Tidora's own files are missing or damaged: install Tidora again.";
  }
  return "If this happens at every start, quit Tidora and move tidora-history.sqlite3 (with the files beside it "
         "whose names add -wal or -shm) and the imports folder out of " +
         folder +
         ", then start Tidora again. Tidora then begins a new history; the moved file keeps your saved copies.";
}

void record_fatal_error(const std::string& folder, const std::string& message) {
  write_whole(folder + "/" + kLastErrorFile, record_text(folder, message));
}

void record_crashes_in(const std::string& folder) {
  // Static, because the handlers use it through crash_record long after this function has
  // returned.
  static CrashRecord record;
  record.path = folder + "/" + kLastErrorFile;
  const std::pair<int, const char*> crashes[] = {{SIGSEGV, "a memory fault (signal 11)"},
                                                 {SIGBUS, "a bus error (signal 7)"},
                                                 {SIGFPE, "an arithmetic fault (signal 8)"},
                                                 {SIGILL, "an illegal instruction (signal 4)"},
                                                 {SIGABRT, "an abort (signal 6)"}};
  for (const auto& [sig, what] : crashes) {
    // Building JSON allocates memory, which a signal handler must not do, so each text is finished
    // here, its time included.
    record.signal_text[sig] = record_text(folder, std::string("Tidora's local service crashed with ") + what + ".");
    struct sigaction action {};
    action.sa_sigaction = on_crash_signal;
    sigemptyset(&action.sa_mask);
    // SA_SIGINFO passes the si_code that the handler checks. SA_NODEFER leaves the signal
    // unblocked while the handler runs, so raising it again there takes effect at once.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(sig, &action, &record.previous_action[sig]);
  }
  // Set once all the texts are ready; a crash before this point finds a null pointer and gets the
  // default action.
  crash_record = &record;
  record.previous = std::set_terminate(on_terminate);
}

// The result is not looked at, so having no file to remove is fine.
void clear_fatal_error(const std::string& folder) { std::remove((folder + "/" + kLastErrorFile).c_str()); }

}  // namespace tidora::service
