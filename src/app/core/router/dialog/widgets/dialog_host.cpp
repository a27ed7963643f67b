/*
 * Finds the factory for a dialog by the type of its arguments, and keeps a DialogHost attached to
 * the root navigator key from its construction to its destruction.
 */
#include "core/router/dialog/widgets/dialog_host.h"

#include <QDialog>

#include <stdexcept>

namespace dialog_result {
void closeWith(QDialog*, std::any) { throw std::logic_error("not built yet"); }
} // namespace dialog_result

QDialog* DialogViews::build(const std::any& args, QWidget* window) const {
    // The lookup uses the exact type held in the any: arguments of a merely convertible type find
    // no factory and give null.
    const auto found = factories_.find(std::type_index(args.type()));
    return found == factories_.end() ? nullptr : found->second(args, window);
}

DialogViews appDialogViews() { return {}; }

DialogHost::DialogHost(platform::ProviderContainer& container, DialogViews views, QWidget* window)
    : QObject(window)
    , key_(container.read(rootNavKeyProvider))
    , window_(window)
    , views_(std::move(views)) {
    // Comes last, so the key is given a host whose members are all set.
    key_->attach(this);
}

DialogHost::~DialogHost() { key_->detach(this); }

std::shared_ptr<DialogRoute> DialogHost::pushDialog(DialogView view) { return push(std::move(view), std::nullopt); }

std::shared_ptr<DialogRoute> DialogHost::pushSheet(DialogView view, bool scrollControlled) {
    return push(std::move(view), scrollControlled);
}

QList<QDialog*> DialogHost::openViews() const { return {}; }

std::shared_ptr<DialogRoute> DialogHost::push(DialogView, std::optional<bool>) {
    throw std::logic_error("not built yet");
}
