/*
 * Provides a collapsible section widget and the builders that fill it with tuning rows. For a
 * section over one option record, RecordRows creates the rows, and each row adds an updater to a
 * shared list. attach() subscribes to the record and runs that list at each change, so an edit
 * travels from the row to the stored record and back to the display. attach() is called after the
 * rows are made, so that its immediate first run fills them all. The noise section spans four
 * separate preferences and wires its listeners and reset itself.
 */
#include "features/settings/widget/warp_tuning_sections.h"

#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/material_controls.h"
#include "features/settings/model/warp_options_logic.h"
#include "features/settings/widget/chain_glyphs.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace wo = warp_options;

// --- WarpTuningSection ---

WarpTuningSection::WarpTuningSection(platform::ProviderContainer& container, Glyph glyph, const QString& title,
                                     QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new PreferenceRow(glyph, title, this);
    header_->setObjectName(u"sectionHeader"_s);
    reset_ = material::iconButton(chain_glyphs::restart, dialog_support::textsOf(container)->common().reset());
    reset_->setObjectName(u"sectionReset"_s);
    header_->addTrailing(reset_);
    auto* arrow = new QLabel;
    arrow->setFixedSize(40, 40);
    arrow->setAlignment(Qt::AlignCenter);
    // setExpanded() casts this member back to QLabel to set the pixmap, so whatever is stored here
    // must be a QLabel.
    arrow_ = arrow;
    header_->addTrailing(arrow_);
    column->addWidget(header_);
    body_ = new QWidget(this);
    rows_ = new QVBoxLayout(body_);
    // The rows sit indented under the header.
    rows_->setContentsMargins(24, 0, 0, 0);
    rows_->setSpacing(0);
    column->addWidget(body_);
    // The header just flips the stored state; the reset button only emits resetRequested, and the
    // builder that knows the preferences does the actual reset.
    connect(header_, &PreferenceRow::activated, this, [this] { setExpanded(!expanded_); });
    connect(reset_, &QToolButton::clicked, this, &WarpTuningSection::resetRequested);
    // Both setters touch the header, the reset button, the arrow and the body, so the first state
    // is set once all of them exist.
    setExpanded(false);
    setCustomized(false);
}

// The reset button and the arrow take turns: a customized section shows reset, one at its defaults
// shows the arrow. The header still expands and collapses the section in both cases, since the
// click is handled by the header row.
void WarpTuningSection::setCustomized(bool customized) {
    customized_ = customized;
    const auto t = dialog_support::textsOf(container_);
    header_->setSubtitle(customized ? t->pages().settings().chain().warp().customized() : t->common().auto_());
    header_->setSubtitleRole(customized ? QPalette::Highlight : QPalette::PlaceholderText);
    reset_->setVisible(customized);
    arrow_->setVisible(!customized);
}

// Only the body is shown or hidden, so the header stays in place to open the section again. The
// arrow is rendered for the current pixel ratio at each call.
void WarpTuningSection::setExpanded(bool expanded) {
    expanded_ = expanded;
    body_->setVisible(expanded);
    static_cast<QLabel*>(arrow_)->setPixmap(AppIcons::icon(expanded ? Glyph::expandLess : Glyph::expandMore)
                                                .pixmap(QSize(24, 24), devicePixelRatioF()));
    header_->setAccessibleDescription(header_->subtitle());
}

// The builders make their rows without a parent, and this hands them to the body, which then owns
// them. Rows appear in the order of the calls.
void WarpTuningSection::addRow(QWidget* row) {
    row->setParent(body_);
    rows_->addWidget(row);
}

// isVisibleTo(parent) is false only when the section itself was hidden. When an ancestor is hidden
// instead, such as the whole page, it stays true and an open section is still open on return.
void WarpTuningSection::hideEvent(QHideEvent* event) {
    // A section taken away by the tunnel or endpoint comes back collapsed, as a new one would.
    if (!isVisibleTo(parentWidget()))
        setExpanded(false);
    QWidget::hideEvent(event);
}

