// The build-time resolver: reads the permission manifests and the access
// grant, follows the grant's references and writes the compiled-in tables as
// a C++ source file. Runs on the build host only; nothing of it ships.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velko::resolver {

using Json = nlohmann::json;
template <class T>
using Result = std::expected<T, std::string>;

// The application's own manifest; the grant's bare references name its
// permissions, and its commands are keyed by their bare names.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct Group {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // references
};

struct Manifest {
  std::string key;
  std::optional<Group> default_group;
  std::map<std::string, Permission> permissions;
  std::map<std::string, Group> sets;
};

using Catalogue = std::map<std::string, Manifest>;

struct AccessGrant {
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  bool local_content = false;
  std::vector<std::string> remote_origins;  // placeholders already filled in
  std::vector<std::string> permissions;     // references
};

struct Rule {
  bool local_content = false;
  std::string remote;  // empty for the local-content rule
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  auto operator<=>(const Rule&) const = default;
};

// Command key to its rules; std::map orders the keys by their bytes.
using RuleTable = std::map<std::string, std::vector<Rule>>;

struct Tables {
  RuleTable allowed;
  RuleTable denied;
};

// Manifests (manifest_file.cpp).
Result<Manifest> manifest_from_json(const Json& doc, std::string_view source);
Json manifest_to_json(const Manifest& manifest);
// The framework's nine plugin manifests, from its list of core plugins.
Result<std::vector<Manifest>> core_plugin_manifests(const Json& core_plugins);

// The grant (grant_file.cpp); `settings` fills "{name}" placeholders.
Result<AccessGrant> grant_from_json(const Json& doc, const std::map<std::string, std::string>& settings);

// Resolution (resolve.cpp).
Result<Tables> resolve(const Catalogue& catalogue, const AccessGrant& grant);

// The generated C++ source (write_source.cpp).
std::string write_source(const Catalogue& catalogue, const Tables& tables);

}  // namespace velko::resolver
