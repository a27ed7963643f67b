#pragma once

#include <span>
#include <string>

namespace standin {

// "admin_bgservice [--listen ADDRESS] [--data-dir DIR] [--fault LIST]": the privileged background service. Serves
// kcore.Core and adminbgservice.KorvaneAdminBG in plaintext, admitting only calls that carry the control secret
// (KORVANE_CORE_SECRET, else the one in "control.secret", else a new one written there), until a termination
// signal. Returns the empty text after a clean end, else the reason it could not run.
std::string runBackgroundService(std::span<const std::string> args);

} // namespace standin
