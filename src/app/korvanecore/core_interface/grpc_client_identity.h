#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

// The client's own certificate and key for the mutual-TLS channel to the core.
struct GrpcClientIdentity {
    QString certificatePem; // X.509, CN "KorvaneClient", clientAuth only, self-signed
    QString privateKeyPem;  // RSA 2048, unencrypted PKCS#8

    bool operator==(const GrpcClientIdentity&) const = default;

    // A new identity valid from `now` for 3650 days. CPU-heavy: call it on a worker (see generateOnWorker).
    static GrpcClientIdentity generate(const QDateTime& now = QDateTime::currentDateTimeUtc());
    static QCoro::Task<GrpcClientIdentity> generateOnWorker();

    // "client.crt" and "client.key" in `directory` when they are usable at `now`, else a new identity written
    // there (key first, each file replaced atomically, the key private to the owner from its first byte).
    // Throws when a new identity cannot be made or written.
    static QCoro::Task<GrpcClientIdentity> loadOrCreate(QString directory,
                                                        QDateTime now = QDateTime::currentDateTimeUtc());

    // Both texts are the expected PEM and the certificate stays valid for more than 30 days after `now`.
    static bool isUsable(const QString& certificatePem, const QString& privateKeyPem, const QDateTime& now);
};
