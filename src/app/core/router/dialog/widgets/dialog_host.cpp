#include "core/router/dialog/widgets/dialog_host.h"

#include "core/logger/logger.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>

namespace {

const QString valueHolderName = QStringLiteral("dialogValue");

// The value a dialog closed with, kept on the dialog until its route has read it.
class DialogValue final : public QObject {
public:
    explicit DialogValue(QObject* parent) : QObject(parent) { setObjectName(valueHolderName); }
    std::any value;
};

DialogValue* valueHolderOf(QDialog* dialog) {
    return dynamic_cast<DialogValue*>(dialog->findChild<QObject*>(valueHolderName, Qt::FindDirectChildrenOnly));
}

// Keeps a view that the user may not dismiss open: Escape and the window's close button do nothing; the view's
// own buttons and the route's removal still close it.
class NoDismissal final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
        // QDialog::done() closes behind a filter of its own, which sees the event first; every other close is
        // the window's close button or a stray close() and is refused.
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The toolkit's default share of the height for a sheet without scroll control.
constexpr double sheetDefaultHeightShare = 9.0 / 16.0;
constexpr qreal sheetCornerRadius = 28;

void placeSheet(QDialog* sheet, QWidget* window, bool scrollControlled) {
    sheet->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    sheet->setObjectName(sheet->objectName().isEmpty() ? QStringLiteral("bottomSheet") : sheet->objectName());
    const QRect area = window->rect();
    const int maxHeight = scrollControlled ? area.height()
                                           : static_cast<int>(area.height() * sheetDefaultHeightShare);
    const int height = std::clamp(std::max(sheet->sizeHint().height(), sheet->minimumHeight()), 0, maxHeight);
    sheet->setFixedSize(area.width(), height);
    sheet->move(window->mapToGlobal(QPoint(0, area.height() - height)));
    // Rounded top corners, square bottom corners.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, area.width(), height + sheetCornerRadius), sheetCornerRadius,
                         sheetCornerRadius);
    sheet->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

} // namespace

namespace dialog_result {
void closeWith(QDialog* dialog, std::any value) {
    DialogValue* holder = valueHolderOf(dialog);
    if (!holder)
        holder = new DialogValue(dialog);
    holder->value = std::move(value);
    dialog->done(QDialog::Accepted);
}
} // namespace dialog_result

QDialog* DialogViews::build(const std::any& args, QWidget* window) const {
    const auto found = factories_.find(std::type_index(args.type()));
    return found == factories_.end() ? nullptr : found->second(args, window);
}

DialogHost::DialogHost(platform::ProviderContainer& container, DialogViews views, QWidget* window)
    : QObject(window)
    , key_(container.read(rootNavKeyProvider))
    , window_(window)
    , views_(std::move(views)) {
    key_->attach(this);
}

DialogHost::~DialogHost() { key_->detach(this); }

std::shared_ptr<DialogRoute> DialogHost::pushDialog(DialogView view) { return push(std::move(view), std::nullopt); }

std::shared_ptr<DialogRoute> DialogHost::pushSheet(DialogView view, bool scrollControlled) {
    return push(std::move(view), scrollControlled);
}

QList<QDialog*> DialogHost::openViews() const {
    QList<QDialog*> views;
    for (const auto& view : open_)
        if (view && view->isVisible())
            views.append(view);
    return views;
}

std::shared_ptr<DialogRoute> DialogHost::push(DialogView view, std::optional<bool> sheetScrollControlled) {
    if (!window_)
        return nullptr;
    // A view stacks on the one shown last, which it then blocks as well.
    const QList<QDialog*> shown = openViews();
    QWidget* parent = shown.isEmpty() ? window_.data() : shown.last();
    QDialog* dialog = views_.build(view.args, parent);
    if (!dialog) {
        appLogger(QStringLiteral("DialogHost"))
            .warning(u"no view for the dialog arguments " % QString::fromLatin1(view.args.type().name()));
        return nullptr;
    }
    auto route = std::make_shared<DialogRoute>();
    const std::weak_ptr<DialogRoute> weak = route;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!view.barrierDismissible)
        dialog->installEventFilter(new NoDismissal(dialog));
    connect(dialog, &QDialog::finished, dialog, [weak, dialog](int result) {
        const auto target = weak.lock();
        if (!target)
            return;
        std::optional<std::any> value;
        if (DialogValue* holder = valueHolderOf(dialog); holder && result == QDialog::Accepted)
            value = std::move(holder->value);
        target->complete(std::move(value));
    });
    // A view that goes with its window before it closed completes as dismissed.
    connect(dialog, &QObject::destroyed, [weak] {
        if (const auto target = weak.lock())
            target->complete(std::nullopt);
    });
    route->setRemover([target = QPointer<QDialog>(dialog)] {
        if (target)
            target->done(QDialog::Rejected);
    });
    open_.removeAll(nullptr);
    open_.append(dialog);
    if (sheetScrollControlled)
        placeSheet(dialog, window_, *sheetScrollControlled);
    // Window-modal and shown without a nested event loop; the route tells when it closes.
    dialog->open();
    return route;
}
