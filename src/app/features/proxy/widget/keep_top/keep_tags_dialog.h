/*
 * Declares a dialog whose state is one pick model held by value, with pointers to the widgets that
 * show it. The build steps share one column layout, and the rebuild and refresh steps stand apart
 * from them. The accessors hand out the model and some of the inner parts to callers.
 */
#pragma once

#include "async/subscription.h"
#include "core/theme/app_icons.h"
#include "core/router/dialog/keep_top_dialog_args.h"
#include "features/proxy/keep_top/keep_tags_model.h"
#include "state/providers.h"

#include <QDialog>

#include <memory>
#include <vector>

class KeepTagsRuns;
class ChosenTrayBox;
class KeepTagsRowMotion;
class KeepTagsTileDelegate;
class KeepTagsTileList;
class ProxyGridView;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class Translations;
class WrapRowLayout;

// The hand-picking dialog: filters, counts, sorts and chooses a profile's proxies and tests them in the core.
class KeepTagsDialog final : public QDialog {
public:
    KeepTagsDialog(const KeepTagsDialogArgs& args, platform::ProviderContainer& container, QWidget* parent = nullptr);
    ~KeepTagsDialog() override;

    KeepTagsModel& model() { return model_; }
    // Dereferences a pointer that starts null, so call it only once runs_ is set. The pointer
    // accessors below can return null instead.
    KeepTagsRuns& runs() { return *runs_; }
    ProxyGridView* pickList() const { return list_; }
    const KeepTagsRowMotion* rowMotion() const { return rowMotion_; }
    const ChosenTrayBox* chosenTray() const { return tray_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Naming the class inside the parameter list also declares it, so QVBoxLayout needs no forward
    // declaration above.
    void buildHeader(class QVBoxLayout* column);
    void buildFilters(class QVBoxLayout* column);
    void buildList(class QVBoxLayout* column);
    void buildTray(class QVBoxLayout* column);
    void rebuild();
    void refreshFilters();
    void refreshTray();
    void placeFloatingButtons();
    void stopTiles();
    QWidget* facetButton(const QString& title, const QString& anyLabel, Glyph glyph,
                         const std::vector<FacetOption>& options, const QStringList& selected, bool searchable,
                         std::function<void(QStringList)> onChange);
    QString countryLabel(const QString& key) const;

    platform::ProviderContainer& container_;
    KeepTagsDialogArgs args_;
    // Shared ownership keeps the texts alive for as long as the dialog holds them.
    std::shared_ptr<const Translations> texts_;
    // Child objects are deleted by the QWidget base after these members are gone, so a child
    // holding a reference to the model must not touch it while being destroyed.
    KeepTagsModel model_;
    KeepTagsRuns* runs_ = nullptr;
    bool confirmed_ = false;
    // Declared after the model, so these are destroyed before it and before the arguments.
    std::vector<platform::Subscription> subscriptions_;
    QString regionSearch_;

    // From here down the pointers start null; code that may run before the widgets are assigned
    // has to check them.
    QLabel* countPill_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* sortButton_ = nullptr;
    QWidget* filterRow_ = nullptr;
    WrapRowLayout* filterLayout_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QPushButton* fastest_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* shownCount_ = nullptr;
    QFrame* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QFrame* connectCard_ = nullptr;
    QWidget* connectAction_ = nullptr;
    QWidget* connecting_ = nullptr;
    QWidget* listArea_ = nullptr;
    ProxyGridView* list_ = nullptr;
    QLabel* noMatch_ = nullptr;
    KeepTagsTileList* rows_ = nullptr;
    KeepTagsTileDelegate* tileDelegate_ = nullptr;
    KeepTagsRowMotion* rowMotion_ = nullptr;
    QToolButton* speedButton_ = nullptr;
    QToolButton* pingButton_ = nullptr;
    ChosenTrayBox* tray_ = nullptr;
    QLabel* trayTitle_ = nullptr;
    QLabel* trayHint_ = nullptr;
    QWidget* trayStrip_ = nullptr;
    QPushButton* confirm_ = nullptr;
};
