// The floor of the benchmarks: the least a WebKitGTK 4.1 program does to show
// a page. One GTK window, one web view, web data in folders of its own, and a
// custom "floor:" scheme that answers every request at once with "null". It
// loads the address it is given; the bench points it, like the program,
// through https_proxy at the fake web application, whose certificate it
// trusts for the hosts named (BENCH_TLS_CERT, BENCH_TLS_HOSTS comma-separated).
//   floor_window URL
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr char kAnswer[] = "null";

void on_floor_request(WebKitURISchemeRequest* request, gpointer) noexcept {
  GInputStream* stream = g_memory_input_stream_new_from_data(kAnswer, sizeof kAnswer - 1, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof kAnswer - 1);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

std::string folder(const char* variable, const char* name) {
  const char* base = std::getenv(variable);
  return std::string(base ? base : g_get_tmp_dir()) + "/" + name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  gtk_init(&argc, &argv);

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", folder("XDG_DATA_HOME", "floor-window").c_str(), "base-cache-directory",
      folder("XDG_CACHE_HOME", "floor-window").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_register_uri_scheme(context, "floor", on_floor_request, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        "floor");
  const char* cert_path = std::getenv("BENCH_TLS_CERT");
  const char* hosts = std::getenv("BENCH_TLS_HOSTS");
  if (cert_path && hosts) {
    GTlsCertificate* cert = g_tls_certificate_new_from_file(cert_path, nullptr);
    std::stringstream list(hosts);
    for (std::string host; cert && std::getline(list, host, ',');) {
      webkit_web_context_allow_tls_certificate_for_host(context, cert, host.c_str());
    }
    if (cert) g_object_unref(cert);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_maximize(GTK_WINDOW(window));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
