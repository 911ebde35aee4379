// Captions set from the localised texts: those of control-set members, looked up by the member's
// index, and the dialogs' Cancel caption.
#pragma once

#include <QLabel>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class QPushButton;

// A localised text's lookup, as languageModule declares them.
using localText = QString (*)(const QString& languageCode);

// Sets the caption of a control-set member from the lookup of the same index (the user-interface
// language), put in its shown form by `form`. Returns the member, or nullptr for an index outside the set.
template <size_t N, class Form = std::identity>
QLabel* setCaption(const std::array<QLabel*, N>& labels, const localText (&captions)[N], int64_t index, Form form = {})
{
    if (index < 0 || index >= static_cast<int64_t>(N))
        return nullptr;
    QLabel* label = labels[static_cast<size_t>(index)];
    label->setText(form(captions[index](QString())));
    return label;
}

namespace ui {
// The caption of a dialog's Cancel button.
void setCancelCaption(QPushButton* button);
} // namespace ui
