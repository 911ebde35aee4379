// Localised texts: keys, English defaults, placeholders and language names.
#include "support/test_support.h"

#include "core/session/app_module.h"
#include "core/session/language_module.h"

#include <QCoreApplication>
#include <QTranslator>

using appModule::session;

using namespace languageModule;

// The defaults are compared exactly. Typographic apostrophes (U+2019) and ellipses (U+2026) must
// stay as they are, and plain ASCII in their place would fail.
TEST(Texts, DefaultsKeepTheirExactCharacters)
{
    EXPECT_EQ(localText_GameTitle(), "Solvanta");
    EXPECT_EQ(localText_AppTitle(), "Quillory");
    EXPECT_EQ(localText_GameImage(), "Trelmark_Logo_EN.png");
    EXPECT_EQ(localText_DatasetDescription(),
        QString::fromUtf8("The dataset\u2019s name & description will be shown in the list of available datesets when "
                          "the players download the customized data from their mobile devices."));
    EXPECT_EQ(localText_PleaseTryAgain(),
        QString::fromUtf8("The dataset\u2019s file could not be uploaded. Please try again."));
    EXPECT_EQ(localText_ChangeColor(), QString::fromUtf8("Change\u2026"));
    EXPECT_EQ(localText_changePicture(), QString::fromUtf8("Change Picture\u2026"));
    EXPECT_TRUE(localText_DatasetDescriptionHint().endsWith("\"Europe and Asia were customized.\""));
    EXPECT_EQ(localText_MenuDescription_newDatabase(), "Create a new dataset and start customizing the game's data");
    // Placeholders stay for the caller to replace.
    EXPECT_EQ(localText_MenuItem_newDatabase(), "New_NEWLINE_Dataset");
    EXPECT_TRUE(localText_EmailBody().contains("_CODE__NEWLINE_"));
    EXPECT_TRUE(localText_EmailBody().endsWith("_GAMETITLE__APPTITLE__NEWLINE__TODAY_"));
    EXPECT_EQ(localText_DatasetNotPublished(), "The dataset could not be published: _ERRORMSG_.");
}

namespace {
// A translator that knows two keys, to show that texts with equal defaults keep their own keys.
class KeyTranslator : public QTranslator {
public:
    // Returning false from isEmpty makes Qt consult this translator. Any key it does not know gets
    // an empty QString, so Qt falls back to the built-in English default.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // Keys are looked up in the context "languageModule" under the form
        // "languageModule.localText_<name>".
        if (QByteArray(context) != "languageModule")
            return QString();
        if (QByteArray(sourceText) == "languageModule.localText_PanelHeader2")
            return "Regionen";
        if (QByteArray(sourceText) == "languageModule.localText_Regions")
            return "Alle Regionen";
        return QString();
    }
};
} // namespace

// PanelHeader2 and Regions get different translations, which proves that each is looked up by its
// own key and not by its default text. PanelHeader3 is unknown to the translator, so it keeps its
// default. After the translator is removed, the defaults come back.
TEST(Texts, EachTextIsLookedUpByItsOwnKey)
{
    KeyTranslator translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(localText_PanelHeader2(), "Regionen");
    EXPECT_EQ(localText_Regions(), "Alle Regionen");
    EXPECT_EQ(localText_PanelHeader3(), "Countries");
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(localText_PanelHeader2(), "Regions");
}

// With an empty list any code gives "". Matching ignores case, and the last match wins, so "en"
// finds "English (UK)". An unknown code gives "", and the empty code matches the entry whose code
// is empty.
TEST(Texts, LanguageNameLookup)
{
    testing_support::resetAppState();
    EXPECT_EQ(getLanguageName("EN"), "");
    session().languageItem = { { "DE", "Deutsch" }, { "EN", "English" }, { "EN", "English (UK)" }, { "", "None" } };
    EXPECT_EQ(getLanguageName("DE"), "Deutsch");
    EXPECT_EQ(getLanguageName("en"), "English (UK)");
    EXPECT_EQ(getLanguageName("XX"), "");
    EXPECT_EQ(getLanguageName(""), "None");
    testing_support::resetAppState();
}

// The template is scanned once, and the values put in are never scanned again. So _FILE_ expands
// to a text that still holds _ERRORTEXT__NEWLINE_, and _ERRORTEXT_ expands to "locked _FILE_"
// literally. _APPTITLE_ is filled without being passed, and only the template's own _NEWLINE_
// becomes a line break.
TEST(Texts, PlaceholdersAreFilledInOnceAndValuesStayAsTheyAre)
{
    // A file name may hold what looks like a placeholder; it is shown as it is.
    EXPECT_EQ(fillIn("_APPTITLE_: _FILE__NEWLINE__ERRORTEXT_ (_FILE_)",
                  { { "_FILE_", "a_ERRORTEXT__NEWLINE_b.db" }, { "_ERRORTEXT_", "locked _FILE_" } }),
        "Quillory: a_ERRORTEXT__NEWLINE_b.db\nlocked _FILE_ (a_ERRORTEXT__NEWLINE_b.db)");
    // With no pairs and no placeholders, the text comes back unchanged.
    EXPECT_EQ(fillIn("no placeholder"), "no placeholder");
}
