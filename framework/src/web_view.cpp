// The framework's one file that includes WebKit: the web context with its
// schemes and data folders, web views with their document-start scripts and
// signals, and the adapter from WebKit's scheme requests to SchemeRequest.
#include "web_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <weburl/url.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app_core.h"
#include "glib_ptr.h"
#include "main_thread.h"
#include "own_content.h"
#include "scheme_request.h"
#include "test_support_registry.h"
#include "transport.h"

namespace fw::detail {
namespace {

// --- scheme requests -------------------------------------------------------

class WebKitSchemeRequest final : public SchemeRequest {
 public:
  // A reply may come long after WebKit's callback has returned, so the adapter holds the request
  // itself until it is answered or dropped.
  explicit WebKitSchemeRequest(WebKitURISchemeRequest* request) : request_(retain(request)) {}

  // A request nobody answered is finished with an error, so that the page's fetch fails instead of
  // waiting forever. After respond() the pointer is empty and nothing is left to do.
  ~WebKitSchemeRequest() override {
    if (!request_) return;
    if (!on_main_thread()) {
      // WebKit objects are released on the main thread only; at this point the
      // loop has ended and the process is going away.
      (void)request_.release();
      return;
    }
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the request was dropped"));
    webkit_uri_scheme_request_finish_error(request_.get(), error.get());
  }

  // Reads synchronously, in pieces of at most 64 KiB. A request without a body, or one already
  // answered, gives an empty string and not an error.
  std::expected<std::string, BodyError> read_body(std::size_t limit) override {
    std::string out;
    if (!request_) return out;
    auto stream = adopt(webkit_uri_scheme_request_get_http_body(request_.get()));
    if (!stream) return out;
    char buffer[64 * 1024];
    for (;;) {
      const gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
      if (n == 0) return out;
      if (n < 0) return std::unexpected(BodyError::unreadable);  // never half a body
      note_body_bytes_read(static_cast<std::size_t>(n));
      // Tested before the append, so `out` never grows past the limit. A body of exactly `limit`
      // bytes passes; with a limit of 100 and 90 bytes held, a piece of 11 ends the read. The byte
      // count above already includes that piece.
      if (out.size() + static_cast<std::size_t>(n) > limit) return std::unexpected(BodyError::too_large);
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void respond(int status, std::string content_type, std::string body, Headers headers) override {
    if (!request_) return;
    const gsize size = body.size();
    // g_bytes_new copies the body. WebKit reads the stream after this method has returned, when
    // `body` no longer exists. The stream keeps its own reference to the bytes, so ours is dropped
    // right away.
    GBytes* bytes = g_bytes_new(body.data(), size);
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    // A response is 200 until told otherwise.
    if (status != 200) webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) {
      soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes it
    webkit_uri_scheme_request_finish_with_response(request_.get(), response.get());
    // The empty pointer marks the request as answered: a later respond() returns at once and the
    // destructor does not finish it a second time.
    request_.reset();
  }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
};

// Page calls need no host (the transport answers one only); the own content
// is served for its host alone. Taking the address apart costs every call.
enum class WithHost : bool { no, yes };

// Copies what the checks need into plain values and leaves the body unread. A missing header
// leaves its optional empty, which admit_page_call tells apart from a header that is present but
// wrong.
std::shared_ptr<SchemeRequest> adapt(WebKitURISchemeRequest* request, WithHost with_host) {
  auto out = std::make_shared<WebKitSchemeRequest>(request);
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) out->method = method;
  if (const char* path = webkit_uri_scheme_request_get_path(request)) out->path = path;
  if (const char* uri = with_host == WithHost::yes ? webkit_uri_scheme_request_get_uri(request) : nullptr) {
    // Percent escapes are kept as sent. An address that does not parse leaves the host empty.
    if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr)) {
      if (const char* host = g_uri_get_host(parsed)) out->host = host;
      g_uri_unref(parsed);
    }
  }
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* origin = soup_message_headers_get_one(headers, "Origin")) out->origin = origin;
    if (const char* key = soup_message_headers_get_one(headers, "Fw-Invoke-Key")) out->invoke_key = key;
    if (const char* type = soup_message_headers_get_one(headers, "Content-Type")) out->content_type = type;
  }
  // A borrowed pointer: handle_page_call uses it during this callback to find the calling window.
  out->view = webkit_uri_scheme_request_get_web_view(request);
  return out;
}

