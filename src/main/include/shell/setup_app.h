// The one-time setup hook: state, sign-in start and the main window.
#pragma once

#include <string>

#include <framework/framework.h>

namespace velko {

// What start-up hands to the setup hook.
struct SetupCapture {
  std::string title;
  std::string start_url;  // the configured start address, exactly as chosen
};

// The main window's fixed attributes.
inline constexpr fw::Size kMainInnerSize{1280, 800};
inline constexpr fw::Size kMainMinInnerSize{480, 360};

// Runs on the main thread once the loop is ready and before any window
// exists. Fails only when the main window cannot be built.
fw::Result<> setup_app(const fw::App& app, const SetupCapture& capture);

}  // namespace velko
