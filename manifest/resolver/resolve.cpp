// Follows the grant's references through the manifests to the commands they
// allow and deny, and gives each command key one rule per granted origin.
#include <algorithm>
#include <set>

#include "resolver.h"

namespace velko::resolver {
namespace {

// A resolved command: the manifest that owns it and its name.
using Command = std::pair<std::string, std::string>;

// Sets, so a command reached through several groups counts once. The same command may stand in
// both; no precedence is applied here and both tables receive it.
struct Resolved {
  std::set<Command> allowed;
  std::set<Command> denied;
};

class Walker {
 public:
  // Keeps a reference, so the catalogue must outlive the walker.
  explicit Walker(const Catalogue& catalogue) : catalogue_(catalogue) {}

  // `context` is the manifest whose bare identifiers `reference` may use;
  // `from` says where the reference was written, for the error text.
  Result<void> follow(std::string_view reference, const std::string& context,
                      const std::string& from) {
    // Splits at the last colon because keys contain colons themselves: "core:window:default" gives
    // key "core:window" and id "default". Without a colon, the whole text is an id in `context`.
    const std::size_t colon = reference.rfind(':');
    const std::string key = colon == std::string_view::npos
                                ? context
                                : std::string(reference.substr(0, colon));
    const std::string id(colon == std::string_view::npos ? reference
                                                         : reference.substr(colon + 1));
    const auto fail = [&](const std::string& why) {
      return std::unexpected("reference `" + std::string(reference) + "` in " + from + ": " + why);
    };
    const auto manifest = catalogue_.find(key);
    if (manifest == catalogue_.end()) return fail("there is no manifest `" + key + "`");

    const Group* group = nullptr;
    // "default" means the default group if the manifest has one; otherwise it is looked up like
    // any other id, first among the sets and then among the permissions.
    if (id == "default" && manifest->second.default_group) {
      group = &*manifest->second.default_group;
    } else if (const auto set = manifest->second.sets.find(id); set != manifest->second.sets.end()) {
      group = &set->second;
    }
    if (group) {
      const std::string name = key + ":" + id;
      // `path_` holds only the groups being expanded right now, so reaching a group twice by
      // separate branches is fine, while a group inside itself is reported instead of recursing
      // without end.
      if (std::ranges::find(path_, name) != path_.end()) {
        return fail("the group `" + name + "` includes itself");
      }
      path_.push_back(name);
      for (const auto& member : group->members) {
        // Members resolve against this group's own manifest, not the caller's: a bare "allow-show"
        // in a group of "core:window" means that plugin's permission. An error returns without
        // popping `path_`, so the walker must not be used after a failure.
        if (auto done = follow(member, key, "group `" + name + "`"); !done) return done;
      }
      path_.pop_back();
      return {};
    }
    const auto permission = manifest->second.permissions.find(id);
    if (permission == manifest->second.permissions.end()) {
      return fail("manifest `" + key + "` has no permission or group `" + id + "`");
    }
    for (const auto& command : permission->second.allow) out_.allowed.emplace(key, command);
    for (const auto& command : permission->second.deny) out_.denied.emplace(key, command);
    return {};
  }

  [[nodiscard]] const Resolved& result() const noexcept { return out_; }

 private:
  const Catalogue& catalogue_;
  std::vector<std::string> path_;
  Resolved out_;
};

// Application commands go by their bare names, framework commands by
// "plugin:NAME|command" with NAME the manifest key after "core:".
std::string command_key(const Command& command) {
  const auto& [manifest, name] = command;
  if (manifest == kAppManifestKey) return name;
  // "core:window" with "set_title" gives "plugin:window|set_title"; a key without the prefix is
  // used whole.
  const std::string_view plugin = std::string_view(manifest).starts_with("core:")
                                      ? std::string_view(manifest).substr(5)
                                      : std::string_view(manifest);
  return "plugin:" + std::string(plugin) + "|" + name;
}

// Every command gets its own copy of the same rules, so the grant cannot limit one command to
// fewer origins than another. If two commands shared a key, the first entry would stay, with
// identical rules.
RuleTable table_of(const std::set<Command>& commands, const std::vector<Rule>& rules) {
  RuleTable table;
  for (const auto& command : commands) table.emplace(command_key(command), rules);
  return table;
}

}  // namespace

Result<Tables> resolve(const Catalogue& catalogue, const AccessGrant& grant) {
  Walker walker(catalogue);
  for (const auto& reference : grant.permissions) {
    // Bare references in the grant name the application's own permissions; plugin permissions need
    // their manifest key in front.
    if (auto done = walker.follow(reference, std::string(kAppManifestKey), "the grant"); !done) {
      return std::unexpected(done.error());
    }
  }
  // One rule for local content, if granted, then one per remote origin in grant order. Local
  // content plus two origins makes three rules, all with the same window and web view patterns.
  std::vector<Rule> rules;
  if (grant.local_content) {
    rules.push_back(Rule{true, {}, grant.window_patterns, grant.webview_patterns});
  }
  for (const auto& origin : grant.remote_origins) {
    rules.push_back(Rule{false, origin, grant.window_patterns, grant.webview_patterns});
  }
  if (rules.empty()) {
    return std::unexpected(std::string("the grant names no origin: nothing could be admitted"));
  }
  // One non-empty list is enough. An empty permission list is not refused and gives two empty
  // tables.
  if (grant.window_patterns.empty() && grant.webview_patterns.empty()) {
    return std::unexpected(
        std::string("the grant names no window or web view pattern: nothing could be admitted"));
  }
  return Tables{table_of(walker.result().allowed, rules), table_of(walker.result().denied, rules)};
}

}  // namespace velko::resolver
