// Permission manifests as data files, and the framework's plugin manifests
// made from its list of core plugins.
#include <set>

#include "json_fields.h"
#include "resolver.h"

namespace velko::resolver {
namespace {

// Not reversible: "set_title" and "set-title" both become "set-title", so two such commands in one
// plugin would claim the same permission names.
std::string dashed(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

// `where` only prefixes error texts. Member references are stored as written; whether they name
// anything is found out only when Walker::follow reaches them, so an unused group may hold a
// dangling reference.
Result<Group> group_from_json(const Json& doc, std::string_view where) {
  if (!doc.is_object()) return std::unexpected(std::string(where) + ": a group must be an object");
  Group group;
  auto identifier = text_member(doc, "identifier", where);
  if (!identifier) return std::unexpected(identifier.error());
  group.identifier = std::move(*identifier);
  // A missing description stays empty, but one that is present must be a string, so null is
  // refused here although a null `permissions` list reads as empty.
  if (doc.contains("description")) {
    auto description = text_member(doc, "description", where);
    if (!description) return std::unexpected(description.error());
    group.description = std::move(*description);
  }
  auto members = text_list_member(doc, "permissions", where);
  if (!members) return std::unexpected(members.error());
  group.members = std::move(*members);
  return group;
}

// Every permission allows or denies exactly one command and is named after
// it: "allow-" or "deny-" and the command with "_" turned into "-".
Result<Permission> permission_from_json(const Json& doc, std::string_view where) {
  if (!doc.is_object()) {
    return std::unexpected(std::string(where) + ": a permission must be an object");
  }
  Permission permission;
  auto identifier = text_member(doc, "identifier", where);
  if (!identifier) return std::unexpected(identifier.error());
  permission.identifier = std::move(*identifier);
  // From here on the messages can name the permission as well as the file.
  const std::string at = std::string(where) + ", permission `" + permission.identifier + "`";
  const auto commands = doc.find("commands");
  if (commands == doc.end() || !commands->is_object()) {
    return std::unexpected(at + ": `commands` must be an object");
  }
  auto allow = text_list_member(*commands, "allow", at);
  if (!allow) return std::unexpected(allow.error());
  auto deny = text_list_member(*commands, "deny", at);
  if (!deny) return std::unexpected(deny.error());
  permission.allow = std::move(*allow);
  permission.deny = std::move(*deny);
  // A missing list counts as zero, so the accepted shapes are one allow and no deny, or the
  // reverse. The name check below relies on this when it takes element 0 of the chosen list.
  if (permission.allow.size() + permission.deny.size() != 1) {
    return std::unexpected(at + ": must allow or deny exactly one command");
  }
  const bool allows = !permission.allow.empty();
  // For example, a permission that denies "set_title" must be called "deny-set-title". The name
  // therefore tells a reader of the grant what the permission does.
  const std::string expected =
      (allows ? "allow-" : "deny-") + dashed(allows ? permission.allow[0] : permission.deny[0]);
  if (permission.identifier != expected) {
    return std::unexpected(at + ": should be named `" + expected + "` after its command");
  }
  return permission;
}

Group group_of(std::string identifier, std::vector<std::string> members) {
  return Group{std::move(identifier), {}, std::move(members)};
}

}  // namespace

// Stops at the first problem and returns its text. `source` is used for messages only; the
// manifest's identity is its `key` member, which run() uses as the catalogue key.
Result<Manifest> manifest_from_json(const Json& doc, std::string_view source) {
  if (!doc.is_object()) return std::unexpected(std::string(source) + ": not a JSON object");
  Manifest manifest;
  auto key = text_member(doc, "key", source);
  if (!key) return std::unexpected(key.error());
  manifest.key = std::move(*key);
  const std::string where = std::string(source) + " (" + manifest.key + ")";

  // Absent and null both mean there is no default group; manifest_to_json writes null for that
  // case, so its output reads back the same way.
  if (const auto it = doc.find("default_permission"); it != doc.end() && !it->is_null()) {
    auto group = group_from_json(*it, where + ", default group");
    if (!group) return std::unexpected(group.error());
    manifest.default_group = std::move(*group);
  }
  if (const auto it = doc.find("permission_sets"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return std::unexpected(where + ": `permission_sets` must be a list");
    for (const auto& item : *it) {
      auto group = group_from_json(item, where + ", permission set");
      if (!group) return std::unexpected(group.error());
      // Copied because the group is moved in the next statement, while the id is still needed for
      // the map key and the message.
      const std::string id = group->identifier;
      if (!manifest.sets.emplace(id, std::move(*group)).second) {
        return std::unexpected(where + ": permission set `" + id + "` is defined twice");
      }
    }
  }
  // Unlike the sets, this list is mandatory, though it may be empty.
  const auto permissions = doc.find("permissions");
  if (permissions == doc.end() || !permissions->is_array()) {
    return std::unexpected(where + ": `permissions` must be a list");
  }
  for (const auto& item : *permissions) {
    auto permission = permission_from_json(item, where);
    if (!permission) return std::unexpected(permission.error());
    const std::string id = permission->identifier;
    // Sets and permissions share one namespace, because a reference does not say which it means
    // and Walker::follow looks among the sets first: a permission with the same id could never be
    // reached. The sets must be read before this loop for the check to see them all.
    if (manifest.sets.contains(id) ||
        !manifest.permissions.emplace(id, std::move(*permission)).second) {
      return std::unexpected(where + ": `" + id + "` is defined twice");
    }
  }
  return manifest;
}

// Uses the member names that manifest_from_json reads. Sets and permissions come out in the order
// of their ids, whatever order they were added in, so the same manifest gives the same text each
// time.
Json manifest_to_json(const Manifest& manifest) {
  const auto group_json = [](const Group& group) {
    return Json{{"identifier", group.identifier},
                {"description", group.description},
                {"permissions", group.members}};
  };
  Json doc = Json::object();
  doc["key"] = manifest.key;
  doc["default_permission"] =
      manifest.default_group ? group_json(*manifest.default_group) : Json(nullptr);
  doc["permission_sets"] = Json::array();
  for (const auto& [id, group] : manifest.sets) doc["permission_sets"].push_back(group_json(group));
  // Created up front so that a manifest without permissions still gets an empty list, which
  // manifest_from_json requires.
  doc["permissions"] = Json::array();
  for (const auto& [id, permission] : manifest.permissions) {
    doc["permissions"].push_back(
        {{"identifier", id},
         {"commands", {{"allow", permission.allow}, {"deny", permission.deny}}}});
  }
  return doc;
}

// Expects an object from plugin name to its `commands` and its `default` commands. Each command
// yields an allow and a deny permission, so "set_title" becomes "allow-set-title" and
// "deny-set-title".
Result<std::vector<Manifest>> core_plugin_manifests(const Json& core_plugins) {
  if (!core_plugins.is_object()) {
    return std::unexpected(std::string("core plugins: not a JSON object of plugins"));
  }
  std::vector<Manifest> out;
  for (const auto& [plugin, entry] : core_plugins.items()) {
    const std::string where = "core plugin `" + plugin + "`";
    if (!entry.is_object()) return std::unexpected(where + ": not an object");
    auto commands = text_list_member(entry, "commands", where);
    if (!commands) return std::unexpected(commands.error());
    auto defaults = text_list_member(entry, "default", where);
    if (!defaults) return std::unexpected(defaults.error());

    Manifest manifest;
    // command_key in the resolver strips this "core:" prefix again when it builds the table keys.
    manifest.key = "core:" + plugin;
    for (const auto& command : *commands) {
      const std::string name = dashed(command);
      const bool fresh =
          manifest.permissions.emplace("allow-" + name, Permission{"allow-" + name, {command}, {}})
              .second &&
          manifest.permissions.emplace("deny-" + name, Permission{"deny-" + name, {}, {command}})
              .second;
      // Names are compared after dashing, so this also stops two commands that differ only in "_"
      // and "-".
      if (!fresh) return std::unexpected(where + ": command `" + command + "` is listed twice");
    }
    std::vector<std::string> members;
    std::set<std::string> seen;
    for (const auto& command : *defaults) {
      const std::string id = "allow-" + dashed(command);
      // `default` lists command names, not permission ids, so each is turned into its allow id
      // first. A misspelt default stops here, naming the plugin, instead of surfacing later as a
      // broken reference.
      if (!manifest.permissions.contains(id)) {
        return std::unexpected(where + ": default command `" + command +
                               "` is not one of its commands");
      }
      if (!seen.insert(id).second) {
        return std::unexpected(where + ": default command `" + command + "` is listed twice");
      }
      members.push_back(id);
    }
    // Set even when no defaults are listed, so a reference to the plugin's "default" still
    // resolves and simply grants nothing.
    manifest.default_group = group_of("default", std::move(members));
    out.push_back(std::move(manifest));
  }
  return out;
}

}  // namespace velko::resolver
