// The window commands: control of the calling window, further windows on the
// panel host, and further instances of the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <framework/framework.h>

namespace velko {

// A window label from the page's `label`: up to 48 of its ASCII letters,
// digits, '_' and '-', in order; "velko-game" when none is given or none is
// left.
[[nodiscard]] std::string sanitize_window_label(const std::optional<std::string>& label);

// The given title unchanged (an empty one too), else the product word "ولکو".
[[nodiscard]] std::string default_window_title(std::optional<std::string> title);

struct SizeBounds {
  fw::Size fallback;  // when a side is not given
  fw::Size min;
  fw::Size max;
};
inline constexpr SizeBounds kWindowCtlSize{{1280, 800}, {320, 240}, {7680, 4320}};
inline constexpr SizeBounds kNewWindowSize{{1280, 800}, {480, 360}, {7680, 4320}};

// Each side: the given value or the fallback, raised to the minimum, then
// lowered to the maximum.
[[nodiscard]] fw::Size clamp_window_size(std::optional<double> width, std::optional<double> height,
                                         const SizeBounds& bounds) noexcept;

enum class WindowCtlOp { size, close, front, framed, frameless, maximize, fullscreen };
// The op of that exact name (case-sensitive, whole string).
[[nodiscard]] std::optional<WindowCtlOp> window_ctl_op(std::string_view name) noexcept;
// Runs the op on the window; only the errors the op answers with come back.
fw::Result<> run_window_ctl(const fw::Window& window, WindowCtlOp op, fw::Size size);

// Command bodies. The first two start a task on the worker pool; the third
// runs inline on the main thread.
void velko_window_ctl(const fw::Invoke& call);
void velko_open_window(const fw::Invoke& call);
void velko_open_app_window(const fw::Invoke& call);

}  // namespace velko
