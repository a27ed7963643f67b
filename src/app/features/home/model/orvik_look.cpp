/*
 * Turns the connection state into what the home screen shows and does, in functions that keep no
 * state. orvikLookOf reduces the state to one look, from which the texts and the light or dark
 * choice follow. The failure details and the tap action are read from the state itself, because a
 * look no longer tells an error from a failed disconnect, or a reload from a settled value.
 */
#include "features/home/model/orvik_look.h"

#include "gen/translations.h"

namespace {

// The error's type is found by throwing it again and catching the one type of interest; anything
// else gives no failure.
std::optional<ConnectionFailure> failureOfError(const platform::Error& error) {
    try {
        error.rethrow();
    } catch (const ConnectionFailure& failure) {
        return failure;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

bool isBusy(OrvikLook look) {
    return look == OrvikLook::connecting || look == OrvikLook::waiting || look == OrvikLook::disconnecting ||
           look == OrvikLook::hotReloading;
}

bool isDark(OrvikLook look) {
    return !isLit(look);
}

bool isLit(OrvikLook look) {
    return look == OrvikLook::connected || look == OrvikLook::hotReloading;
}

OrvikLook orvikLookOf(const ConnectionState& state) {
    // The error is tested first, so a value is considered only when there is none.
    if (state.hasError())
        return OrvikLook::failed;
    const ConnectionStatus* status = state.valueOrNull();
    if (!status)
        return OrvikLook::loading;
    // A Disconnected value that carries a failure looks failed, not disconnected. The last branch
    // tests no type: an alternative added to the variant would end up there as hotReloading.
    return std::visit(
        [](const auto& value) {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, Disconnected>)
                return value.connectionFailure ? OrvikLook::failed : OrvikLook::disconnected;
            else if constexpr (std::is_same_v<V, Connecting>)
                return OrvikLook::connecting;
            else if constexpr (std::is_same_v<V, Waiting>)
                return OrvikLook::waiting;
            else if constexpr (std::is_same_v<V, NoAvailableProxies>)
                return OrvikLook::noProxies;
            else if constexpr (std::is_same_v<V, Connected>)
                return OrvikLook::connected;
            else if constexpr (std::is_same_v<V, Disconnecting>)
                return OrvikLook::disconnecting;
            else
                return OrvikLook::hotReloading;
        },
        status->value());
}

QString statusTextOf(OrvikLook look, const Translations& t) {
    switch (look) {
    case OrvikLook::loading:
        return QString();
    case OrvikLook::disconnected:
        return t.pages().home().off();
    case OrvikLook::connecting:
        return t.connection().connecting();
    case OrvikLook::waiting:
        return t.connection().waiting();
    case OrvikLook::noProxies:
        return t.connection().noAvailableProxies();
    case OrvikLook::connected:
        return t.pages().home().protected_();
    case OrvikLook::hotReloading:
        return t.connection().hotReloading();
    case OrvikLook::disconnecting:
        return t.connection().disconnecting();
    case OrvikLook::failed:
        return t.connection().failed();
    }
    // Reached only by a value outside the enum, since the switch names each look.
    return QString();
}

std::optional<QString> hintOf(OrvikLook look, const Translations& t) {
    if (look == OrvikLook::disconnected)
        return t.pages().home().tapToProtect();
    if (look == OrvikLook::failed)
        return t.connection().tapToRetry();
    return std::nullopt;
}

std::optional<ConnectionFailure> buttonFailureOf(const ConnectionState& state) {
    // An error of another type does not end the search; a Disconnected value may still hold a
    // failure.
    if (const auto* error = state.errorOrNull()) {
        if (auto failure = failureOfError(*error))
            return failure;
    }
    if (const ConnectionStatus* status = state.valueOrNull()) {
        if (const auto* disconnected = std::get_if<Disconnected>(&status->value()))
            return disconnected->connectionFailure;
    }
    return std::nullopt;
}

// Loading is tested before the value is read, so a reload that still carries a connected value
// looks connected but ignores taps. Connecting, waiting and connected values all give toggle.
FaceTap faceTapOf(const ConnectionState& state) {
    if (state.hasError())
        return FaceTap::connect;
    if (state.isLoading())
        return FaceTap::none;
    const ConnectionStatus& status = state.value();
    if (status.is<Disconnected>())
        return FaceTap::connect;
    if (status.is<Disconnecting>())
        return FaceTap::none;
    return FaceTap::toggle;
}
