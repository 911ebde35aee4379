// The rows of the Players page's player list.
#pragma once

#include "core/session/records.h"

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

namespace editorPages {

// A skill or potential as the list and the page's value labels show it: in the user's locale.
QString shownNumber(int value);

// The player list's rows, as the list shows them: one row of three cells per record, made when the
// list is filled, so that filling it adds no item per cell. The cells change with the edits shown.
class PlayerRows : public QAbstractTableModel {
public:
    // The columns: position, skill and name.
    static constexpr int skillColumn = 1;
    static constexpr int nameColumn = 2;

    using QAbstractTableModel::QAbstractTableModel;

    void show(const std::vector<playerClass>& players);
    void setCell(int row, int column, const QString& text);
    void setHeadings(const std::array<QString, 3>& texts);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& at, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& at) const override;

private:
    std::vector<std::array<QString, 3>> rows;
    std::array<QString, 3> headings;
};

} // namespace editorPages
