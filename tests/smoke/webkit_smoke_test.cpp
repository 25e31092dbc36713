// A real WebKitGTK window under the session's X server runs a page script
// and hands its value back.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

struct Outcome {
  GMainLoop* loop = nullptr;
  std::string value;
  std::string error;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* out = static_cast<Outcome*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) {
    char* text = jsc_value_to_string(value);
    out->value = text;
    g_free(text);
    g_object_unref(value);
  } else {
    out->error = error ? error->message : "no value";
    g_clear_error(&error);
  }
  g_main_loop_quit(out->loop);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_evaluate_javascript(view, "document.title + ':' + (6 * 7)", -1, nullptr, nullptr,
                                      nullptr, on_evaluated, data);
}

TEST(WebKitSmoke, PageScriptValueComesBack) {
  ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "run inside tools/test-session";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "cannot open the X display";

  Outcome out;
  out.loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &out);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<title>smoke</title><p>hi</p>", "about:blank");
  gtk_widget_show_all(window);

  guint timeout = g_timeout_add_seconds(30, [](gpointer data) -> gboolean {
    auto* o = static_cast<Outcome*>(data);
    o->error = "timed out";
    g_main_loop_quit(o->loop);
    return G_SOURCE_REMOVE;
  }, &out);
  g_main_loop_run(out.loop);
  if (out.error != "timed out") g_source_remove(timeout);

  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.value, "smoke:42");
  gtk_widget_destroy(window);
  g_main_loop_unref(out.loop);
}

}  // namespace
