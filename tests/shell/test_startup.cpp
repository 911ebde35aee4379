// Start-up: the editor folder, the editor database and the language list.
#include "support/test_support.h"

#include "shell/app.h"
#include "shell/app_module.h"
#include "shell/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace testing_support;

namespace {

// The exact SQL text that SQLite keeps in sqlite_master for tblDatasets. The first test compares
// it character for character, so any change to the editor's CREATE statement, even to its spacing,
// must be made here as well.
const char* const kCreateTable =
    "CREATE TABLE tblDatasets (ID integer NOT NULL PRIMARY KEY AUTOINCREMENT, datasetName text, "
    "datasetDescription text, datasetUserName text, datasetUserEmail text, datasetDatabaseFile text, "
    "datasetLanguageCode text, datasetCreated datetime, datasetUpdated datetime, datasetPublishCode "
    "integer, datasetPublished datetime)";

// A template holding only tblLanguages with the given rows.
QString makeLanguageTemplate(const QString& folder, const std::vector<std::pair<QString, QString>>& rows)
{
    // The caller empties the folder before each call, because on an existing file the CREATE TABLE
    // would throw since the table already exists.
    const QString path = folder + "/languages.db";
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE tblLanguages (languageCode text, languageName text);");
    for (const auto& [code, name] : rows) {
        // Rows go in as given, unsorted, so the order that readLanguages produces comes from its
        // own query and not from the insertion order.
        SQLite::Statement insert(db, "INSERT INTO tblLanguages VALUES (?, ?);");
        platform::bindText(insert, 1, code);
        platform::bindText(insert, 2, name);
        insert.exec();
    }
    return path;
}

// The language codes of the session's list, in list order, to compare with a case's expected
// codes.
std::vector<QString> codes()
{
    std::vector<QString> result;
    for (const auto& entry : appModule::languageItem)
        result.push_back(entry.languageCode);
    return result;
}

} // namespace

// A fresh TempHome forces the first open step to create the folder and the database. After a reset
// that acts as a restart, the second open step must reuse the same file, which the row 'kept'
// proves, and must leave a foreign file in the folder alone.
TEST(Startup, FirstRunCreatesFolderAndExactTableThenLaterRunsReuseThem)
{
    TempHome home;
    runOpenStep();
    ASSERT_EQ(theApp()->folderString, "SolvantaQuillory");
    const QString db = home.editorFolder() + "/editor_database.db";
    ASSERT_TRUE(QFileInfo::exists(db));
    EXPECT_EQ(appModule::editorDB->execAndGet("SELECT sql FROM sqlite_master WHERE name = 'tblDatasets';").getString(),
        kCreateTable);
    EXPECT_EQ(appModule::editorDB->execAndGet("SELECT count(*) FROM tblDatasets;").getInt(), 0);
    appModule::editorDB->exec("INSERT INTO tblDatasets (datasetName) VALUES ('kept');");

    // A game database lying in the folder is neither registered nor touched.
    QFile stray(home.editorFolder() + "/game_database_20200101_000000.db");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    // This closes the connections, releases the folder lock and clears the language list, as
    // ending the program would.
    resetAppState();
    runOpenStep();
    EXPECT_EQ(appModule::editorDB->execAndGet("SELECT datasetName FROM tblDatasets;").getString(), "kept");
    EXPECT_TRUE(QFileInfo::exists(stray.fileName()));
    // The emptiness check comes first so that the index below points into a filled list.
    EXPECT_FALSE(appModule::languageItem.empty());
    EXPECT_EQ(appModule::languageItem[appModule::intSelectedLanguage].languageCode, "EN");
}

// The folder exists but holds no editor database, so the open step must create a database with an
// empty table instead of failing.
TEST(Startup, FolderWithoutEditorDatabaseGetsAFreshOne)
{
    TempHome home;
    QDir().mkpath(home.editorFolder());
    runOpenStep();
    EXPECT_EQ(appModule::editorDB->execAndGet("SELECT count(*) FROM tblDatasets;").getInt(), 0);
}

