/*
 * Declares the page that turns a notifier's states into widgets and the user's edits into notifier
 * calls. The widgets belong to their Qt parents, so the pointers here are plain and are not
 * deleted by hand; those that start as null are made later, when the first state or the
 * configuration arrives.
 */
#pragma once

#include "async/subscription.h"
#include "features/profile/notifier/profile_details_notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class ProviderContainer;
}
class BusyIndicator;
class CustomTextFormField;
class JsonEditor;
class QCheckBox;
class ErrorBodyPlaceholder;
class QLabel;
class QPlainTextEdit;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QVBoxLayout;
class Translations;

// One stored profile: its name, automatic updates and interval, subscription figures, and its outbounds and
// endpoints in the configuration editor (or as plain text when they are not JSON). Nothing is stored before Save.
class ProfileDetailsPage final : public QWidget {
    Q_OBJECT

public:
    ProfileDetailsPage(platform::ProviderContainer& container, QString id, QWidget* parent = nullptr);
    ~ProfileDetailsPage() override;

    // The Save action: checks the name, saves, and goes back once stored.
    void save();
    // Null until the configuration has loaded as JSON. At most one of this and plainEditor() is
    // set, as the first configuration decides the kind.
    JsonEditor* editor() const { return editor_; }
    QPlainTextEdit* plainEditor() const { return plain_; }
    static void setAnimationsEnabled(bool enabled);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState(const platform::AsyncValue<ProfileDetailsState>& value);
    void buildForm(const ProfileDetailsState& state);
    void updateForm(const ProfileDetailsState& state);
    void showConfig(const platform::AsyncValue<ProfileDetailsConfig>& config);
    void showIntervalBlock(bool shown, bool animate);
    UserOverride shownOverride() const;
    void editOverride(const std::function<void(UserOverride&)>& change);
    ProfileDetailsNotifier& notifier() const;
    std::shared_ptr<const Translations> texts() const;

    // Not owned; must outlive the page and any save still running.
    platform::ProviderContainer& container_;
    QString id_;
    // The last state shown, empty before the first; edits start from its override.
    std::optional<ProfileDetailsState> shown_;
    QPushButton* save_;
    QStackedWidget* body_;
    BusyIndicator* loading_;
    ErrorBodyPlaceholder* error_;
    QWidget* content_ = nullptr;
    QScrollArea* formArea_ = nullptr;
    QVBoxLayout* form_ = nullptr;
    CustomTextFormField* name_ = nullptr;
    QCheckBox* autoUpdateOff_ = nullptr;
    QWidget* intervalBlock_ = nullptr;
    QPropertyAnimation* intervalSizing_ = nullptr;
    QLabel* intervalText_ = nullptr;
    QSlider* interval_ = nullptr;
    QStackedWidget* configArea_ = nullptr;
    QLabel* configError_ = nullptr;
    QWidget* configLoading_ = nullptr;
    JsonEditor* editor_ = nullptr;
    QPlainTextEdit* plain_ = nullptr;
    // True while a save runs, which keeps Save disabled.
    bool saving_ = false;
    // The callback captures this page. Being declared last, the subscriptions are destroyed before
    // the members that the callback uses.
    std::vector<platform::Subscription> subscriptions_;
};