namespace {

// The rows of one option record: each change writes a copy of the record as last shown with one field replaced.
template <typename R>
class RecordRows {
public:
    using Option = typename PreferencesNotifier<R, QString>::Provider;

    // Copies are cheap and meant to be made: they share the container, the option, the section and
    // one updater list. The option is held by pointer, so the provider must outlive the section's
    // rows.
    RecordRows(platform::ProviderContainer& container, const Option* option, WarpTuningSection* section)
        : container_(container)
        , option_(option)
        , section_(section)
        , updaters_(std::make_shared<std::vector<std::function<void(const R&)>>>()) {}

    template <typename F>
    void write(F R::*field, F value) const {
        // The record is read at the moment of writing, not when the row was built or a dialog
        // opened, so changes stored in between are kept. Writing 5 to jc, for example, copies the
        // current record, sets jc to 5 and stores the whole copy.
        R next = container_.read(*option_);
        next.*field = std::move(value);
        // The update is not waited for. The row changes when the listener set up in attach()
        // reports the new record, not here.
        platform::startDetached(container_.notifier(*option_).update(std::move(next)));
    }

    // Shown only while visibleWhen holds for the watched record.
    void showWhen(QWidget* row, std::function<bool(const R&)> visibleWhen) const {
        // The condition joins the same list as the value updaters, so it is checked again at each
        // change of the record. The row must already be in a section: showing a widget without a
        // parent would open it as a window of its own.
        updaters_->push_back([row, visibleWhen](const R& record) { row->setVisible(visibleWhen(record)); });
    }

    // Adds a row for a whole-number field and returns it, so that the caller can pass it on to
    // showWhen().
    PreferenceRow* number(Glyph glyph, const QString& title, qint64 R::*field) const {
        auto* row = tile(glyph, title);
        // Updaters never hold the rows object: it holds them.
        updaters_->push_back([row, field, container = &container_](const R& record) {
            row->setSubtitle(wo::autoOrNumber(record.*field, *dialog_support::textsOf(*container)));
        });
        // The builder's RecordRows is a local that is gone by the time of a click, so the handler
        // keeps its own copy. That makes no cycle, because the handler belongs to the row and not
        // to the updater list.
        QObject::connect(row, &PreferenceRow::activated, row, [rows = *this, title, field] {
            platform::startDetached(rows.editNumber(title, field));
        });
        return row;
    }

    // The plain case of textOf(): the field is shown as stored, and the edited text is written
    // straight back to it.
    PreferenceRow* text(Glyph glyph, const QString& title, QString R::*field) const {
        return textOf(glyph, title, [field](const R& r) { return r.*field; },
                      [rows = *this, field](const QString& value) { rows.write(field, value); });
    }

    // A text row over a value that is kept in another form (the scanner's lists).
    PreferenceRow* textOf(Glyph glyph, const QString& title, std::function<QString(const R&)> shown,
                          std::function<void(const QString&)> change) const {
        auto* row = tile(glyph, title);
        // Long texts stop after two lines.
        row->subtitleLabel()->setMaximumHeight(row->subtitleLabel()->fontMetrics().lineSpacing() * 2);
        // Only shown goes into the updater. change may hold a copy of the rows object, and storing
        // it here would make the list keep itself alive.
        updaters_->push_back([row, shown, container = &container_](const R& record) {
            const QString value = shown(record);
            row->setSubtitle(value.isEmpty() ? dialog_support::textsOf(*container)->common().auto_() : value);
        });
        // The dialog starts from the value stored at the time of the click, in the same text form
        // that the row shows. An empty value thus opens as an empty field, although the row reads
        // as auto.
        QObject::connect(row, &PreferenceRow::activated, row, [rows = *this, title, shown, change] {
            platform::startDetached(rows.editText(title, shown(rows.container_.read(*rows.option_)), change));
        });
        return row;
    }

