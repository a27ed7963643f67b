#pragma once

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <kcore.pb.h>

namespace platform {
class ProviderContainer;
}
class MeasurementTile;
class QLabel;
class QVBoxLayout;

// Why an outbound is not secure: the reason's explanation and the advice; boxed (error container) on a row,
// unboxed inside the note's dialog. Texts in Persian for the Persian interface, else English.
class InsecureProxyNote : public QFrame {
    Q_OBJECT
public:
    InsecureProxyNote(const kcore::OutboundInfo& info, bool boxed, bool persian, QWidget* parent = nullptr);
};

// The dialog of the insecure-proxy note, with one Close action.
class InsecureProxyNoteDialog : public QDialog {
    Q_OBJECT
public:
    InsecureProxyNoteDialog(const kcore::OutboundInfo& info, platform::ProviderContainer& container,
                            QWidget* parent = nullptr);
};

// The body of an outbound's details: why it failed, why it is not secure, its address, country, organisation,
// server and full tag, and the measurement tiles (ping, upload, download) that start their tests. It follows
// the outbound through show().
class OutboundInfoWidget : public QWidget {
    Q_OBJECT
public:
    OutboundInfoWidget(platform::ProviderContainer& container, QWidget* parent = nullptr);

    void setOutbound(const kcore::OutboundInfo& info);

private:
    platform::ProviderContainer& container_;
    QVBoxLayout* outer_;
    QWidget* content_ = nullptr;
    std::string shownKey_;
    QPointer<MeasurementTile> pingTile_;
    QPointer<MeasurementTile> uploadTile_;
    QPointer<MeasurementTile> downloadTile_;
};

// Whether the interface speaks Persian (the insecure views' own second language).
bool interfaceIsPersian(platform::ProviderContainer& container);
