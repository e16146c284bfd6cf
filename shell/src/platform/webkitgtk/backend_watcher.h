// The backend's one seam for the test build: a watcher told of the moments a GUI test waits for,
// which may also answer the save dialog of a download and the file chooser in the person's place. The release shell
// links no_watcher.cc (there is none); the test build links test_hook.cc. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_choice.h"

namespace tidora::shell::platform {

class GtkHost;

class BackendWatcher {
 public:
  virtual ~BackendWatcher() = default;
  // The app window exists; the setup hook has not run yet.
  virtual void started(GtkHost& host) = 0;
  virtual void window_built(const std::string& label, GtkWindow* window, WebKitWebView* view) = 0;
  // The setup hook succeeded.
  virtual void setup_done() = 0;
  // Whether web pages' console messages go to standard output.
  virtual bool console_to_stdout() = 0;
  // The answer to the save dialog for a download named SUGGESTED, in the person's place: a path,
  // or "" for a cancelled dialog. Nothing: show the dialog.
  virtual std::optional<std::string> download_destination(const std::string& suggested) = 0;
  // A download ended: saved at DESTINATION, or failed (cancelled included) with MESSAGE.
  virtual void download_ended(const std::string& destination, const std::string& message) = 0;
  // The app page asks for files, as planned in CHOICE: the files chosen in the person's place
  // (none: cancelled), or nothing to show the dialog.
  virtual std::optional<std::vector<std::string>> file_choice(const FileChoice& choice) = 0;
  // A second start of the app asked this one to show itself; the app window was raised.
  virtual void raised() = 0;
  // The app's page showed a desktop notification.
  virtual void notification_shown(const std::string& title, const std::string& body) = 0;
  // The question before closing is on screen in DIALOG; the watcher may answer it with
  // gtk_dialog_response in the person's place.
  virtual void close_question_shown(GtkDialog* dialog, const std::string& question) = 0;
  // The page's step before a confirmed close ended: its value, or "failed: " and the reason.
  virtual void close_page_step_ended(const std::string& outcome) = 0;
};

// The watcher of this build, or null.
BackendWatcher* backend_watcher();

}  // namespace tidora::shell::platform