// The list is sorted by languageName in byte order. The selected index is that of the last entry
// whose code is EN in any case, else 0. For example, "last EN" gives the names Deutsch, English
// and Zulu English, so the codes are DE, EN, EN and the index is 2. In "byte order", 'Z' (0x5A)
// sorts before 'a' (0x61), so BB comes first. An empty table gives no entries and index 0.
TEST(Startup, LanguageListOrderAndDefault)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> rows;
        std::vector<QString> expectedCodes;
        int64_t expectedIndex;
    };
    const std::vector<Case> cases = {
        { "EN in the middle", { { "FR", "Francais" }, { "EN", "English" }, { "DE", "Deutsch" } },
            { "DE", "EN", "FR" }, 1 },
        { "no EN falls back to the first", { { "FR", "French" }, { "DE", "Deutsch" } }, { "DE", "FR" }, 0 },
        { "lower-case en counts", { { "en", "English" }, { "DE", "Deutsch" } }, { "DE", "en" }, 1 },
        { "last EN in name order wins", { { "EN", "English" }, { "EN", "Zulu English" }, { "DE", "Deutsch" } },
            { "DE", "EN", "EN" }, 2 },
        // Byte order: capitals sort before small letters.
        { "byte order", { { "AA", "alpha" }, { "BB", "Zeta" } }, { "BB", "AA" }, 0 },
        { "empty table", {}, {}, 0 },
    };
    // One temporary folder serves all the cases; it is removed and remade for each case.
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This clears the list and the selected index, so that a case never sees the previous
        // case's entries.
        resetAppState();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        startup::readLanguages(makeLanguageTemplate(dir.path(), c.rows));
        EXPECT_EQ(codes(), c.expectedCodes);
        EXPECT_EQ(appModule::intSelectedLanguage, c.expectedIndex);
    }
    resetAppState();
}

// Each failure must throw with a message that names the part that failed.
TEST(Startup, FailuresNameWhatFailed)
{
    TempHome home;
    QDir().mkpath(home.editorFolder());

    // A missing template fails after the editor database is ready.
    EXPECT_THROW(
        {
            try {
                // The folder does not exist, so the template cannot be opened. The message is
                // checked inside the catch and then rethrown so that EXPECT_THROW still sees the
                // exception.
                startup::readLanguages(home.path() + "/missing/input_database_editor.db");
            } catch (const std::exception& e) {
                EXPECT_TRUE(QString(e.what()).contains("language list")) << e.what();
                EXPECT_TRUE(QString(e.what()).contains("input_database_editor.db")) << e.what();
                throw;
            }
        },
        std::exception);
    // A failed read leaves the language list empty rather than half filled.
    EXPECT_TRUE(appModule::languageItem.empty());

    // An editor database that is not a database.
    QFile junk(home.editorFolder() + "/editor_database.db");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Four kilobytes of 'x' carry no SQLite header, so opening or reading the file must fail.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    // If openEditorDatabase returns normally, the FAIL below marks the test as failed.
    try {
        startup::openEditorDatabase(home.editorFolder());
        FAIL() << "an unreadable editor database was accepted";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString(e.what()).contains("editor database")) << e.what();
    }
}

// A plain file at the folder's path makes it impossible to create the folder, and the open step
// must throw rather than carry on.
TEST(Startup, EditorFolderBlockedByAFileIsReported)
{
    TempHome home;
    QFile blocker(home.editorFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(runOpenStep(), std::exception);
}

// The built program is started with every display variable removed. QT_QPA_PLATFORM is removed
// too, because the offscreen platform set for the tests would let the program start without a
// display.
TEST(Startup, WithoutADisplayTheProgramSaysHowToRunIt)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(env);
    program.start(QUILLORY_EXECUTABLE, {});
    // If the program does not end within 20 seconds, the assertion stops here, before the exit
    // code is read.
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.readAllStandardError().contains("xvfb-run"));
}

// Only a bare name is plain. An empty name, a whole "." or "..", any slash or backslash, or a line
// break is refused, while dots inside a name are accepted.
TEST(Platform, PlainFileNamesStayInTheirFolder)
{
    struct Case {
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        { "game_database_20261212_101010.db", true },
        { "sv_dataset_jo..smith@example.org.json", true },
        { "", false },
        { ".", false },
        { "..", false },
        { "../editor_database.db", false },
        { "sub/file.db", false },
        { "/etc/passwd", false },
        { "..\\file.db", false },
        { "line\nbreak.db", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isPlainFileName(QString::fromUtf8(c.name)), c.plain) << c.name;
}
