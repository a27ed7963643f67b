/*
 * Supplies preset signing answers, filled in by the constructor and open to change through public
 * fields.
 */
#include "platform/code_signing.h"

#include <QStringList>

namespace host {

FakeCodeSigning::FakeCodeSigning()
    : information(SigningInformation{
          QVariantMap{{QStringLiteral("com.apple.developer.system-extension.install"), true},
                      {QStringLiteral("com.apple.developer.networking.networkextension"),
                       QStringList{QStringLiteral("packet-tunnel-provider")}}},
          QStringLiteral("LINUXSTANDIN")}) {}

// The answer is extensionPresent whatever the path; lastAskedPath is mutable so that this const
// query can record it.
bool FakeCodeSigning::bundleContains(const QString& relativePath) const {
    lastAskedPath = relativePath;
    return extensionPresent;
}

} // namespace host