    PreferenceRow* toggle(Glyph glyph, const QString& title, bool R::*field) const {
        auto* row = tile(glyph, title);
        auto* control = material::switchToggle();
        control->setObjectName(u"switch"_s);
        // The row handles the keyboard in place of the switch. Activating the row clicks the
        // switch, so both ways end in the one handler below.
        control->setFocusPolicy(Qt::NoFocus);
        row->addTrailing(control);
        // setChecked() does not emit clicked, so showing a stored value never starts another
        // write.
        updaters_->push_back([control, field](const R& record) { control->setChecked(record.*field); });
        // With false stored, a click arrives with on as true, the switch is put back to false, and
        // true is written. The updater turns the switch on when the new record arrives; if the
        // write fails, it still shows what is stored.
        QObject::connect(control, &QCheckBox::clicked, row, [rows = *this, control, field](bool on) {
            // The switch shows the stored value until the write lands.
            control->setChecked(rows.container_.read(*rows.option_).*field);
            rows.write(field, on);
        });
        QObject::connect(row, &PreferenceRow::activated, control, &QCheckBox::click);
        return row;
    }

    // Options are the strings to store, and label turns one into the text to show. The list must
    // not be empty, because the picker takes its first entry as the default.
    PreferenceRow* choice(const QString& title, QString R::*field, QStringList options,
                          std::function<QString(const QString&)> label) const {
        auto* row = tile(chain_glyphs::http, title);
        updaters_->push_back([row, field, label](const R& record) { row->setSubtitle(label(record.*field)); });
        QObject::connect(row, &PreferenceRow::activated, row, [rows = *this, title, field, options, label] {
            platform::startDetached(rows.pickChoice(title, field, options, label));
        });
        return row;
    }

    // Follows the record: the rows' values, which rows show, and whether the section is customized.
    void attach() const {
        // The section keeps the subscription. The callback holds the shared updater list rather
        // than this object, which the builder drops on return. It fires at once, so the rows have
        // their values before the section is first shown.
        section_->keep(container_.listen(
            *option_,
            [section = section_, updaters = updaters_](const R& record) {
                for (const auto& update : *updaters)
                    update(record);
                // Customized means that the record differs in some field from a
                // default-constructed one. Setting each field back by hand therefore clears the
                // mark just as a reset does.
                section->setCustomized(!(record == R{}));
            },
            {.fireImmediately = true}));
        // A reset covers the whole record. The rows are not touched here; they follow through the
        // listener above.
        QObject::connect(section_, &WarpTuningSection::resetRequested, section_, [rows = *this] {
            platform::startDetached(rows.container_.notifier(*rows.option_).reset());
        });
    }

private:
    // The row joins the section at once, so the order in which a builder calls the row methods is
    // the order on screen.
    PreferenceRow* tile(Glyph glyph, const QString& title) const {
        auto* row = new PreferenceRow(glyph, title);
        row->setObjectName(title);
        section_->addRow(row);
        return row;
    }

    // Arguments are taken by value because the coroutine is still running after its caller has
    // returned.
    QCoro::Task<void> editNumber(QString title, qint64 R::*field) const {
        const qint64 current = container_.read(*option_).*field;
        // The handler that owns this object can be destroyed while the dialog is open, so what is
        // needed after the wait is copied into the coroutine first.
        RecordRows rows = *this;
        // Zero is the unset value: a stored 0 opens as an empty field, a stored 30 opens as "30",
        // and the callback given to the dialog writes 0.
        auto asking = container_.notifier(dialogNotifierProvider)
                          .showSettingInput<QString>(title, current == 0 ? QString() : QString::number(current), {}, {},
                                                     {}, {}, [rows, field] { rows.write(field, qint64(0)); },
                                                     std::nullopt, true);
        const auto text = co_await asking;
        // No text means that the dialog gave no answer, and the record stays as it is. Text that
        // cannot be parsed is dropped below in the same way.
        if (!text)
            co_return;
        if (const auto value = wo::parseNumberTile(*text))
            rows.write(field, *value);
    }

