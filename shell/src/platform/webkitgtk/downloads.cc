#include "platform/webkitgtk/downloads.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "platform/webkitgtk/backend_watcher.h"

namespace tidora::shell::platform {

namespace {

// The person's answer: a path, or nothing for a cancelled dialog.
std::optional<std::string> ask_person(WebKitDownload* download, const char* suggested) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  GtkWindow* parent = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  if (suggested && *suggested) gtk_file_chooser_set_current_name(files, suggested);
  std::optional<std::string> path;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    if (char* chosen = gtk_file_chooser_get_filename(files)) {
      path = chosen;
      g_free(chosen);
    }
  }
  g_object_unref(chooser);
  return path;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* watcher = static_cast<BackendWatcher*>(data);
  std::optional<std::string> path;
  if (const auto answered = watcher ? watcher->download_destination(suggested ? suggested : "") : std::nullopt) {
    if (!answered->empty()) path = *answered;
  } else {
    path = ask_person(download, suggested);
  }
  if (!path) {
    webkit_download_cancel(download);
    return TRUE;
  }
  gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The dialog has asked about replacing an existing file already.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

std::string destination_path(WebKitDownload* download) {
  const char* uri = webkit_download_get_destination(download);
  if (!uri) return "";
  gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
  std::string text = path ? path : uri;
  g_free(path);
  return text;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), data);
  if (!data) return;
  // The test build hears how each download ended.
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* download, gpointer data) {
                     auto* watcher = static_cast<BackendWatcher*>(data);
                     if (g_object_get_data(G_OBJECT(download), "tidora-failed")) return;
                     watcher->download_ended(destination_path(download), "");
                   }),
                   data);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* download, GError* error, gpointer data) {
                     g_object_set_data(G_OBJECT(download), "tidora-failed", GINT_TO_POINTER(1));
                     static_cast<BackendWatcher*>(data)->download_ended(destination_path(download),
                                                                        error ? error->message : "failed");
                   }),
                   data);
}

}  // namespace

void ask_where_downloads_go(WebKitWebContext* context, BackendWatcher* watcher) {
  g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), watcher);
}

}  // namespace tidora::shell::platform
