#pragma once
// The draw-list site's host for this run, chosen once at the program's start: the command
// line's --site when given, else the environment's KL8_SITE when it is set and not empty,
// else DEFAULT_SITE_HOST.

#include <optional>
#include <string>

#include "foundation/text.h"

namespace kl8 {

// site_flag: --site's value, if any; environment_value: getenv("KL8_SITE"), may be null.
Text choose_site_host(const std::optional<std::string>& site_flag, const char* environment_value);

// Empty when the host choose_site_host picks is a usable address (web/site_address.h);
// otherwise one line naming it, where it came from (--site or KL8_SITE) and what is wrong.
std::string site_host_problem(const std::optional<std::string>& site_flag,
                              const char* environment_value);

// choose_site_host with the process's own KL8_SITE.
Text site_host_from_environment(const std::optional<std::string>& site_flag = std::nullopt);

}  // namespace kl8
