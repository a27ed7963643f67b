#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace host {

// The running program's signing information as the build check reads it.
struct SigningInformation {
    std::optional<QVariantMap> entitlements; // none when the information carries no entitlements dictionary
    std::optional<QString> teamIdentifier;
};

// What the build check asks of the running program: its signing information and whether an item lies inside the
// application bundle.
class CodeSigning {
public:
    virtual ~CodeSigning() = default;
    // Nothing when the program's code object or its information cannot be obtained.
    virtual std::optional<SigningInformation> signingInformation() const = 0;
    virtual bool bundleContains(const QString& relativePath) const = 0;
};

// Linux has no code signatures or bundled extensions: the stand-in reports a build signed for the tunnel and an
// extension in place, unless a test scripts otherwise.
class FakeCodeSigning final : public CodeSigning {
public:
    FakeCodeSigning();
    std::optional<SigningInformation> signingInformation() const override { return information; }
    bool bundleContains(const QString& relativePath) const override;

    std::optional<SigningInformation> information;
    bool extensionPresent = true;
    mutable QString lastAskedPath;
};

} // namespace host
