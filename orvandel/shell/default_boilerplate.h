#pragma once

#include "platform/result.h"
#include "shell/desk_settings.h"

#include <string_view>

namespace orvandel {

// The boilerplate the desk comes with, so that a first reply needs no file of the
// publisher's own: plain words, no name in them, lines ending with CR LF.
inline constexpr std::string_view kDefaultBoilerplateName = "reply.txt";
extern const std::string_view kDefaultBoilerplate;

// When no boilerplate is chosen, the desk's own becomes the chosen one: "reply.txt" in the
// data folder (its last level made when missing), written there when it is not there yet.
// One that is there already (perhaps edited by the publisher) is kept as it is. Nothing is
// chosen when it cannot be written.
platform::Status ChooseDefaultBoilerplate(DeskSettings& settings);

}  // namespace orvandel
