#pragma once

#include "features/shortcut/keyboard_const.h"
#include "state/providers.h"

#include <QWidget>

// The application-wide shortcuts around the root's content, with Ctrl where a Mac has Cmd: Ctrl+W hides the window
// (CloseWindowIntent), Ctrl+, looks for the root navigator and goes no further (OpenSettingsIntent; the tray's
// Settings entry opens the settings), Ctrl+V offers the clipboard's text in the add-profile sheet (PasteIntent),
// Select activates the focused control. Each needs exactly its modifiers and also fires on key repeat; a text field
// with the focus keeps its own editing keys.
class ShortcutWrapper final : public QWidget {
public:
    ShortcutWrapper(platform::ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);

    void invoke(CloseWindowIntent);
    void invoke(OpenSettingsIntent);
    void invoke(PasteIntent);

private:
    platform::ProviderContainer& container_;
};
