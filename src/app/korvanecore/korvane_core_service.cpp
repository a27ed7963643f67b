#include "korvanecore/korvane_core_service.h"

#include <stdexcept>

using platform::Unit;

namespace {
[[noreturn]] void notBuilt() {
    throw std::logic_error("not built yet");
}
} // namespace

KorvaneCoreService::KorvaneCoreService(platform::Ref ref, std::unique_ptr<CoreInterface> coreInterface,
                                       platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , InfraLogger(QStringLiteral("KorvaneCoreService"))
    , ref_(std::move(ref))
    , coreInterface_(std::move(coreInterface))
    , clock_(clock) {}

KorvaneCoreService::~KorvaneCoreService() = default;

QCoro::Task<void> KorvaneCoreService::init() {
    notBuilt();
}
KorvaneCoreService::Task<Unit> KorvaneCoreService::setup() {
    notBuilt();
}
KorvaneCoreService::Task<Unit, ConnectionFailure> KorvaneCoreService::start(QString, QString, bool) {
    notBuilt();
}
KorvaneCoreService::Task<Unit> KorvaneCoreService::stop() {
    notBuilt();
}
KorvaneCoreService::Task<Unit> KorvaneCoreService::reload(QString, QString, bool) {
    notBuilt();
}
KorvaneCoreService::Task<Unit> KorvaneCoreService::restart(QString, QString, bool) {
    notBuilt();
}
KorvaneCoreService::Task<Unit> KorvaneCoreService::changeOptions(SingboxConfigOption) {
    notBuilt();
}
KorvaneCoreService::Task<Unit> KorvaneCoreService::validateConfigByPath(QString, QString) {
    notBuilt();
}
KorvaneCoreService::Task<QString> KorvaneCoreService::generateFullConfigByPath(QString) {
    notBuilt();
}
KorvaneCoreService::Task<kcore::LANIPResponse> KorvaneCoreService::getLANIP() {
    notBuilt();
}
PendingFetchUrl KorvaneCoreService::fetchUrl(QString, QString) {
    notBuilt();
}
KorvaneCoreService::Task<Unit> KorvaneCoreService::selectOutbound(QString, QString) {
    notBuilt();
}
KorvaneCoreService::Task<Unit> KorvaneCoreService::urlTest(QString, QStringList) {
    notBuilt();
}
KorvaneCoreService::Task<Unit> KorvaneCoreService::speedTest(QString, qint64, bool) {
    notBuilt();
}
KorvaneCoreService::Task<Unit> KorvaneCoreService::startDeepSearch(QString) {
    notBuilt();
}
KorvaneCoreService::Task<Unit> KorvaneCoreService::clearSpeedTests() {
    notBuilt();
}
KorvaneCoreService::Task<Unit> KorvaneCoreService::resetTunnel() {
    notBuilt();
}
platform::Stream<CoreStatus> KorvaneCoreService::watchStatus() {
    notBuilt();
}
platform::Stream<std::optional<kcore::OutboundGroup>> KorvaneCoreService::watchGroup() {
    notBuilt();
}
platform::Stream<kcore::OutboundGroupList> KorvaneCoreService::watchActiveGroups() {
    notBuilt();
}
platform::Stream<kcore::SystemInfo> KorvaneCoreService::watchStats() {
    notBuilt();
}
QCoro::Task<void> KorvaneCoreService::startListeningLogs(QString, std::shared_ptr<CoreClient>) {
    notBuilt();
}
void KorvaneCoreService::listenSingle(const QString&, const StreamFactory&) {
    notBuilt();
}
QCoro::Task<void> KorvaneCoreService::stopListenSingle(QString) {
    notBuilt();
}
LoggingLevel KorvaneCoreService::getLogLevel(kcore::LogLevel) {
    notBuilt();
}
void KorvaneCoreService::startListeningStatus(const std::shared_ptr<CoreClient>&) {
    notBuilt();
}