// WebKit calls this from C code, so exceptions end here. If one escapes before an answer was
// given, the adapter's destructor finishes the request with an error once its last holder is gone.
void on_ipc_request(WebKitURISchemeRequest* request, gpointer) noexcept {
  try {
    handle_page_call(adapt(request, WithHost::no));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "framework: page call failed: %s\n", e.what());
  } catch (...) {
  }
}

void on_own_request(WebKitURISchemeRequest* request, gpointer) noexcept {
  try {
    auto app = current_app();
    auto adapted = adapt(request, WithHost::yes);
    if (app) {
      serve_own_content(app->context, *adapted);
    } else {
      // No application is running, so there is no content to look in; the request still gets its
      // answer.
      adapted->respond(404, "text/plain", "not found");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "framework: own content failed: %s\n", e.what());
  } catch (...) {
  }
}

// --- the web context -------------------------------------------------------

std::string user_dir(const char* variable, const char* fallback_in_home) {
  // A variable set to nothing counts as unset. With XDG_CACHE_HOME empty and the home /home/u, the
  // result is /home/u/.cache.
  const char* value = std::getenv(variable);
  if (value && *value) return value;
  return std::string(g_get_home_dir()) + "/" + fallback_in_home;
}

WebKitWebsiteDataManager* make_data_manager(const AppContext& context) {
  const std::string& id = context.settings.app_identifier;
  // Without an identifier there is no folder name to keep data under, so the session lives in
  // memory only and ends with the process.
  if (id.empty()) return webkit_website_data_manager_new_ephemeral();
  const std::string data = user_dir("XDG_DATA_HOME", ".local/share") + "/" + id;
  const std::string cache = user_dir("XDG_CACHE_HOME", ".cache") + "/" + id;
  return webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                         cache.c_str(), nullptr);
}

// Every web view shares this one context. The first caller's settings decide the data folders, and
// later contexts passed in have no effect. The static needs no lock because WebView::create, the
// one caller, insists on the main thread.
WebKitWebContext* web_context(const AppContext& context) {
  static WebKitWebContext* shared = nullptr;  // lives as long as the process
  if (shared) return shared;
  auto manager = adopt(make_data_manager(context));
  shared = webkit_web_context_new_with_website_data_manager(manager.get());
  // Both schemes are registered before any view is made from the context, so the first load can
  // already use them.
  webkit_web_context_register_uri_scheme(shared, kIpcScheme.data(), on_ipc_request, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(shared, kOwnScheme.data(), on_own_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shared);
  // Secure, or https pages could not call (mixed content).
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme.data());
  webkit_security_manager_register_uri_scheme_as_secure(security, kOwnScheme.data());
  for (const auto& allowance : tls_allowances()) {
    GErrorPtr error;
    // GLib writes the error through a plain pointer; handing it to `error` right after the call
    // frees it on both paths.
    GError* raw = nullptr;
    auto certificate = adopt(g_tls_certificate_new_from_file(allowance.pem_path.c_str(), &raw));
    error.reset(raw);
    if (!certificate) {
      std::fprintf(stderr, "framework: cannot read certificate %s: %s\n", allowance.pem_path.c_str(),
                   error ? error->message : "unknown error");
      // One unreadable certificate is reported and skipped; the remaining allowances still apply.
      continue;
    }
    for (const auto& host : allowance.hosts) {
      webkit_web_context_allow_tls_certificate_for_host(shared, certificate.get(), host.c_str());
    }
  }
  return shared;
}

// The finish call collects the result, which is ours to release. Passing no error pointer discards
// a script's failure silently.
void drop_evaluation(GObject* source, GAsyncResult* result, gpointer) noexcept {
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
    g_object_unref(value);
  }
}

