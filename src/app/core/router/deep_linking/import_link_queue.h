#pragma once

#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Import links from outside are asked about one at a time: another program may open hundreds at once, and each would
// otherwise stack its own "Add profile?" prompt. Links that arrive while one is asked wait in a short queue, in
// order; a link already asked or waiting is not queued again; past the queue they are dropped and the drop is
// logged once the queue has run dry.
class ImportLinkQueue : public std::enable_shared_from_this<ImportLinkQueue> {
public:
    // Asks about one link (the confirmation, then the add-profile sheet); completes when that is over.
    using Prompt = std::function<QCoro::Task<void>(const QString& link)>;

    static constexpr qsizetype maxWaiting = 4;

    explicit ImportLinkQueue(Prompt prompt) : prompt_(std::move(prompt)) {}

    enum class Offer { asked, queued, duplicate, dropped };
    Offer offer(const QString& link);

    bool isAsking() const { return asking_.has_value(); }
    qsizetype waiting() const { return waiting_.size(); }

private:
    QCoro::Task<void> askInTurn();

    Prompt prompt_;
    std::optional<QString> asking_;
    QStringList waiting_;
    int dropped_ = 0;
};

// The run's queue; its prompt is the bottom-sheet service's deep-link import.
extern const platform::Provider<std::shared_ptr<ImportLinkQueue>> importLinkQueueProvider;
