// Typed reads of JSON members with error texts that name the file and member.
#pragma once

#include "resolver.h"

namespace velko::resolver {

inline Result<std::string> text_member(const Json& object, std::string_view name,
                                       std::string_view where) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) {
    return std::unexpected(std::string(where) + ": `" + std::string(name) + "` must be a string");
  }
  return it->get<std::string>();
}

// A missing member reads as an empty list.
inline Result<std::vector<std::string>> text_list_member(const Json& object, std::string_view name,
                                                         std::string_view where) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::vector<std::string>{};
  const auto fail = [&] {
    return std::unexpected(std::string(where) + ": `" + std::string(name) +
                           "` must be a list of strings");
  };
  if (!it->is_array()) return fail();
  std::vector<std::string> out;
  for (const auto& item : *it) {
    if (!item.is_string()) return fail();
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace velko::resolver
