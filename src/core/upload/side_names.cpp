/*
 * Creates hidden side names for an upload's temporary file and for the earlier file moved aside,
 * and keeps them in an editor database table keyed by upload place, file name and side name. The
 * table must exist (createSideNamesTable) before a SideNameStore reads or writes it. record adds
 * names, recorded returns them newest first, and forget drops them once settled. Writes run
 * through the store's writeDurably callback when one is given, otherwise straight on its database.
 */
#include "side_names.h"

#include "core/session/platform.h"

#include <QRandomGenerator>
#include <SQLiteCpp/Statement.h>

namespace publishing {

namespace {

const char* const kindTemporary = "temporary";
const char* const kindAside = "aside";

// Any kind other than Temporary is stored as "aside".
const char* kindText(SideName::Kind kind)
{
    return kind == SideName::Kind::Temporary ? kindTemporary : kindAside;
}

} // namespace

SideName newSideName(const QString& fileName, SideName::Kind kind)
{
    // 64 random bits: no two uploads of a file meet on a name.
    const quint64 random = QRandomGenerator::system()->generate64();
    // Zero-padded to 16 hex digits, so a random 255 gives ".data.csv.00000000000000ff.part" for
    // "data.csv".
    const QString part = QStringLiteral("%1").arg(random, 16, 16, QLatin1Char('0'));
    const QString ending = kind == SideName::Kind::Temporary ? QStringLiteral(".part") : QStringLiteral(".previous");
    return { QLatin1Char('.') + fileName + QLatin1Char('.') + part + ending, kind };
}

std::vector<SideName> fixedSideNames(const QString& fileName)
{
    // Aside name first, then temporary, each without a random part.
    return { { QLatin1Char('.') + fileName + QStringLiteral(".previous"), SideName::Kind::Aside },
        { QLatin1Char('.') + fileName + QStringLiteral(".part"), SideName::Kind::Temporary } };
}

void createSideNamesTable(SQLite::Database& editorDB)
{
    // The primary key makes recording a name twice replace its row rather than add one.
    editorDB.exec("CREATE TABLE IF NOT EXISTS tblUploadSideNames (uploadPlace text NOT NULL, "
                  "uploadFileName text NOT NULL, sideName text NOT NULL, sideKind text NOT NULL, "
                  "PRIMARY KEY (uploadPlace, uploadFileName, sideName));");
}

SideNameStore::SideNameStore(SQLite::Database& db,
    std::function<void(const std::function<void(SQLite::Database&)>&)> writeDurably)
    : db(db)
    , writeDurably(std::move(writeDurably))
{
}

std::vector<SideName> SideNameStore::recorded(const QString& place, const QString& fileName)
{
    SQLite::Statement query(db,
        "SELECT sideName, sideKind FROM tblUploadSideNames WHERE uploadPlace = ? AND uploadFileName = ? "
        "ORDER BY rowid DESC;");
    platform::bindText(query, 1, place);
    platform::bindText(query, 2, fileName);
    std::vector<SideName> names;
    while (query.executeStep()) {
        const QString kind = platform::columnText(query, 1);
        names.push_back({ platform::columnText(query, 0),
            kind == QLatin1String(kindAside) ? SideName::Kind::Aside : SideName::Kind::Temporary });
    }
    return names;
}

void SideNameStore::record(const QString& place, const QString& fileName, const std::vector<SideName>& names)
{
    // Every insert runs inside this one callback, so writeDurably receives all names in a single
    // write.
    const auto write = [&](SQLite::Database& into) {
        for (const SideName& name : names) {
            SQLite::Statement insert(into,
                "INSERT OR REPLACE INTO tblUploadSideNames (uploadPlace, uploadFileName, sideName, sideKind) "
                "VALUES (?, ?, ?, ?);");
            platform::bindText(insert, 1, place);
            platform::bindText(insert, 2, fileName);
            platform::bindText(insert, 3, name.name);
            insert.bind(4, kindText(name.kind));
            insert.exec();
        }
    };
    if (writeDurably)
        writeDurably(write);
    else
        write(db);
}

void SideNameStore::forget(const QString& place, const QString& fileName, const std::vector<SideName>& names)
{
    // An empty list returns before writeDurably is called at all.
    if (names.empty())
        return;
    const auto write = [&](SQLite::Database& into) {
        for (const SideName& name : names) {
            SQLite::Statement remove(into,
                "DELETE FROM tblUploadSideNames WHERE uploadPlace = ? AND uploadFileName = ? AND sideName = ?;");
            platform::bindText(remove, 1, place);
            platform::bindText(remove, 2, fileName);
            platform::bindText(remove, 3, name.name);
            remove.exec();
        }
    };
    if (writeDurably)
        writeDurably(write);
    else
        write(db);
}

} // namespace publishing
