#include "features/app/startup_error_view.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

StartupErrorView::StartupErrorView(const QString& errorText, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("startupError"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* text = new QLabel(errorText, this);
    text->setObjectName(QStringLiteral("errorText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto* quit = new QPushButton(QStringLiteral("Quit"), this);
    quit->setObjectName(QStringLiteral("quit"));
    connect(quit, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
    layout->addWidget(quit, 0, Qt::AlignHCenter);
    layout->addStretch();
}
