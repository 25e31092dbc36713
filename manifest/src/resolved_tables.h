// The compiled-in tables that the build-time resolver writes
// (resolved_tables.cpp in the build tree): the permission manifests and the
// command access tables, as constant data. build_app_context turns them into
// the framework's access data at start-up.
#pragma once

#include <span>
#include <string_view>

namespace velko::resolved {

using Texts = std::span<const std::string_view>;

struct Permission {
  std::string_view identifier;
  Texts allow;
  Texts deny;
};

struct Group {
  std::string_view identifier;
  std::string_view description;
  Texts members;
};

struct Manifest {
  std::string_view key;
  const Group* default_group;  // nullptr: none
  std::span<const Permission> permissions;
  std::span<const Group> sets;
};

struct Rule {
  bool local_content;
  std::string_view remote;  // URL pattern text; empty for a local-content rule
  Texts window_patterns;
  Texts webview_patterns;
};

struct Entry {
  std::string_view key;
  std::span<const Rule> rules;
};

// In the order of their keys' bytes.
std::span<const Manifest> manifests() noexcept;
std::span<const Entry> allowed() noexcept;
std::span<const Entry> denied() noexcept;

}  // namespace velko::resolved
