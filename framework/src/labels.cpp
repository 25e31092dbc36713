// The framework's label rule and the semantic version text.
#include "framework/framework.h"

namespace fw {

bool is_valid_label(std::string_view label) noexcept {
  if (label.empty()) return false;
  // Read as unsigned char, each byte of a non-ASCII character falls outside these ranges and is
  // refused.
  for (unsigned char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string SemVer::to_string() const {
  // 1.2.3 with pre "rc.1" and build "7" becomes "1.2.3-rc.1+7"; empty parts leave out their sign
  // too.
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

}  // namespace fw
