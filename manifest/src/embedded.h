// Constant data written by the build (the compressed placeholder page) and by
// tools/make-icon.py (the window icon).
#pragma once

#include <cstdint>
#include <span>

namespace velko::embedded {

// dist-stub/index.html, Brotli-compressed.
std::span<const std::uint8_t> index_html_br() noexcept;
// desktop-icons/window_icon.cpp: 32 x 32 RGBA.
std::span<const std::uint8_t> window_icon_rgba() noexcept;

}  // namespace velko::embedded