void drop_call(GObject* source, GAsyncResult* result, gpointer) noexcept {
  if (JSCValue* value =
          webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
    g_object_unref(value);
  }
}

void drop_clear(GObject* source, GAsyncResult* result, gpointer) noexcept {
  webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
}

// The names event, payload and ids are the arguments that deliver_event passes. A page without the
// framework's object ignores the delivery.
constexpr const char* kDeliverBody =
    "var fw = window.__FW__;"
    "if (fw && fw.event && typeof fw.event._deliver === 'function')"
    "  fw.event._deliver(event, payload, ids);"
    "return null;";

}  // namespace

// The signal handlers receive a plain pointer to this struct, so it must keep its address while
// they are connected. Members are destroyed in reverse order: the connections go first, before the
// view and the strings the handlers use. Keep them declared last.
struct WebView::Impl {
  GObjectPtr<WebKitWebView> view;  // our own reference; the window holds another
  std::function<void(const std::string&)> on_load_committed;
  std::string committed_uri;  // of the top page shown, "" before the first
  std::string asked_load;     // the address of a load the application asked for, not yet decided
  SignalConnection load_changed;
  SignalConnection decide_policy;
};

namespace {

// The address as the URL parser serializes it, so that the engine's form of
// an address compares equal to the form it was asked with.
std::string normalized(std::string_view address) {
  auto parsed = weburl::parse(address);
  return parsed ? parsed->href() : std::string(address);
}

// Acts on the commit alone, the moment the new page replaces the old one. The address is stored
// before the callback runs, so navigations are judged against the new page from then on.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* impl = static_cast<WebView::Impl*>(data);
  try {
    const char* uri = webkit_web_view_get_uri(view);
    impl->committed_uri = uri ? uri : "";
    // A commit settles the pending load. An address left here would let a later navigation by the
    // page to the same place pass as the application's own.
    impl->asked_load.clear();
    if (impl->on_load_committed) impl->on_load_committed(impl->committed_uri);
  } catch (...) {
  }
}

// Navigations the pages start: a remote page may not send any frame to the
// own-content scheme. The application's own loads pass.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) noexcept {
  // Other decisions, such as those about responses, stay with WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* impl = static_cast<WebView::Impl*>(data);
  bool allow = false;
  std::string target_text;
  try {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* target = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (target == nullptr) return FALSE;
    target_text = target;
    // The pass is good for one navigation: the match clears it, and a page that later goes to the
    // same address is judged by may_navigate. New-window requests never match, since load()
    // navigates the view itself.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !impl->asked_load.empty() &&
        normalized(target) == impl->asked_load) {
      impl->asked_load.clear();
      allow = true;
    } else {
      // Judged by the committed page, because the view's own address may already name a load still
      // pending.
      allow = may_navigate(impl->committed_uri, target);
    }
  } catch (...) {
    // A failure while judging, such as running out of memory, refuses the navigation.
    allow = false;
  }
  if (allow) return FALSE;  // the engine's own handling goes on
  webkit_policy_decision_ignore(decision);
  // The refusal already stands; failing to record it must not change the result or let an
  // exception reach WebKit.
  try {
    note_refused_navigation(target_text);
  } catch (...) {
  }
  // TRUE tells WebKit that the decision has been made here.
  return TRUE;
}

}  // namespace

