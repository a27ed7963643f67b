#pragma once

#include "core/router/dialog/profile_dialog_args.h"

#include <QDialog>
#include <QStringList>

namespace platform {
class ProviderContainer;
}
class QPushButton;
class Translations;

// Which inactive subscriptions to delete: every entry starts ticked; closes with the ticked ids, or nothing.
class RemoveInactiveProfilesDialog final : public QDialog {
    Q_OBJECT

public:
    RemoveInactiveProfilesDialog(const RemoveInactiveProfilesDialogArgs& args, platform::ProviderContainer& container,
                                 QWidget* parent);

    // "Expired on <date>", "No traffic left", "Updates failing since <date>" and their forms without a date.
    static QString reasonText(const InactiveProfile& entry, const Translations& t);

    const QStringList& selection() const { return selection_; }

private:
    void toggle(const QString& id, bool ticked);

    QStringList selection_;
    QPushButton* remove_;
    std::shared_ptr<const Translations> texts_;
};
