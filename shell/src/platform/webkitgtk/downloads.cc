#include "platform/webkitgtk/downloads.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/save_destination.h"
#include "platform/webkitgtk/backend_watcher.h"

namespace tidora::shell::platform {

namespace {

void tell_person(GtkWindow* parent, const std::string& message) {
  // The text goes through "%s" because it can hold file names: a percent sign in one must not be
  // read as a format directive.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Tidora");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  // A widget outside any window is its own toplevel, hence the type check below. Null is a valid
  // result: the dialogs then open without a parent.
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Empty while no destination has been set, as after a cancelled dialog; a URI that is not a local
// file comes back unchanged.
std::string destination_path(WebKitDownload* download) {
  const char* uri = webkit_download_get_destination(download);
  if (!uri) return "";
  gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
  std::string text = path ? path : uri;
  g_free(path);
  return text;
}

bool already_told(WebKitDownload* download) { return g_object_get_data(G_OBJECT(download), "tidora-failed"); }
void mark_told(WebKitDownload* download) { g_object_set_data(G_OBJECT(download), "tidora-failed", GINT_TO_POINTER(1)); }

// Tells the page how its download ended, as the event "tidora-download-ended" on its document with
// {name, path, saved, error} (error "cancelled" for a closed dialog), so the page can name the file
// it wrote or say why there is none.
void tell_page(WebKitDownload* download, const std::string& path, const std::string& error) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return;
  const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "tidora-name"));
  const nlohmann::json detail = {
      {"name", name ? name : ""}, {"path", path}, {"saved", error.empty()}, {"error", error}};
  const std::string body =
      "document.dispatchEvent(new CustomEvent('tidora-download-ended', { detail: " + detail.dump(-1, ' ', true) +
      " }));";
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

// The person's answer: a path where the file can be written, or nothing for a cancelled dialog. A
// folder that cannot take the file is refused with the reason, and the dialog opens again there.
std::optional<std::string> ask_person(WebKitDownload* download, const char* suggested) {
  GtkWindow* parent = window_of(download);
  std::string name = suggested ? suggested : "";
  std::string folder;
  // Each round builds a new chooser; only the name and folder carry over. If /media/usb/a.pdf is
  // refused, the next dialog opens in /media/usb with a.pdf filled in.
  for (;;) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    if (!folder.empty()) gtk_file_chooser_set_current_folder(files, folder.c_str());
    if (!name.empty()) gtk_file_chooser_set_current_name(files, name.c_str());
    std::optional<std::string> path;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
      if (char* chosen = gtk_file_chooser_get_filename(files)) {
        path = chosen;
        g_free(chosen);
      }
    }
    g_object_unref(chooser);
    if (!path) return std::nullopt;
    const auto problem = save_destination_problem(*path);
    if (!problem) return path;
    tell_person(parent, *problem);
    const std::filesystem::path chosen(*path);
    name = chosen.filename().string();
    folder = chosen.parent_path().string();
  }
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  g_object_set_data_full(G_OBJECT(download), "tidora-name", g_strdup(suggested ? suggested : ""), g_free);
  auto* watcher = static_cast<BackendWatcher*>(data);
  std::optional<std::string> path;
  if (const auto answered = watcher ? watcher->download_destination(suggested ? suggested : "") : std::nullopt) {
    if (!answered->empty()) path = *answered;
    // The test build's answer meets the same check as the person's choice.
    if (const auto problem = path ? save_destination_problem(*path) : std::nullopt) {
      mark_told(download);
      tell_page(download, *path, *problem);
      watcher->download_ended(*path, *problem);
      path.reset();
    }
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

void on_finished(WebKitDownload* download, gpointer data) {
  if (already_told(download)) return;  // "finished" follows "failed" too
  tell_page(download, destination_path(download), "");
  if (data) static_cast<BackendWatcher*>(data)->download_ended(destination_path(download), "");
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) {
  if (already_told(download)) return;
  mark_told(download);
  const bool cancelled =
      !error || g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  // WebKit's own words for a refused destination ("Load request cancelled") say nothing.
  const bool refused = error && (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION) ||
                                 g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED));
  const std::string why = cancelled ? "cancelled" : refused ? "the folder cannot be written to" : error->message;
  tell_page(download, cancelled ? "" : destination_path(download), why);
  if (data) {
    // The test build hears how each download ended, in WebKit's own words.
    static_cast<BackendWatcher*>(data)->download_ended(destination_path(download), error ? error->message : "failed");
  } else if (!cancelled) {
    // A write that fails after the choice (a full disk): the person hears it; the copies stay in Tidora.
    tell_person(window_of(download), "Tidora could not save " + destination_path(download) + ": " + why +
                                         ". Nothing was lost: your saved copies are still in "
                                         "Tidora; export them again to another folder.");
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), data);
  g_signal_connect(download, "finished", G_CALLBACK(&on_finished), data);
  g_signal_connect(download, "failed", G_CALLBACK(&on_failed), data);
}

}  // namespace

// WATCHER travels as the handlers' data pointer, so it must outlive the context's downloads; null
// selects the message box for failures.
void ask_where_downloads_go(WebKitWebContext* context, BackendWatcher* watcher) {
  g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), watcher);
}

}  // namespace tidora::shell::platform
