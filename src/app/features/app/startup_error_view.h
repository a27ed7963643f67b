#pragma once

#include <QWidget>

// What start-up shows when a step it cannot do without failed: the error's text and a button that quits.
class StartupErrorView final : public QWidget {
public:
    explicit StartupErrorView(const QString& errorText, QWidget* parent = nullptr);
};
