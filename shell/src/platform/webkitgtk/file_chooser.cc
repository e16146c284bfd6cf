/*
 * Answers a web view's request for files with the paths a native GTK open dialog or the watcher
 * gives. Each request first becomes a FileChoice, built from its MIME types, its multiple flag and
 * the user's folders. The watcher sees that plan first, and the dialog runs only when it gives no
 * answer. Both routes end in a list of paths, where an empty list cancels the request.
 */
#include "platform/webkitgtk/file_chooser.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_choice.h"
#include "platform/webkitgtk/backend_watcher.h"

namespace tidora::shell::platform {

namespace {

FileChoice plan_for(WebKitFileChooserRequest* request) {
  std::vector<std::string> accepted;
  // The array ends with a null entry and is itself null when the page names no types, which leaves
  // the list empty.
  if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request)) {
    for (; *types; ++types) accepted.emplace_back(*types);
  }
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::string home = g_get_home_dir();
  std::string folder = downloads ? downloads : "";
  // Without the desktop's folder names, the usual ~/Downloads when it is there.
  if (folder.empty() && g_file_test((home + "/Downloads").c_str(), G_FILE_TEST_IS_DIR)) folder = home + "/Downloads";
  return plan_file_choice(accepted, webkit_file_chooser_request_get_select_multiple(request), folder, home);
}

std::vector<std::string> ask_person(WebKitWebView* view, const FileChoice& choice) {
  // A view outside any window is its own toplevel, so the type is checked before the cast.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(choice.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  GtkFileChooser* files = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(files, choice.multiple);
  if (!choice.folder.empty()) gtk_file_chooser_set_current_folder(files, choice.folder.c_str());
  if (!choice.filter_name.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, choice.filter_name.c_str());
    for (const auto& pattern : choice.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(files, filter);  // takes the filter
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(files, all);
  }
  std::vector<std::string> chosen;
  // Runs a nested main loop until the person answers, so other handlers can run meanwhile; any
  // other response leaves the list empty.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(files);
    for (GSList* at = names; at; at = at->next) {
      chosen.emplace_back(static_cast<char*>(at->data));
      g_free(at->data);
    }
    g_slist_free(names);
  }
  g_object_unref(dialog);
  return chosen;
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data) {
  auto* watcher = static_cast<BackendWatcher*>(data);
  const FileChoice choice = plan_for(request);
  // No value means unanswered and opens the dialog; an empty list is an answer and cancels.
  std::optional<std::vector<std::string>> chosen = watcher ? watcher->file_choice(choice) : std::nullopt;
  if (!chosen) chosen = ask_person(view, choice);
  if (chosen->empty()) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }
  // These pointers borrow from the strings in chosen, which must stay unchanged until the call
  // below; the null ends the array.
  std::vector<const gchar*> names;
  for (const auto& name : *chosen) names.push_back(name.c_str());
  names.push_back(nullptr);
  webkit_file_chooser_request_select_files(request, names.data());
  return TRUE;
}

}  // namespace

void choose_files_for(WebKitWebView* view, BackendWatcher* watcher) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(&on_run_file_chooser), watcher);
}

}  // namespace tidora::shell::platform
