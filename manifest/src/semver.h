// Semantic version texts ("1.0.0", "2.1.3-rc.1+build.5") to fw::SemVer.
#pragma once

#include <expected>
#include <string_view>

#include <framework/framework.h>

namespace velko {

enum class SemVerError { malformed };

[[nodiscard]] std::expected<fw::SemVer, SemVerError> parse_semver(std::string_view text);

}  // namespace velko
