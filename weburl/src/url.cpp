/*
 * Turns the stored components of a url back into text: href() joins them all, and the other
 * accessors return single parts with their delimiters added. Components are written as stored,
 * with no encoding here, so they must already be in serialized form. Nothing here modifies the
 * object.
 */
#include "weburl/url.h"

#include <algorithm>

#include "scheme.h"

namespace weburl {

bool url::is_special() const noexcept { return detail::is_special_scheme(scheme_); }

bool url::includes_credentials() const noexcept {
  return !username_.empty() || !password_.empty();
}

std::string url::href() const {
  // The URL serializer, into one string sized up front.
  const std::string port_text = port();
  std::string out;
  out.reserve(scheme_.size() + 4 + username_.size() + password_.size() + 2 + host_.size() +
              port_text.size() + 1 + path_.size() + 2 + (query_ ? query_->size() + 1 : 0) +
              (fragment_ ? fragment_->size() + 1 : 0));
  out.append(scheme_).push_back(':');
  if (host_kind_ != host_kind::none) {
    out.append("//");
    if (includes_credentials()) {
      out.append(username_);
      if (!password_.empty()) out.append(":").append(password_);
      out.push_back('@');
    }
    out.append(host_);
    if (!port_text.empty()) out.append(":").append(port_text);
  } else if (!opaque_path_ && path_.starts_with("//")) {
    // Without this a path starting with "//" would read back as a host.
    out.append("/.");
  }
  out.append(path_);
  // Tests presence, not content: an empty query still writes its "?", although search() returns ""
  // for it.
  if (query_) out.append("?").append(*query_);
  if (fragment_) out.append("#").append(*fragment_);
  return out;
}

std::string url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL's origin is that of the http(s) URL in its path.
    const auto inner = parse(pathname());
    // Recursion stops after one level, since the inner scheme must be http or https; a blob URL
    // inside a blob URL gives "null".
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" ||
      scheme_ == "wss") {
    return scheme_ + "://" + host();
  }
  return "null";  // file and non-special schemes have opaque origins
}

std::string url::protocol() const { return scheme_ + ":"; }

std::string url::host() const {
  if (host_kind_ == host_kind::none) return "";
  if (!port_) return host_;
  return host_ + ":" + std::to_string(*port_);
}

std::string url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::vector<std::string> url::path() const {
  if (opaque_path_) return {path_};
  std::vector<std::string> segments;
  // Starts after the leading "/". The <= lets a trailing slash yield a last empty segment: "/a/"
  // gives "a" and "", "/" gives one empty segment, and an empty path gives none.
  for (std::size_t start = 1; start <= path_.size();) {
    const std::size_t slash = std::min(path_.find('/', start), path_.size());
    segments.emplace_back(path_, start, slash - start);
    start = slash + 1;
  }
  return segments;
}

std::string url::search() const {
  if (!query_ || query_->empty()) return "";
  return "?" + *query_;
}

std::string url::hash() const {
  if (!fragment_ || fragment_->empty()) return "";
  return "#" + *fragment_;
}

}  // namespace weburl