WebView::WebView(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebView::~WebView() = default;

// The order matters: scripts enter the content manager before the view exists, the signals are
// connected next, and the first load comes last. That way the first page gets its document-start
// scripts and its load passes through both handlers.
std::unique_ptr<WebView> WebView::create(const AppContext& context, WebViewSpec spec) {
  require_main_thread("WebView::create");
  WebKitWebContext* shared = web_context(context);
  auto content = adopt(webkit_user_content_manager_new());
  for (const auto& page_script : spec.scripts) {
    std::vector<const char*> only_in;
    for (const auto& pattern : page_script.only_in) only_in.push_back(pattern.c_str());
    // WebKit finds the end of the pattern list by a null entry. With no patterns, null is passed
    // in place of the list, and the script runs on every address. WebKit copies the strings, so
    // borrowed pointers are enough here.
    only_in.push_back(nullptr);
    WebKitUserScript* script = webkit_user_script_new(
        page_script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        page_script.only_in.empty() ? nullptr : only_in.data(), nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }
  auto* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared, "user-content-manager",
                                         content.get(), nullptr));
  auto impl = std::make_unique<Impl>();
  // A new widget starts with a floating reference. Sinking it makes it ours, so the view outlives
  // its removal from the window for as long as this object exists.
  impl->view = adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(widget)));
  impl->on_load_committed = std::move(spec.on_load_committed);
  impl->load_changed = SignalConnection(
      widget, g_signal_connect(widget, "load-changed", G_CALLBACK(on_load_changed), impl.get()));
  impl->decide_policy = SignalConnection(
      widget, g_signal_connect(widget, "decide-policy", G_CALLBACK(on_decide_policy), impl.get()));
  // Moving the unique_ptr leaves the struct where it is, so the pointer given to the signals stays
  // valid.
  auto out = std::unique_ptr<WebView>(new WebView(std::move(impl)));
  out->load(spec.first_uri);
  return out;
}

GtkWidget* WebView::widget() const noexcept { return GTK_WIDGET(impl_->view.get()); }
WebKitWebView* WebView::view() const noexcept { return impl_->view.get(); }

void WebView::load(const std::string& uri) {
  // Set before the load starts, since on_decide_policy compares the target with it. A second load
  // before the first is decided replaces the address, and only the newer one then matches.
  impl_->asked_load = normalized(uri);
  webkit_web_view_load_uri(impl_->view.get(), uri.c_str());
}

// Can name a load that has not committed yet, unlike committed_uri.
std::string WebView::uri() const {
  const char* uri = webkit_web_view_get_uri(impl_->view.get());
  return uri ? uri : "";
}

// Returns before the script has run; its result and its errors are dropped.
void WebView::eval(const std::string& script) {
  webkit_web_view_evaluate_javascript(impl_->view.get(), script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, drop_evaluation, nullptr);
}

// The data belongs to the manager that the views of the shared context have in common, so this
// clears it for all of them. A time span of 0 means data of any age. The work finishes after the
// return.
void WebView::clear_browsing_data() {
  WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(impl_->view.get());
  webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, drop_clear, nullptr);
}

void WebView::toggle_inspector() {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(impl_->view.get());
  if (webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
    return;
  }
  // The inspector is available only with developer extras enabled, so they are switched on before
  // it is shown. Closing it leaves them on.
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(impl_->view.get()), TRUE);
  webkit_web_inspector_show(inspector);
}

void WebView::set_zoom(double level) { webkit_web_view_set_zoom_level(impl_->view.get(), level); }

// The values travel as named arguments and not as script text, so a payload with quotes or line
// breaks needs no escaping. The page receives payload and ids as strings of JSON.
void WebView::deliver_event(std::string_view event, const std::string& payload_json,
                            const std::vector<std::uint32_t>& listener_ids) {
  // Listener ids 3 and 7 become "[3,7]"; an empty list becomes "[]".
  std::string ids = "[";
  for (std::size_t i = 0; i < listener_ids.size(); ++i) {
    if (i) ids += ',';
    ids += std::to_string(listener_ids[i]);
  }
  ids += ']';
  // A string_view need not end in a null character, which the "s" format requires.
  const std::string name(event);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "event", "s", name.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", payload_json.c_str());
  g_variant_dict_insert(&arguments, "ids", "s", ids.c_str());
  // The length of -1 marks a null-terminated body. The null world name selects the page's own
  // script world, where window.__FW__ is looked up. The call takes over the floating variant, so
  // nothing is released here.
  webkit_web_view_call_async_javascript_function(impl_->view.get(), kDeliverBody, -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr,
                                                 nullptr, drop_call, nullptr);
}

}  // namespace fw::detail
