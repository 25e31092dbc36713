// Writes the resolved tables as a C++ source of constant data for
// manifest/src/resolved_tables.h. Equal lists are written once and shared.
#include <map>

#include "resolver.h"

namespace velko::resolver {
namespace {

// Octal escapes for anything unusual: they never run into the next byte.
std::string literal(std::string_view text) {
  static constexpr char kDigits[] = "01234567";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
      out += c;
    } else {
      out += '\\';
      out += kDigits[(byte >> 6) & 7];
      out += kDigits[(byte >> 3) & 7];
      out += kDigits[byte & 7];
    }
  }
  return out + "\"";
}

class SourceWriter {
 public:
  // Name of a constant array holding `list`, or "{}" for an empty one.
  std::string texts(const std::vector<std::string>& list) {
    if (list.empty()) return "{}";
    return shared(text_lists_, list, "kTexts", "std::string_view", [](const std::string& text) {
      return literal(text);
    });
  }

  std::string rules(const std::vector<Rule>& list) {
    if (list.empty()) return "{}";
    return shared(rule_lists_, list, "kRules", "Rule", [this](const Rule& rule) {
      return "{" + std::string(rule.local_content ? "true" : "false") + ", " +
             literal(rule.remote) + ", " + texts(rule.window_patterns) + ", " +
             texts(rule.webview_patterns) + "}";
    });
  }

  std::string group(const Group& group) {
    return "{" + literal(group.identifier) + ", " + literal(group.description) + ", " +
           texts(group.members) + "}";
  }

  std::string manifest(const Manifest& manifest) {
    std::string default_group = "nullptr";
    if (manifest.default_group) {
      const std::string body = group(*manifest.default_group);
      const std::string name = "kGroup" + std::to_string(next_++);
      out_ += "constexpr Group " + name + " = " + body + ";\n";
      default_group = "&" + name;
    }
    std::vector<std::string> permissions;
    for (const auto& [id, permission] : manifest.permissions) {
      permissions.push_back("{" + literal(id) + ", " + texts(permission.allow) + ", " +
                            texts(permission.deny) + "}");
    }
    std::vector<std::string> sets;
    for (const auto& [id, set] : manifest.sets) sets.push_back(group(set));
    return "{" + literal(manifest.key) + ", " + default_group + ", " +
           array("kPermissions", "Permission", permissions) + ", " +
           array("kSets", "Group", sets) + "}";
  }

  std::string entries(const RuleTable& table) {
    std::vector<std::string> items;
    for (const auto& [key, list] : table) items.push_back("{" + literal(key) + ", " + rules(list) + "}");
    return array("kEntries", "Entry", items);
  }

  // A constant array of already written items; "{}" when there are none.
  std::string array(std::string_view stem, std::string_view type,
                    const std::vector<std::string>& items) {
    if (items.empty()) return "{}";
    const std::string name = std::string(stem) + std::to_string(next_++);
    out_ += "constexpr " + std::string(type) + " " + name + "[] = {";
    if (items.size() == 1) {
      out_ += items.front() + "};\n";
      return name;
    }
    out_ += "\n";
    for (const auto& item : items) out_ += "    " + item + ",\n";
    out_ += "};\n";
    return name;
  }

  [[nodiscard]] const std::string& definitions() const noexcept { return out_; }

 private:
  template <class T, class Format>
  std::string shared(std::map<std::vector<T>, std::string>& seen, const std::vector<T>& list,
                     std::string_view stem, std::string_view type, Format format) {
    if (const auto it = seen.find(list); it != seen.end()) return it->second;
    std::vector<std::string> items;
    for (const auto& item : list) items.push_back(format(item));
    const std::string name = array(stem, type, items);
    seen.emplace(list, name);
    return name;
  }

  std::map<std::vector<std::string>, std::string> text_lists_;
  std::map<std::vector<Rule>, std::string> rule_lists_;
  std::string out_;
  int next_ = 0;
};

std::string accessor(std::string_view type, std::string_view name, const std::string& array) {
  return "std::span<const " + std::string(type) + "> " + std::string(name) +
         "() noexcept { return " + array + "; }\n";
}

}  // namespace

std::string write_source(const Catalogue& catalogue, const Tables& tables) {
  SourceWriter writer;
  std::vector<std::string> manifests;
  for (const auto& [key, manifest] : catalogue) manifests.push_back(writer.manifest(manifest));
  const std::string manifest_array = writer.array("kManifests", "Manifest", manifests);
  const std::string allowed = writer.entries(tables.allowed);
  const std::string denied = writer.entries(tables.denied);

  return "// Written by the grant resolver from the permission manifests and the access\n"
         "// grant; do not edit.\n"
         "#include \"resolved_tables.h\"\n\n"
         "namespace velko::resolved {\n"
         "namespace {\n\n" +
         writer.definitions() +
         "\n}  // namespace\n\n" +
         accessor("Manifest", "manifests", manifest_array) +
         accessor("Entry", "allowed", allowed) + accessor("Entry", "denied", denied) +
         "\n}  // namespace velko::resolved\n";
}

}  // namespace velko::resolver