    // After the wait this uses only its own copy of change, never the object it was called on. An
    // empty answer is still an answer and is passed on, which is how a text is cleared;
    // surrounding spaces are removed first.
    QCoro::Task<void> editText(QString title, QString current, std::function<void(const QString&)> change) const {
        auto asking = container_.notifier(dialogNotifierProvider)
                          .showSettingInput<QString>(title, current, {}, {}, {}, {}, [change] { change(QString()); });
        const auto text = co_await asking;
        if (text)
            change(text->trimmed());
    }

    QCoro::Task<void> pickChoice(QString title, QString R::*field, QStringList options,
                                 std::function<QString(const QString&)> label) const {
        // Copied before the wait for the same reason as in editNumber(): the object may be gone
        // when the dialog closes.
        RecordRows rows = *this;
        QString current = container_.read(*option_).*field;
        // An empty stored value reads as the first choice ("auto").
        if (current.isEmpty())
            current = options.first();
        // The dialog takes its labels as a finished map, so each option is translated up front, in
        // the language current at the click.
        QHash<QString, QString> labels;
        for (const QString& option : options)
            labels.insert(option, label(option));
        auto asking = container_.notifier(dialogNotifierProvider)
                          .showSettingRadio<QString>(title, options, current, options.first(), labels,
                                                     [](const QString& option) { return option; });
        // The picked option is written as it is. Choosing the first entry therefore stores that
        // string, not the empty value that also reads as the first choice.
        const auto picked = co_await asking;
        if (picked)
            rows.write(field, *picked);
    }

    platform::ProviderContainer& container_;
    const Option* option_;
    WarpTuningSection* section_;
    // Shared by all copies, so a row added through one copy is also updated by a listener attached
    // through another. The list holds row pointers without owning them; the rows belong to the
    // section's body.
    std::shared_ptr<std::vector<std::function<void(const R&)>>> updaters_;
};

} // namespace

