#pragma once

#include "state/providers.h"

#include <QString>

#include <memory>

class QBoxLayout;
class QLabel;
class QUrl;
class QWidget;
class Translations;

// What the dialog views share.
namespace dialog_support {

// The texts of the chosen language; English while they are still loading.
std::shared_ptr<const Translations> textsOf(platform::ProviderContainer& container);

// Puts text on the clipboard without waiting; then the toast "Copied to clipboard" when toast is set. A refusal
// is logged.
void copyText(platform::ProviderContainer& container, const QString& text, bool toast);

// Opens the link in the browser without waiting. When no browser opens it, the link goes to the clipboard and an
// error toast says so.
void openLink(platform::ProviderContainer& container, const QUrl& url);

// A dialog title in the heading style.
QLabel* titleLabel(const QString& text, QWidget* parent);

} // namespace dialog_support
