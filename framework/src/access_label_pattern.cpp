// Shell-style wildcards for window and web-view labels (and the components
// of URL patterns): only "*" is special.
#include <algorithm>

#include "framework/access.h"

namespace fw {
namespace detail {

Wildcard::Wildcard(std::string_view text) {
  star_only_ = !text.empty() && text.find_first_not_of('*') == std::string_view::npos;
  leading_star_ = text.starts_with('*');
  trailing_star_ = text.ends_with('*');
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t star = std::min(text.find('*', start), text.size());
    if (star > start) pieces_.emplace_back(text.substr(start, star - start));
    start = star + 1;
  }
}

bool Wildcard::matches(std::string_view text) const noexcept {
  if (star_only_) return true;
  if (pieces_.empty()) return text.empty();  // the empty pattern
  // The first piece is anchored at the start unless a star leads, the last
  // one at the end unless a star trails; the pieces between are found
  // leftmost-first, which is enough when "*" is the only wildcard.
  std::size_t first = 0;
  std::size_t last = pieces_.size();
  if (!leading_star_) {
    if (!text.starts_with(pieces_.front())) return false;
    text.remove_prefix(pieces_.front().size());
    first = 1;
  }
  if (!trailing_star_ && last > first) {
    if (!text.ends_with(pieces_.back())) return false;
    text.remove_suffix(pieces_.back().size());
    --last;
  } else if (!trailing_star_) {
    // A single anchored piece with no star at all: the whole text must be it.
    return text.empty();
  }
  for (std::size_t i = first; i < last; ++i) {
    const std::size_t at = text.find(pieces_[i]);
    if (at == std::string_view::npos) return false;
    text.remove_prefix(at + pieces_[i].size());
  }
  return true;
}

}  // namespace detail

LabelPattern::LabelPattern(std::string text) : text_(std::move(text)), compiled_(text_) {}

bool LabelPattern::matches(std::string_view label) const noexcept { return compiled_.matches(label); }

}  // namespace fw
