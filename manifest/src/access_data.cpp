// Turns the resolved constant tables into the framework's access data. Every
// rule gets its own compiled patterns here, once, so a check compiles nothing.
#include <cstdio>
#include <cstdlib>

#include "resolved_tables.h"
#include "velko/app_context.h"

namespace velko {
namespace {

std::vector<std::string> copy_texts(resolved::Texts texts) {
  return {texts.begin(), texts.end()};
}

std::vector<fw::LabelPattern> label_patterns(resolved::Texts texts) {
  std::vector<fw::LabelPattern> out;
  out.reserve(texts.size());
  for (const auto text : texts) out.emplace_back(std::string(text));
  return out;
}

[[noreturn]] void fatal_pattern(std::string_view error) {
  std::fprintf(stderr, "invalid access pattern: %.*s\n", static_cast<int>(error.size()),
               error.data());
  std::abort();
}

fw::CommandAccessTable command_table(std::span<const resolved::Entry> entries) {
  fw::CommandAccessTable table;
  for (const auto& entry : entries) {
    std::vector<fw::AccessRule> rules;
    rules.reserve(entry.rules.size());
    for (const auto& data : entry.rules) {
      fw::AccessRule rule;
      rule.local_content = data.local_content;
      if (!data.local_content) {
        auto pattern = fw::UrlPattern::compile(data.remote);
        if (!pattern) fatal_pattern(pattern.error());
        rule.remote = std::move(*pattern);
      }
      rule.window_patterns = label_patterns(data.window_patterns);
      rule.webview_patterns = label_patterns(data.webview_patterns);
      rules.push_back(std::move(rule));
    }
    table.emplace(std::string(entry.key), std::move(rules));
  }
  return table;
}

fw::PermissionGroup group(const resolved::Group& data) {
  return {std::string(data.identifier), std::string(data.description), copy_texts(data.members)};
}

fw::ManifestTable manifest_table() {
  fw::ManifestTable table;
  for (const auto& data : resolved::manifests()) {
    fw::PermissionManifest manifest;
    if (data.default_group) manifest.default_group = group(*data.default_group);
    for (const auto& permission : data.permissions) {
      manifest.permissions.emplace(
          std::string(permission.identifier),
          fw::CommandPermission{std::string(permission.identifier), copy_texts(permission.allow),
                                copy_texts(permission.deny), std::nullopt});
    }
    for (const auto& set : data.sets) manifest.permission_sets.emplace(std::string(set.identifier), group(set));
    table.emplace(std::string(data.key), std::move(manifest));
  }
  return table;
}

}  // namespace

fw::AccessData build_access_data() {
  return fw::AccessData(manifest_table(), command_table(resolved::allowed()),
                        command_table(resolved::denied()), /*has_app_manifest=*/true);
}

}  // namespace velko
