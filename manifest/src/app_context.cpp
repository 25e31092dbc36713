// The one compiled-in record that tells the framework what this program is.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "embedded.h"
#include "semver.h"
#include "velko/app_context.h"

namespace velko {
namespace {

constexpr std::string_view kProductName = "Velko-computers";
constexpr std::string_view kVersion = "1.0.0";

fw::AppSettings app_settings() {
  fw::AppSettings settings;
  settings.product_name = kProductName;
  settings.app_version = kVersion;
  settings.app_identifier = "io.velko.desktop.computers";
  // A folder, not an address: the framework serves BuiltinAssets itself.
  settings.frontend_dir = "../dist-stub";
  settings.package_icons = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"};
  settings.page_api = true;
  settings.freeze_prototype = false;
  // No toolkit identifier: nothing makes the program single-instance.
  settings.toolkit_app_id = false;
  return settings;
}

fw::PackageDetails package_details() {
  const auto version = parse_semver(kVersion);
  if (!version) {
    std::fputs("invalid package version\n", stderr);
    std::abort();
  }
  return {std::string(kProductName), *version, "Velko",
          "Velko desktop standalone \u2014 computers", "velko_computers"};
}

}  // namespace

fw::Icon window_icon() noexcept { return fw::Icon{embedded::window_icon_rgba(), 32, 32}; }

fw::AppContext build_app_context(BuiltinAssets assets) {
  fw::AppContext context;
  context.settings = app_settings();
  context.package = package_details();
  context.window_icon = window_icon();
  context.access = build_access_data();
  context.assets = std::make_unique<BuiltinAssets>(std::move(assets));
  context.page_scripts = {fw::page_api_script()};
  return context;
}

}  // namespace velko
