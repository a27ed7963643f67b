#pragma once

#include <Qt>

#include <QSet>

// The key sets dialogs and pages share. Enter on the numeric pad is Key_Enter (with the keypad modifier).
namespace KeyboardConst {
inline const QSet<int> select{Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter};
inline const QSet<int> activate{Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space};
inline const QSet<int> verticalArrows{Qt::Key_Up, Qt::Key_Down};
} // namespace KeyboardConst

// The application-wide keyboard intents.
struct CloseWindowIntent {};
struct OpenSettingsIntent {};
struct PasteIntent {};
