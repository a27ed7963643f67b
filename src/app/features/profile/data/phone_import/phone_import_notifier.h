#pragma once

#include "features/profile/data/phone_import/phone_import_server.h"
#include "state/providers.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <stdexcept>

// Starts a server for the address the state holder found; tests bind it elsewhere (the loopback address).
using PhoneImportStarter =
    std::function<std::expected<std::unique_ptr<PhoneImportServer>, QString>(const QHostAddress&, PhoneImportTexts)>;

extern const platform::Provider<PhoneImportStarter> phoneImportStarterProvider;

// The computer has no address in a local network that a phone could reach.
struct PhoneImportNoNetwork : std::runtime_error {
    PhoneImportNoNetwork()
        : std::runtime_error("no local network") {}
};

// The server could not be started on the address.
struct PhoneImportStartFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PhoneImportState {
    QUrl url;
    QList<PhoneEntry> entries;
    bool locked = false;

    bool operator==(const PhoneImportState&) const = default;
};

// Runs the phone import server while something watches it: the received texts not yet dealt with, and whether the
// server locked itself. Disposing closes the server; a new build makes a new server with a new token and port.
class PhoneImport : public platform::AsyncNotifier<PhoneImportState> {
public:
    QCoro::Task<PhoneImportState> build(platform::Ref ref) override;

    // The sheet reviewed the entry (imported or discarded it).
    void handled(const PhoneEntry& entry);

    // For tests: the running server, null while none runs.
    PhoneImportServer* server() const { return server_.get(); }

private:
    std::shared_ptr<PhoneImportServer> server_;
};

extern const platform::AsyncNotifierProvider<PhoneImport> phoneImportProvider;
