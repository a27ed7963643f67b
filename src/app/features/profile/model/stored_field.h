#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// An optional value kept as the text it was stored as until something reads it. A list of profiles carries the
// saved headers and choices of every row but shows none of them, so each is read on first use (connect, share,
// details) and at most once: copies share the text and what it was read as, from any thread.
template <typename T>
class StoredField {
public:
    // Reads the stored text (UTF-8); logs and answers none for text it cannot read. Never throws.
    using Decode = std::optional<T> (*)(const std::optional<QByteArray>&);

    StoredField() = default;
    StoredField(std::nullopt_t) {}
    StoredField(T value) : cell_(std::make_shared<Cell>(std::optional<T>(std::move(value)))) {}
    StoredField(std::optional<T> value) {
        if (value)
            cell_ = std::make_shared<Cell>(std::move(value));
    }
    // Read on first use; no text is none.
    static StoredField fromText(std::optional<QByteArray> text, Decode decode) {
        StoredField field;
        if (text)
            field.cell_ = std::make_shared<Cell>(std::move(*text), decode);
        return field;
    }

    const std::optional<T>& get() const {
        if (!cell_)
            return none();
        std::call_once(cell_->once, [cell = cell_.get()] {
            if (!cell->value)
                cell->value = std::make_unique<const std::optional<T>>(cell->decode(cell->text));
            cell->read.store(true, std::memory_order_release);
        });
        return *cell_->value;
    }
    operator const std::optional<T>&() const { return get(); }

    bool has_value() const { return get().has_value(); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *get(); }
    const T* operator->() const { return &*get(); }
    const T& value() const { return get().value(); }
    template <typename U>
    T value_or(U&& fallback) const {
        return get().value_or(std::forward<U>(fallback));
    }

    // True while the stored text has not been read (none and given values count as read).
    bool unread() const { return cell_ && !cell_->read.load(std::memory_order_acquire); }

    friend bool operator==(const StoredField& a, const StoredField& b) {
        if (a.cell_ == b.cell_)
            return true;
        // Equal stored texts read as equal values: only differing ones are read to compare.
        if (a.cell_ && b.cell_ && a.cell_->text && b.cell_->text && a.cell_->decode == b.cell_->decode &&
            *a.cell_->text == *b.cell_->text)
            return true;
        return a.get() == b.get();
    }
    friend bool operator==(const StoredField& a, const std::optional<T>& b) { return a.get() == b; }

private:
    struct Cell {
        explicit Cell(std::optional<T> given)
            : read(true)
            , value(std::make_unique<const std::optional<T>>(std::move(given))) {}
        Cell(QByteArray stored, Decode reader) : text(std::move(stored)), decode(reader) {}

        // The text never changes, so comparing two texts needs no lock; the value is made once.
        const std::optional<QByteArray> text;
        const Decode decode = nullptr;
        mutable std::once_flag once;
        mutable std::atomic<bool> read = false;
        mutable std::unique_ptr<const std::optional<T>> value;
    };

    static const std::optional<T>& none() {
        static const std::optional<T> empty;
        return empty;
    }

    std::shared_ptr<const Cell> cell_;
};
