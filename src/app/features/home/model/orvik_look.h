#pragma once

#include "features/connection/model/connection_status.h"
#include "state/async_value.h"

#include <QString>

#include <optional>

class Translations;

// The visual state of the home screen, derived from the connection state.
enum class OrvikLook { loading, disconnected, connecting, waiting, noProxies, connected, hotReloading, disconnecting, failed };

// Connecting, waiting, disconnecting or applying changes.
bool isBusy(OrvikLook look);
// Every look but connected and hotReloading keeps the dark background and light text.
bool isDark(OrvikLook look);
// Connected or hotReloading: the rays, the glow and the light background.
bool isLit(OrvikLook look);

using ConnectionState = platform::AsyncValue<ConnectionStatus>;

// An error is failed; otherwise the current value, or the earlier one a loading state still carries; no value at
// all is loading.
OrvikLook orvikLookOf(const ConnectionState& state);

// The status text under the button and its optional hint.
QString statusTextOf(OrvikLook look, const Translations& t);
std::optional<QString> hintOf(OrvikLook look, const Translations& t);

// The failure whose details the hint opens: an error that is a ConnectionFailure, else the failure of a
// Disconnected value (current or carried).
std::optional<ConnectionFailure> buttonFailureOf(const ConnectionState& state);

// What a tap on the face does, decided from the connection state itself.
enum class FaceTap { connect, toggle, none };
FaceTap faceTapOf(const ConnectionState& state);

// The face's diameter for the width available to the body.
constexpr double buttonDiameterFor(double availableWidth) {
    return availableWidth >= 420 ? 200 : 180;
}