namespace warp_sections {

WarpTuningSection* scannerSection(platform::ProviderContainer& container, const WarpHopPreferences& bundle,
                                  QWidget* parent) {
    const auto t = dialog_support::textsOf(container);
    const auto& texts = t->pages().settings().chain().warp().scanner();
    auto* section = new WarpTuningSection(container, chain_glyphs::radar, texts.title(), parent);
    section->setObjectName(u"scannerSection"_s);
    using R = SingboxWarpScannerOption;
    // Needs a bundle whose scanner is not null; WarpHopOptions tests this before it calls.
    RecordRows<R> rows(container, bundle.scanner, section);
    rows.toggle(chain_glyphs::equalizer, texts.searchNoise(), &R::searchNoise);
    rows.number(Glyph::speed, texts.maxRtt(), &R::maxRtt);
    rows.number(Glyph::timer, texts.timeout(), &R::timeout);
    rows.number(chain_glyphs::numberedList, texts.count(), &R::count);
    rows.number(chain_glyphs::split, texts.concurrency(), &R::concurrency);
    // The record keeps a list of ports while the row edits one line of text, so the list is joined
    // for display and parsed again on change. The handler copies rows because it runs long after
    // this function has returned.
    rows.textOf(Glyph::hub, texts.ports(), [](const R& r) { return wo::joinPorts(r.ports); },
                [rows](const QString& text) { rows.write(&R::ports, wo::parseScannerPorts(text)); });
    // Two entries a and b are shown as "a, b", and the edited line is split into a list again
    // before it is written.
    rows.textOf(Glyph::lan, texts.cidrs(), [](const R& r) { return r.cidrs.join(u", "_s); },
                [rows](const QString& text) { rows.write(&R::cidrs, wo::splitList(text)); });
    rows.attach();
    return section;
}

WarpTuningSection* noiseSection(platform::ProviderContainer& container, const WarpHopPreferences& bundle,
                                QWidget* parent) {
    const auto t = dialog_support::textsOf(container);
    const auto& texts = t->pages().settings().chain().warp().noise();
    auto* section = new WarpTuningSection(container, chain_glyphs::equalizer, texts.title(), parent);
    section->setObjectName(u"noiseSection"_s);
    // The outer lambda may capture by reference since it is used only within this function. The
    // inner ones stay with the row, so they capture just the container, which outlives it.
    auto range = [&](const PreferencesNotifier<OptionalRange, QString>::Provider& option, const QString& title) {
        ValueRowSpec<OptionalRange> spec{.title = title, .glyph = Glyph::tune};
        spec.display = [&container](const OptionalRange& value) {
            return wo::presentRange(value, *dialog_support::textsOf(container));
        };
        // The input field gets the range's plain format rather than the translated text of the
        // row, so that what the user edits is in a form meant for the parser.
        spec.inputFormatter = [](const OptionalRange& value) { return value.format(); };
        spec.parser = [](const QString& text) { return wo::parseRangeRow(text); };
        // No parent is given here because addRow() places the row in the section's body.
        section->addRow(valuePreferenceRow<OptionalRange, QString>(container, option, std::move(spec), nullptr));
    };
    range(*bundle.noise, texts.count());

    // The noise mode's choices depend on the stored value (an unknown one is offered too), so they are made when
    // the picker opens.
    auto* mode = new PreferenceRow(Glyph::tune, texts.mode());
    mode->setObjectName(bundle.noiseMode->name());
    // This row is built by hand, so it holds its own subscription, which fires at once to set the
    // first subtitle.
    mode->keep(container.listen(
        *bundle.noiseMode,
        [mode, &container](const QString& value) {
            mode->setSubtitle(wo::presentNoiseMode(value, *dialog_support::textsOf(container)));
        },
        {.fireImmediately = true}));
    // The option pointer and the title are copied into the handler, since the bundle reference and
    // texts belong to this call and the click comes later.
    QObject::connect(mode, &PreferenceRow::activated, mode, [&container, option = bundle.noiseMode, title = texts.mode()] {
        ChoiceRowSpec<QString> spec{.title = title, .glyph = Glyph::tune};
        spec.choices = wo::noiseModeChoices(container.read(*option));
        spec.presenter = [&container](const QString& value) {
            return wo::presentNoiseMode(value, *dialog_support::textsOf(container));
        };
        platform::startDetached(preference_rows::pickChoice<QString, QString>(container, option, std::move(spec)));
    });
    section->addRow(mode);
    range(*bundle.noiseSize, texts.size());
    range(*bundle.noiseDelay, texts.delay());

    // The bundle is captured by value, so the listeners do not depend on the caller's object. All
    // four values are read at each call, because a change to any one of them can decide whether
    // the section counts as customized.
    auto refresh = [section, &container, bundle](const auto&...) {
        section->setCustomized(wo::noiseCustomized(container.read(*bundle.noise), container.read(*bundle.noiseSize),
                                                   container.read(*bundle.noiseDelay),
                                                   container.read(*bundle.noiseMode)));
    };
    // One immediate call is enough, as it already reads all four preferences; the other three
    // listeners wait for a change.
    section->keep(container.listen(*bundle.noise, refresh, {.fireImmediately = true}));
    section->keep(container.listen(*bundle.noiseSize, refresh));
    section->keep(container.listen(*bundle.noiseDelay, refresh));
    section->keep(container.listen(*bundle.noiseMode, refresh));
    // The header is not changed here. It is judged again as the preferences report their new
    // values.
    QObject::connect(section, &WarpTuningSection::resetRequested, section, [&container, bundle] {
        // Each reset runs on without waiting for the one before.
        platform::startDetached(container.notifier(*bundle.noise).reset());
        platform::startDetached(container.notifier(*bundle.noiseSize).reset());
        platform::startDetached(container.notifier(*bundle.noiseDelay).reset());
        platform::startDetached(container.notifier(*bundle.noiseMode).reset());
    });
    return section;
}

WarpTuningSection* masqueSection(platform::ProviderContainer& container, const WarpHopPreferences& bundle,
                                 QWidget* parent) {
    const auto t = dialog_support::textsOf(container);
    const auto& texts = t->pages().settings().chain().warp().masque();
    auto* section = new WarpTuningSection(container, chain_glyphs::http, texts.title(), parent);
    section->setObjectName(u"masqueSection"_s);
    using R = SingboxWarpMasqueOption;
    RecordRows<R> rows(container, bundle.masque, section);
    // The choices are the values to store and the function gives their texts, fetched at each call
    // so that they follow the current language.
    rows.choice(texts.vhttp(), &R::vhttp, wo::httpVersionChoices(),
                [&container](const QString& value) {
                    return wo::presentHttpVersion(value, *dialog_support::textsOf(container));
                });
    rows.text(chain_glyphs::badge, texts.serverName(), &R::serverName);
    rows.toggle(chain_glyphs::sixDigit, texts.useIpv6(), &R::useIpv6);
    rows.number(Glyph::timerOff, texts.udpTimeout(), &R::udpTimeout);
    rows.number(Glyph::favorite, texts.keepalive(), &R::udpKeepalive);
    rows.number(chain_glyphs::ruler, texts.packetSize(), &R::udpInitialPacketSize);
    rows.number(chain_glyphs::replay, texts.reconnectDelay(), &R::reconnectDelay);
    rows.toggle(chain_glyphs::lockOpen, texts.tlsInsecure(), &R::tlsInsecure);
    rows.toggle(chain_glyphs::split, texts.fragment(), &R::tlsFragment);
    // Turning the fragment switch on writes the record, the listener runs the updaters, and this
    // row appears. Turning it off hides the row but leaves the stored delay alone, so it is back
    // when the switch is.
    rows.showWhen(rows.number(Glyph::timer, texts.fragmentDelay(), &R::tlsFragmentFallbackDelay),
                  [](const R& r) { return r.tlsFragment; });
    rows.toggle(chain_glyphs::receipt, texts.recordFragment(), &R::tlsRecordFragment);
    rows.toggle(chain_glyphs::lockPlus, texts.ech(), &R::echEnabled);
    // This row and the next depend on the same switch, so they come and go together.
    rows.showWhen(rows.text(Glyph::description, texts.echConfig(), &R::echConfig),
                  [](const R& r) { return r.echEnabled; });
    rows.showWhen(rows.text(Glyph::search, texts.echQueryServerName(), &R::echQueryServerName),
                  [](const R& r) { return r.echEnabled; });
    rows.attach();
    return section;
}

WarpTuningSection* awgSection(platform::ProviderContainer& container, const WarpHopPreferences& bundle,
                              QWidget* parent) {
    const auto t = dialog_support::textsOf(container);
    const auto& texts = t->pages().settings().chain().warp().awg();
    auto* section = new WarpTuningSection(container, chain_glyphs::blur, texts.title(), parent);
    section->setObjectName(u"awgSection"_s);
    using R = SingboxWarpAwgOption;
    RecordRows<R> rows(container, bundle.awg, section);
    rows.number(Glyph::tune, texts.jc(), &R::jc);
    rows.number(Glyph::tune, texts.jmin(), &R::jmin);
    rows.number(Glyph::tune, texts.jmax(), &R::jmax);
    // Only the first entry names std::pair: it fixes the element type, and the braced entries
    // after it are converted to that type. A field added here must therefore be a number like the
    // others.
    for (auto [title, field] : {std::pair{"S1", &R::s1}, {"S2", &R::s2}, {"S3", &R::s3}, {"S4", &R::s4}})
        rows.number(Glyph::tune, QString::fromLatin1(title), field);
    // These fields are strings, so they get text rows and an empty one reads as auto. Their
    // titles, like the S ones, are fixed labels that are not translated.
    for (auto [title, field] : {std::pair{"H1", &R::h1}, {"H2", &R::h2}, {"H3", &R::h3}, {"H4", &R::h4},
                                {"I1", &R::i1}, {"I2", &R::i2}, {"I3", &R::i3}, {"I4", &R::i4}, {"I5", &R::i5}})
        rows.text(chain_glyphs::tag, QString::fromLatin1(title), field);
    // Called after both loops, so that the first run of the updaters reaches the rows they made.
    rows.attach();
    return section;
}

} // namespace warp_sections
