// Putting the stored names back into a list whose rows show records, after a rename that was not
// stored or was lost.
#pragma once

#include <QListWidget>
#include <functional>
#include <vector>

// Sets each row of `list` to the name that `stored` holds for the record of that row, matched by `key`.
template <class Record, class Key, class Name>
void showStoredNames(QListWidget* list, const std::vector<Record>& rows, const std::vector<Record>& stored, Key key,
    Name name)
{
    for (int row = 0; row < list->count() && row < static_cast<int>(rows.size()); ++row)
        for (const Record& record : stored)
            if (std::invoke(key, record) == std::invoke(key, rows[static_cast<size_t>(row)]))
                list->item(row)->setText(std::invoke(name, record));
}
