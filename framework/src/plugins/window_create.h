// The window plugin's "create": a new window from page-given options.
#pragma once

#include "framework/framework.h"

namespace fw::detail {

// {options: {label, url?, title?, width?, height?, maximized?, visible?,
// focus?, resizable?, decorations?}}. A url with a scheme must be http or
// https; anything else is a path of the application's own content.
void create_window(const Invoke& call);

}  // namespace fw::detail
