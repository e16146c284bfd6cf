/*
 * Holds back the app window's close until the person has agreed and the page has finished its
 * step. hold_app_window_close decides; ask shows the question, run_page_step starts the page's
 * script, and on_page_step_done closes the window through close_now. Two flags on the window's
 * state carry this across callbacks: close_held while a question or step is pending,
 * close_confirmed once the close may go through.
 */
#include "platform/webkitgtk/close_question.h"

#include <string>

#include "platform/webkitgtk/backend_watcher.h"

namespace tidora::shell::platform {

namespace {

// Owned by the pending script call and freed in on_page_step_done, which runs whether the step
// succeeds, fails or is cancelled.
struct PageStep {
  WindowState* state;
  GCancellable* cancellable;
  guint timeout;
};

// close_confirmed has to be set before gtk_window_close, or the new close request would be held
// and asked about again.
void close_now(WindowState* state) {
  state->close_held = false;
  state->close_confirmed = true;
  gtk_window_close(state->window);
}

void on_page_step_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* step = static_cast<PageStep*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::string outcome;
  if (value) {
    char* text = jsc_value_to_string(value);
    outcome = text ? text : "";
    g_free(text);
    g_object_unref(value);
  } else {
    outcome = std::string("failed: ") + (error ? error->message : "unknown");
    g_clear_error(&error);
  }
  // A timer still pending holds a pointer to STEP, so it must go before the delete. Zero means it
  // has already fired and removed itself.
  if (step->timeout) g_source_remove(step->timeout);
  g_object_unref(step->cancellable);
  WindowState* state = step->state;
  delete step;
  if (BackendWatcher* watcher = state->host->watcher()) watcher->close_page_step_ended(outcome);
  close_now(state);  // whatever the page answered: the person chose to quit
}

void run_page_step(WindowState* state, const ClosePrompt& prompt) {
  auto* step = new PageStep{state, g_cancellable_new(), 0};
  // With a limit of 3000, a step still running after three seconds is cancelled; its outcome then
  // begins with "failed: " and the window closes all the same.
  step->timeout = g_timeout_add(
      static_cast<guint>(prompt.page_step_limit_ms),
      +[](gpointer data) {
        auto* step = static_cast<PageStep*>(data);
        step->timeout = 0;
        g_cancellable_cancel(step->cancellable);  // the call then ends with "cancelled"
        return G_SOURCE_REMOVE;
      },
      step);
  webkit_web_view_call_async_javascript_function(state->view, prompt.page_step.c_str(), -1, nullptr, nullptr, nullptr,
                                                 step->cancellable, &on_page_step_done, step);
}

struct Question {
  WindowState* state;
  ClosePrompt prompt;
};

void ask(WindowState* state, const ClosePrompt& prompt) {
  GtkWidget* dialog = gtk_message_dialog_new(
      state->window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", prompt.question.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", prompt.detail.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), prompt.cancel.c_str(), GTK_RESPONSE_CANCEL, prompt.confirm.c_str(),
                         GTK_RESPONSE_ACCEPT, nullptr);
  // Keeping the run going is the safe answer to a stray Enter.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
        auto* question = static_cast<Question*>(data);
        WindowState* state = question->state;
        // Copied out along with the state pointer, because the question does not survive the
        // dialog's destruction and the page step still needs the prompt.
        const ClosePrompt prompt = question->prompt;
        gtk_widget_destroy(GTK_WIDGET(dialog));  // frees QUESTION
        if (response == GTK_RESPONSE_ACCEPT) {
          run_page_step(state, prompt);
        } else {
          // Any response but accept lands here, dismissing the dialog included. close_confirmed
          // stays false, so the next close asks afresh.
          state->close_held = false;
        }
      }),
      new Question{state, prompt}, +[](gpointer data, GClosure*) { delete static_cast<Question*>(data); },
      static_cast<GConnectFlags>(0));
  gtk_widget_show_all(dialog);
  if (BackendWatcher* watcher = state->host->watcher()) {
    watcher->close_question_shown(GTK_DIALOG(dialog), prompt.question);
  }
}

}  // namespace

bool hold_app_window_close(WindowState* state) {
  if (state->close_confirmed) return false;
  GtkHost* host = state->host;
  // A close asked again while the question is open or the step runs changes nothing.
  if (state->close_held) return true;
  // Without a hook or a prompt nothing is marked as held, and false lets the close go ahead at
  // once.
  if (!host->hooks().app_close_prompt) return false;
  const auto prompt = host->hooks().app_close_prompt(*host);
  if (!prompt) return false;
  // Set before the dialog or step starts, so that a repeated close finds it and cannot open a
  // second question.
  state->close_held = true;
  host->register_window(state);  // request_close already let go of the label; the window stays
  // When the system ends the app nobody is asked, but the page still gets its step and its time
  // limit.
  if (host->end_requested()) {
    run_page_step(state, *prompt);
  } else {
    ask(state, *prompt);
  }
  return true;
}

}  // namespace tidora::shell::platform
