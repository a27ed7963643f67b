#include "features/app/startup_error_view.h"

#include "core/theme/widget/material_controls.h"
#include "features/common/widget/shared_views.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

StartupErrorView::StartupErrorView(const QString& errorText, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("startupError"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 32);
    auto* error = new ErrorBodyPlaceholder(errorText, Glyph::errorOutline, this);
    // As wide as a dialog's body at the most, centred between stretches (an alignment would squeeze the text).
    error->setMaximumWidth(560);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(error, 100);
    row->addStretch(1);
    layout->addLayout(row, 1);
    // Start-up texts may be what failed: the button's label is fixed.
    auto* quit = material::button(QStringLiteral("Quit"), material::Kind::filled, this);
    quit->setObjectName(QStringLiteral("quit"));
    connect(quit, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
    layout->addWidget(quit, 0, Qt::AlignHCenter);
}

void StartupErrorView::placeWindow(QWidget* window, QSize size) {
    if (window->isVisible())
        return;
    window->resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}
