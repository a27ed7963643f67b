#pragma once

#include <QString>

// The insecure-proxy views hold their own texts in English and Persian: Persian in the Persian interface,
// English in every other language.
namespace insecure_texts {
QString reason(const QString& reason, bool persian);
QString badge(bool persian);
QString title(bool persian);
QString advice(bool persian);
} // namespace insecure_texts
