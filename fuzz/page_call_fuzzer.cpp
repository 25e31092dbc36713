// A page call's request, from the bytes a page controls up to the
// dispatcher: method, command path, Origin and key headers, content type,
// the window label and the body, against the
// program's own access tables. The input is a small text form of a request:
//
//   POST /velko_app_ready
//   Origin: https://app.velko.ir
//   Fw-Invoke-Key: fuzz-invoke-key
//   Content-Type: application/json
//   Label: main
//
//   {"body": "bytes"}
//
// A missing Origin or key line leaves that header out; Label defaults to
// "main", and "Label:" alone means the web view has no window.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <velko/app_context.h>

#include "scheme_request.h"
#include "transport.h"

namespace {

constexpr std::string_view kKey = "fuzz-invoke-key";

struct Request final : fw::detail::SchemeRequest {
  std::string content;
  int reads = 0;
  std::expected<std::string, fw::detail::BodyError> read_body(std::size_t limit) override {
    ++reads;
    if (content.size() > limit) return std::unexpected(fw::detail::BodyError::too_large);
    return content;
  }
  void respond(int, std::string, std::string, Headers) override {}
};

const fw::AccessData& access() {
  static const fw::AccessData data = velko::build_access_data();
  return data;
}

// One line of `text` from `at`, without its line feed.
std::string_view take_line(std::string_view text, std::size_t& at) {
  const std::size_t end = text.find('\n', at);
  const std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
  at = end == std::string_view::npos ? text.size() : end + 1;
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Request request;
  std::optional<std::string> label = "main";
  std::size_t at = 0;
  const std::string_view first = take_line(text, at);
  const std::size_t space = first.find(' ');
  request.method = std::string(first.substr(0, space));
  if (space != std::string_view::npos) request.path = std::string(first.substr(space + 1));
  while (at < text.size()) {
    const std::string_view line = take_line(text, at);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    if (name == "Origin") request.origin = std::string(value);
    if (name == "Fw-Invoke-Key") request.invoke_key = std::string(value);
    if (name == "Content-Type") request.content_type = std::string(value);
    if (name == "Label") label = value.empty() ? std::nullopt : std::optional<std::string>(value);
  }
  request.content = std::string(text.substr(at));
  const std::string& body = request.content;

  const fw::detail::CallCheck check{kKey, access(), [&] { return label; }};
  auto admitted = fw::detail::admit_page_call(request, &check);
  // The body is read once, and only for a call that passed every other check.
  if (request.reads > 1) std::abort();
  if (!admitted) {
    const std::string& why = admitted.error();
    if (why.empty()) std::abort();  // a refusal always says why
    const bool about_args = why.starts_with("the arguments of command ") || why.starts_with("invalid args `");
    if (about_args != (request.reads == 1)) std::abort();
    return 0;
  }
  if (request.reads != 1) std::abort();
  // Only what the checks let through reaches a command.
  if (request.method != "POST" || !request.invoke_key || *request.invoke_key != kKey || !label) std::abort();
  if (admitted->command.empty()) std::abort();
  if (!access().check(admitted->command, *label, *label, admitted->origin)) std::abort();
  if (admitted->bytes) {
    if (*admitted->bytes != body) std::abort();
  } else if (admitted->args.is_discarded() || (body.empty() && admitted->args != fw::Json::object())) {
    std::abort();
  }
  return 0;
}
