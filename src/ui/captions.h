// Captions set from the localised texts: those of control-set members, looked up by the member's
// index, and the dialogs' Cancel caption.
#pragma once

#include <QLabel>
#include <QString>
#include <array>
#include <cstdint>

class QPushButton;

// A localised text's lookup, as languageModule declares them.
using localText = QString (*)(const QString& languageCode);

// Sets the caption of a control-set member from the lookup of the same index (the user-interface language).
template <size_t N>
void setCaption(const std::array<QLabel*, N>& labels, const localText (&captions)[N], int64_t index)
{
    if (index >= 0 && index < static_cast<int64_t>(N))
        labels[static_cast<size_t>(index)]->setText(captions[index](QString()));
}

namespace ui {
// The caption of a dialog's Cancel button.
void setCancelCaption(QPushButton* button);
} // namespace ui
