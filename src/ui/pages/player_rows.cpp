/*
 * Holds the player list as ready-made strings, three per row, and serves them to a view through
 * Qt's table-model interface. show replaces every row inside a model reset, while setCell and
 * setHeadings change one cell or the headings and signal the views. data and headerData read the
 * stored strings back with a fixed alignment per column. The table is flat: a valid parent has no
 * rows or columns.
 */
#include "player_rows.h"

#include "core/storage/pages_store.h"

#include <QLocale>

using pages::inRange;

namespace editorPages {

namespace {
// Indexed by column: position centred, skill right-aligned, name left-aligned; data and headerData
// both read it.
const Qt::Alignment columnAlignment[3] = { Qt::AlignCenter, Qt::AlignRight | Qt::AlignVCenter,
    Qt::AlignLeft | Qt::AlignVCenter };
} // namespace

QString shownNumber(int value)
{
    // Uses the default locale's digit grouping, so 1234 reads "1,234" under an English locale.
    return QLocale().toString(value);
}

void PlayerRows::show(const std::vector<playerClass>& players)
{
    beginResetModel();
    rows.clear();
    rows.reserve(players.size());
    for (const playerClass& player : players)
        rows.push_back({ player.positionString, shownNumber(static_cast<int>(player.skill)), player.fullName });
    endResetModel();
}

void PlayerRows::setCell(int row, int column, const QString& text)
{
    // Out-of-range rows or columns are ignored, and no change is signalled.
    if (!inRange(row, rows.size()) || column < 0 || column >= 3)
        return;
    rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, { Qt::DisplayRole });
}

void PlayerRows::setHeadings(const std::array<QString, 3>& texts)
{
    headings = texts;
    emit headerDataChanged(Qt::Horizontal, 0, 2);
}

int PlayerRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int PlayerRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant PlayerRows::data(const QModelIndex& at, int role) const
{
    if (!at.isValid() || !inRange(at.row(), rows.size()))
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return rows[static_cast<size_t>(at.row())][static_cast<size_t>(at.column())];
    if (role == Qt::TextAlignmentRole)
        return columnAlignment[at.column()].toInt();
    return QVariant();
}

QVariant PlayerRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= 3)
        return QAbstractTableModel::headerData(section, orientation, role);
    // A heading never set is a null string, so the base class's numbered heading shows instead.
    if (role == Qt::DisplayRole && !headings[static_cast<size_t>(section)].isNull())
        return headings[static_cast<size_t>(section)];
    if (role == Qt::TextAlignmentRole && !headings[static_cast<size_t>(section)].isNull())
        return columnAlignment[section].toInt();
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags PlayerRows::flags(const QModelIndex& at) const
{
    // Cells lack ItemIsEditable, so a view cannot edit them; they change only through show and
    // setCell.
    return at.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

} // namespace editorPages
