// The pages inside an editor opened the way the dialogs open it: a new dataset from the template.
#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "support/editor_controls.h"
#include "support/window_support.h"
#include "ui/editor/edit_container.h"
#include "ui/editor/open_editor.h"
#include "ui/pages/countries_page.h"
#include "ui/pages/dataset_page.h"
#include "ui/pages/players_page.h"
#include "ui/pages/regions_page.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <SQLiteCpp/Database.h>

using appModule::session;

using testing_support::StartedEditor;
using testing_support::controls;

namespace {
// Sums the rows marked as changed over the three tables the Countries and Players pages write;
// rows whose mark is NULL or 0 are not counted. It takes any connection, so it can read the live
// session database or the file reopened after exit.
int64_t markedRows(SQLite::Database& db)
{
    int64_t total = 0;
    for (const char* table : { "tblCountries", "tblLanguageCountries", "tblPlayers" })
        total += db.execAndGet(std::string("SELECT count(*) FROM ") + table + " WHERE isChanged = 1").getInt64();
    return total;
}
} // namespace

// Creates a dataset through the same function the dialogs call and opens the editor on it. It then
// keeps the path of the dataset's game database file, so a test can reopen that file after the
// editor has closed its own connection.
class OpenDataset : public StartedEditor {
protected:
    void SetUp() override
    {
        StartedEditor::SetUp();
        datasets::NewDatasetInput input;
        input.name = "pages";
        input.userName = "Tester";
        input.email = "tester@example.org";
        // The new dataset takes the language currently selected in the session.
        input.languageIndex = session().intSelectedLanguage;
        datasetID = datasets::createDataset(session(), input);
        editor = datasets::openEditor();
        ASSERT_NE(editor, nullptr);
        // tblDatasets stores the game database file name relative to the editor folder; it is
        // joined onto that folder below.
        SQLite::Statement file(*session().editorDB, "SELECT datasetDatabaseFile FROM tblDatasets WHERE ID = ?");
        file.bind(1, datasetID);
        ASSERT_TRUE(file.executeStep());
        gameFile = QDir(home->editorFolder()).filePath(QString::fromStdString(file.getColumn(0).getString()));
    }

    int64_t datasetID = 0;
    editContainer* editor = nullptr;
    QString gameFile;
};

TEST_F(OpenDataset, PagesAreFilledOnOpeningAndExitNoLeavesNoTrace)
{
    // Both pages stand on the world level, with the first country and player shown.
    EXPECT_EQ(controls(editor).cboRegion(0)->currentIndex(), 0);
    EXPECT_GE(controls(editor).lstCountries(0)->count(), 2);
    EXPECT_EQ(controls(editor).lstCountries(0)->count(), controls(editor).cboCountries()->count());
    EXPECT_EQ(controls(editor).lstCountries(0)->currentRow(), 0);
    EXPECT_FALSE(controls(editor).txtCountryEdit(0)->text().isEmpty());
    EXPECT_GT(controls(editor).lstPlayers()->model()->rowCount(), 0);
    EXPECT_NE(editor->playersPage().selectedPlayer(), 0);
    EXPECT_FALSE(session().isJustOpenedDatabase);
    EXPECT_FALSE(session().isChanged);
    EXPECT_FALSE(controls(editor).cmdSave()->isEnabled());

    // Edits on both pages.
    editor->countriesPage().UpDownArrows1_Up();
    QLineEdit* name = controls(editor).txtCountryEdit(0);
    QTest::keyClicks(name, "x");
    QTest::keyClick(name, Qt::Key_Return);
    const int skill = controls(editor).sliderSkill()->value();
    // Lowers the skill when it is above 1 and raises it otherwise, so the value always changes and
    // the slider emits a change: 5 becomes 4, 1 becomes 2.
    controls(editor).sliderSkill()->setValue(skill > 1 ? skill - 1 : skill + 1);
    EXPECT_TRUE(controls(editor).cmdSave()->isEnabled());
    // The three marks are summed over three tables, so this count does not tell which table holds
    // which mark.
    EXPECT_EQ(markedRows(*session().gameDB), 3);

    // Answering No to the exit question closes the game connection. The file reopened below shows
    // what is stored on disk: zero marks there means the edits were not kept.
    testing_support::withReplies({ ui::Reply::No }, [&] { controls(editor).cmdExit()->click(); });
    EXPECT_FALSE(session().gameDB);
    SQLite::Database game(gameFile.toStdString());
    EXPECT_EQ(markedRows(game), 0);
}
