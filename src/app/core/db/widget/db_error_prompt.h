#pragma once

#include "async/error.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class Translations;
class QMessageBox;

// The page of the wipe prompt: one alert centred on an empty page that says whether the saved data is damaged
// or from a newer version, and whose only way on is a confirmed wipe. The variant is decided once, from the error.
// A file in use by another program, a path taken by a folder, or data that cannot be written is never offered for
// wiping, and a wipe that could not keep its copy or read the old data replaced nothing: those variants say what
// is wrong and offer to try again.
class DbErrorPrompt final : public QWidget {
    Q_OBJECT
public:
    enum class Variant { broken, newer, inUse, notAFile, notWritable, noCopy, noSalvage };
    using LinkOpener = std::function<void(const QUrl&)>;

    static constexpr int maxContentWidth = 480;
    // The least width of the wipe question's text, as the app's dialogs give their bodies.
    static constexpr int confirmTextWidth = 360;
    static constexpr int maxErrorHeight = 140;

    // `onWipe` runs when the user confirmed the wipe, or (the other variants but newer) asked to try again. `openLink` opens
    // the release page (the system browser by default).
    DbErrorPrompt(const Translations& texts, const platform::Error& error, std::function<void()> onWipe,
                  LinkOpener openLink = {}, QWidget* parent = nullptr);

    Variant variant() const { return variant_; }
    // The web page of the latest release.
    static QUrl latestReleaseUrl();

private:
    void confirmWipe();

    Variant variant_;
    QString wipeText_;
    QString confirmText_;
    QString cancelText_;
    std::function<void()> onWipe_;
    LinkOpener openLink_;
};
