// Putting the stored names back into a list or pop-up whose rows show records, after a rename that was
// not stored or was lost.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <functional>
#include <vector>

namespace storedNames {
inline int rowCount(const QListWidget* list)
{
    return list->count();
}
inline int rowCount(const QComboBox* popup)
{
    return popup->count();
}
inline void setRowText(QListWidget* list, int row, const QString& text)
{
    list->item(row)->setText(text);
}
// Raises no change event: the selection stays as it is.
inline void setRowText(QComboBox* popup, int row, const QString& text)
{
    popup->setItemText(row, text);
}
} // namespace storedNames

// Sets each row of `target` to the name that `stored` holds for the record of that row, matched by `key`.
template <class Target, class Record, class Key, class Name>
void showStoredNames(Target* target, const std::vector<Record>& rows, const std::vector<Record>& stored, Key key,
    Name name)
{
    for (int row = 0; row < storedNames::rowCount(target) && row < static_cast<int>(rows.size()); ++row)
        for (const Record& record : stored)
            if (std::invoke(key, record) == std::invoke(key, rows[static_cast<size_t>(row)]))
                storedNames::setRowText(target, row, std::invoke(name, record));
}
