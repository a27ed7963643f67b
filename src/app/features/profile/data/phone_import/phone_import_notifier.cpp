/*
 * Finds the computer's address in the local network, starts the phone import server on it and
 * turns the server's signals into new states. build() may suspend in the search and in loading the
 * translations, but not between the server's start and onDispose, so a started server has its
 * closer. Each change copies the current state, alters the copy and sets it, and is dropped while
 * there is no state.
 */
#include "features/profile/data/phone_import/phone_import_notifier.h"

#include "core/localization/locale_preferences.h"
#include "core/localization/translations_provider.h"
#include "core/utils/clock_provider.h"
#include "features/common/lan/local_network.h"

#include <QPointer>

QCoro::Task<PhoneImportState> PhoneImport::build(platform::Ref ref) {
    QPointer<PhoneImport> self(this);
    auto source = ref.read(lanAddressSourceProvider);
    auto looking = findLanIp(source, *ref.read(clockProvider));
    const std::optional<QHostAddress> address = co_await looking;
    // After each wait the notifier or its ref may be gone; the test must come before either is
    // used again.
    if (!self || !ref.isActive())
        co_return PhoneImportState{};
    if (!isReachableLanAddress(address))
        throw PhoneImportNoNetwork();

    auto loading = ref.readFuture(translationsProvider);
    const std::shared_ptr<const Translations> translations = co_await loading;
    if (!self || !ref.isActive())
        co_return PhoneImportState{};
    const QString language = ref.read(localePreferencesProvider).languageCode();
    const PhoneImportStarter start = ref.read(phoneImportStarterProvider);
    auto started = start(*address, PhoneImportTexts::of(*translations, language));
    if (!started)
        throw PhoneImportStartFailure(started.error().toStdString());

    std::shared_ptr<PhoneImportServer> server = std::move(*started);
    // The dispose handler below holds the server too, so it stays alive until closed even if the
    // notifier goes first.
    server_ = server;
    QObject::connect(server.get(), &PhoneImportServer::entryReceived, this, [this](const PhoneEntry& entry) {
        const State now = state();
        const auto* current = now.valueOrNull();
        if (!current)
            return;
        PhoneImportState next = *current;
        next.entries.append(entry);
        setState(State::data(std::move(next)));
    });
    QObject::connect(server.get(), &PhoneImportServer::lockedNow, this, [this] {
        const State now = state();
        const auto* current = now.valueOrNull();
        if (!current)
            return;
        PhoneImportState next = *current;
        next.locked = true;
        setState(State::data(std::move(next)));
    });
    ref.onDispose([self, server] {
        // Signals are cut first, so closing cannot set a state. server_ may already hold the
        // server of a newer build, which must stay.
        server->disconnect();
        server->close();
        if (self && self->server_ == server)
            self->server_.reset();
    });
    co_return PhoneImportState{server->url(), {}, false};
}

void PhoneImport::handled(const PhoneEntry& entry) {
    const State now = state();
    const auto* current = now.valueOrNull();
    if (!current)
        return;
    if (server_)
        server_->handled();
    PhoneImportState next = *current;
    // Entries that compare equal go together, so one call also removes duplicates.
    next.entries.removeAll(entry);
    setState(State::data(std::move(next)));
}

const platform::Provider<PhoneImportStarter> phoneImportStarterProvider{
    "phoneImportStarterProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> PhoneImportStarter { return &PhoneImportServer::start; }};

const platform::AsyncNotifierProvider<PhoneImport> phoneImportProvider{"phoneImportProvider",
                                                                       platform::Lifetime::autoDispose()};
