/*
 * Defines every user-visible text as a function that asks the application's translators for a key
 * built from its own name, and falls back to a built-in English text. lookup does the asking. The
 * LOCAL_TEXT macro stamps out one localText_ function per entry with the same key pattern, so
 * adding a text takes one macro line here and one declaration in the header. fillIn then swaps
 * placeholder markers in such a text for values, and always supplies the AppTitle text for
 * _APPTITLE_ and a line break for _NEWLINE_. Until a text passes through fillIn, its markers stay
 * as literal text.
 */
#include "local_texts.h"

#include <QCoreApplication>
#include <vector>

namespace languageModule {

// Hands the key to QCoreApplication::translate under the fixed context "languageModule", so a
// translation file must list each entry under that context with the full key, such as
// "languageModule.localText_OK", as its source text. Translators never match on the English
// default; it is returned only when no translation exists.
QString lookup(const QString& key, const QString& englishDefault, const QString& languageCode)
{
    // The platform's translators answer by key; without a translation the English default stands.
    // Only the user-interface language exists: every caller passes an empty code.
    Q_UNUSED(languageCode);
    // translate takes a raw const char*, so the UTF-8 bytes are kept in a named QByteArray that
    // stays alive until the call returns.
    const QByteArray utf8Key = key.toUtf8();
    // When no installed translator holds the key, Qt returns the source text itself, that is the
    // key, rather than an empty string.
    QString translated = QCoreApplication::translate("languageModule", utf8Key.constData());
    // Both outcomes mean there is no translation: the key echoed back by translate, or an empty
    // result. Example: for localText_Yes with no translation, translated is
    // "languageModule.localText_Yes", which equals key, so "Yes" is returned.
    if (translated.isEmpty() || translated == key)
        return englishDefault;
    // A translation replaces the default as it is, placeholders included, so a translated text
    // must keep markers such as _FILE_ spelled exactly the same for fillIn to find them.
    return translated;
}

// Each use defines one function localText_<Name>. #Name turns the entry name into the tail of the
// key, and adjacent string literals join it to the prefix, so the key always matches the function
// name. QString::fromUtf8 decodes the narrow default literal, which keeps non-ASCII characters
// such as the typographic apostrophe and the ellipsis intact when the source file is UTF-8. A new
// text needs its macro line here and the matching declaration in local_texts.h, where the default
// argument makes the language code optional.
#define LOCAL_TEXT(Name, Default)                                                                                      \
    QString localText_##Name(const QString& languageCode)                                                              \
    {                                                                                                                  \
        return lookup(QStringLiteral("languageModule.localText_" #Name), QString::fromUtf8(Default), languageCode);    \
    }

// Defaults are taken as they stand. Many carry markers such as _FILE_, _ERRORTEXT_, _APPTITLE_,
// _EMAIL_ and _KIND_, which only fillIn replaces, and the menu items hold _NEWLINE_ for a line
// break. GameImage's default is a file name rather than a sentence, so a translation can name a
// different image per language. Lowercase entries without a full stop, such as EditorTableMissing,
// are clauses whose wording fits inside another text's _ERRORTEXT_ slot.
LOCAL_TEXT(GameTitle, "Solvanta")
LOCAL_TEXT(AppTitle, "Quillory")
LOCAL_TEXT(GameImage, "Trelmark_Logo_EN.png")
LOCAL_TEXT(MenuItem_newDatabase, "New_NEWLINE_Dataset")
LOCAL_TEXT(MenuItem_loadDatabase, "Load_NEWLINE_Dataset")
LOCAL_TEXT(MenuItem_exit, "Exit")
LOCAL_TEXT(MenuDescription_newDatabase, "Create a new dataset and start customizing the game's data")
LOCAL_TEXT(MenuDescription_loadDatabase, "Continue working on a dataset you have previously created")
LOCAL_TEXT(MenuDescription_exit, "Exit the Quillory")
LOCAL_TEXT(OK, "OK")
LOCAL_TEXT(Cancel, "Cancel")
LOCAL_TEXT(AreYouSure, "Are you sure you wish to cancel? All changes will be lost.")
LOCAL_TEXT(Yes, "Yes")
LOCAL_TEXT(No, "No")
LOCAL_TEXT(DatasetName, "Dataset Name")
LOCAL_TEXT(DatasetDescription,
    "The dataset’s name & description will be shown in the list of available datesets when the players download the "
    "customized data from their mobile devices.")
LOCAL_TEXT(DatasetDescriptionLabel, "Description")
LOCAL_TEXT(DatasetDescriptionHint,
    "Please use up to 160 characters to describe the dataset. For example, \"Europe and Asia were customized.\"")
LOCAL_TEXT(YourName, "Your Name")
LOCAL_TEXT(YourEmail, "Your Email")
LOCAL_TEXT(NameDescription,
    "The players who want to download your dataset will see your name. They will not see your Email. Your Email will "
    "only be used if you wish to publish your dataset.")
LOCAL_TEXT(InvalidEmail,
    "The Email cannot be sent to \"_EMAIL_\": an address has one \"@\" with text before and after it, and no blanks, "
    "\"<\" or \">\". Change Your Email on the Dataset page, then publish again.")
LOCAL_TEXT(EmailNotInFileName,
    "The dataset cannot be published for \"_EMAIL_\": the address is part of the name of the dataset’s file on the "
    "server, and a file name holds no \"/\", \"\\\" or control characters. Change Your Email on the Dataset page, then "
    "publish again.")
LOCAL_TEXT(PanelHeader1, "Dataset")
LOCAL_TEXT(PanelHeader2, "Regions")
LOCAL_TEXT(PanelHeader3, "Countries")
LOCAL_TEXT(PanelHeader4, "Players")
LOCAL_TEXT(MenuItem_SaveChanges, "Save Changes")
LOCAL_TEXT(MenuItem_PublishDataset, "Publish Dataset")
LOCAL_TEXT(MenuItem_exitEditor, "Exit_NEWLINE_Editor")
LOCAL_TEXT(Datasets, "Datasets")
LOCAL_TEXT(DatasetDetails, "Dataset Details")
LOCAL_TEXT(createdDate, "Created on")
LOCAL_TEXT(changedDate, "Changed on")
LOCAL_TEXT(databaseError1, "Cannot find the database. Please try again.")
LOCAL_TEXT(CannotStart, "_APPTITLE_ cannot start.")
LOCAL_TEXT(AlreadyRunning,
    "_APPTITLE_ is already running with the editor folder _FILE_. Please go on in the window that is open already.")
LOCAL_TEXT(EditorFolderNotUsable, "The editor folder _FILE_ cannot be created or used: _ERRORTEXT_.")
LOCAL_TEXT(EditorFolderInTheWay,
    "A file is in the way: _FILE_ is a file, where _APPTITLE_ needs a folder for its editor folder, which keeps the "
    "list of datasets and every dataset. Please move that file to another place and start _APPTITLE_ again.")
LOCAL_TEXT(DiskFull,
    "The disk that holds _FILE_ is full, so _APPTITLE_ cannot store anything there. Please make room on the disk and "
    "start _APPTITLE_ again.")
LOCAL_TEXT(EditorFolderReadOnly,
    "_APPTITLE_ cannot write to the editor folder _FILE_, where it keeps the list of datasets and every dataset, so no "
    "change could be stored. Please make the folder writable and try again.")
LOCAL_TEXT(EditorFolderNotMade,
    "_APPTITLE_ cannot create its editor folder _FILE_, where it keeps the list of datasets and every dataset, "
    "since the folder _FOLDER_ that is to hold it cannot be written. Please make _FOLDER_ writable and start "
    "_APPTITLE_ again.")
LOCAL_TEXT(EditorDatabaseNotADatabase, "The file _FILE_ is not a database that _APPTITLE_ can read (_ERRORTEXT_).")
LOCAL_TEXT(EditorDatabaseWrongForm,
    "The editor database _FILE_ does not hold the list of datasets in the form _APPTITLE_ needs: _ERRORTEXT_.")
LOCAL_TEXT(EditorTableMissing, "the table tblDatasets is missing")
LOCAL_TEXT(EditorColumnsMissing, "the table tblDatasets has no column _ERRORTEXT_")
LOCAL_TEXT(MoveEditorDatabaseAside,
    "Move this file to another folder and start _APPTITLE_ again: it then begins a fresh, empty list of datasets. The "
    "datasets’ own files stay untouched in the editor folder, but the fresh list does not show them.")
LOCAL_TEXT(EditorDatabaseReadOnly,
    "The editor database _FILE_ is read-only, so no dataset could be created, changed or deleted. Please make the file "
    "writable and start _APPTITLE_ again.")
LOCAL_TEXT(EditorDatabaseInUse,
    "The editor database _FILE_ is in use by another program. Please close that program and start _APPTITLE_ again.")
LOCAL_TEXT(EditorDatabaseNotOpened, "The editor database _FILE_ cannot be opened: _ERRORTEXT_.")
LOCAL_TEXT(EditorDatabaseNotRead, "The editor database _FILE_ could not be read: _ERRORTEXT_.")
LOCAL_TEXT(EditorDatabaseGone,
    "the editor database _FILE_, which lists the datasets, is gone: another program removed it or put another file "
    "in its place while _APPTITLE_ was running")
LOCAL_TEXT(LanguagesNotRead, "The language list cannot be read from _FILE_: _ERRORTEXT_.")
LOCAL_TEXT(DatasetNotRegistered, "This dataset is no longer in the list of datasets.")
LOCAL_TEXT(DatasetOutsideFolder,
    "The dataset’s file _FILE_ is not a file of the editor folder, so _APPTITLE_ does not open it.")
LOCAL_TEXT(DatasetNoFileName,
    "This dataset has no file name in the list of datasets, so _APPTITLE_ cannot tell which file to open.")
LOCAL_TEXT(DatasetNotADatasetFile,
    "The dataset’s stored file name _FILE_ is not the name of a dataset’s file in the editor folder, so _APPTITLE_ "
    "does not open it.")
LOCAL_TEXT(DatasetNotARegularFile,
    "The dataset’s file _FILE_ is _KIND_, not an ordinary file, so _APPTITLE_ does not open it and writes nothing to "
    "it.")
LOCAL_TEXT(KindLink, "a link to another place")
LOCAL_TEXT(KindFolder, "a folder")
LOCAL_TEXT(KindPipe, "a named pipe (FIFO)")
LOCAL_TEXT(KindSpecial, "a device or socket")
LOCAL_TEXT(KindHardLink, "a hard link (a file that has other names too)")
LOCAL_TEXT(DatasetNotOpenedForWriting,
    "The dataset’s file _FILE_ could not be opened for writing, although the file itself may be written: "
    "_ERRORTEXT_. Please open the dataset again once that is solved.")
LOCAL_TEXT(DatasetDamaged, "The dataset’s file _FILE_ is damaged and cannot be opened: _ERRORTEXT_.")
LOCAL_TEXT(DatasetInUse,
    "The dataset’s file _FILE_ is in use by another program. Please close that program and try again.")
LOCAL_TEXT(DatasetReadOnly,
    "The dataset’s file _FILE_ is read-only, so no change could be stored. Please make the file writable and open the "
    "dataset again.")
LOCAL_TEXT(DatasetLanguageUnknown,
    "The dataset’s language \"_LANGUAGE_\" is not one of the languages of _APPTITLE_, so the dataset cannot be opened.")
LOCAL_TEXT(DatasetNotOpened, "The dataset cannot be opened: _ERRORTEXT_.")
LOCAL_TEXT(DatasetNotRead, "The dataset’s file _FILE_ could not be read: _ERRORTEXT_.")
LOCAL_TEXT(DatasetListNotRead,
    "The list of datasets cannot be read from the editor database _FILE_: _ERRORTEXT_. Please choose Load Dataset "
    "again once that is solved.")
LOCAL_TEXT(FileGone,
    "The file _FILE_ is gone: another program removed it or put another file in its place while the dataset was open, "
    "so the changes could not be kept and nothing was saved. Exit leaves the dataset without saving.")
LOCAL_TEXT(TemplateNotRead, "The template database _FILE_ cannot be read, so no dataset can be made: _ERRORTEXT_.")
LOCAL_TEXT(TemplateDamaged, "The template database _FILE_ is damaged, so no dataset can be made from it: _ERRORTEXT_.")
LOCAL_TEXT(NewDatasetNotMade,
    "The new dataset cannot be made in the editor folder _FILE_: _ERRORTEXT_. Nothing of it was kept; please try again "
    "once that is solved.")
LOCAL_TEXT(DatasetDeletedFileKept,
    "The dataset was deleted from the list. Its stored file name _FILE_ does not name a dataset file of the editor "
    "folder, so no file was removed.")
LOCAL_TEXT(DatasetDeletedFileShared,
    "The dataset was deleted from the list. Its file _FILE_ was left in the editor folder, since another dataset in "
    "the list uses the same file.")
LOCAL_TEXT(DatasetDeletedFileNotRemoved,
    "The dataset was deleted from the list, but its file _FILE_ could not be removed and was left in place: "
    "_ERRORTEXT_.")
LOCAL_TEXT(DatasetDeletedFileWaits,
    "The dataset was deleted from the list, but its file _FILE_ could not be removed: _ERRORTEXT_. It waits in the "
    "editor folder as _PARKED_, and _APPTITLE_ tries again to remove it the next time it starts.")
LOCAL_TEXT(DatasetDeletedNotAFile,
    "The dataset was deleted from the list. Its file name _FILE_ belongs to _KIND_ in the editor folder, not to a "
    "dataset’s file, so it was left in place under its own name.")
LOCAL_TEXT(DatasetDeletedNameNotRead,
    "The dataset was deleted from the list, but its file name could not be read from the editor database "
    "(_ERRORTEXT_), so no file was removed.")
LOCAL_TEXT(DatasetPublished, "Dataset Published")
LOCAL_TEXT(DeleteDataset, "Delete Dataset")
LOCAL_TEXT(AreYouSure1, "Are you sure you wish to delete this dataset? This cannot be undone.")
LOCAL_TEXT(SaveChanges, "Do you wish to save the changes?")
LOCAL_TEXT(ChangesSaved, "The changes were successfully saved.")
LOCAL_TEXT(NothingToSave, "There was nothing to save: no change was stored since the dataset was opened or last saved.")
LOCAL_TEXT(Language, "Language")
LOCAL_TEXT(Regions, "Regions")
LOCAL_TEXT(NotYetPublished, "Not yet published")
LOCAL_TEXT(UnreadableDate, "Not a readable date")
LOCAL_TEXT(RegionName, "Region Name")
LOCAL_TEXT(AssociationName, "Association Name")
LOCAL_TEXT(TournamentName, "Tournament Name")
LOCAL_TEXT(TournamentShortName, "Tournament Short Name")
LOCAL_TEXT(Champion, "Champion")
LOCAL_TEXT(nextRegion, "Next Region")
LOCAL_TEXT(previousRegion, "Previous Region")
LOCAL_TEXT(Countries, "Countries")
LOCAL_TEXT(nextCountry, "Next Country")
LOCAL_TEXT(previousCountry, "Previous Country")
LOCAL_TEXT(CountryName, "Country Name")
LOCAL_TEXT(CountryShortName, "Country Short Name")
LOCAL_TEXT(RankingPoints, "Ranking Points")
LOCAL_TEXT(homeColor, "Home Color")
LOCAL_TEXT(awayColor, "Away Color")
LOCAL_TEXT(ChangeColor, "Change…")
LOCAL_TEXT(Players, "Players")
LOCAL_TEXT(Pos, "P")
LOCAL_TEXT(Sk, "SK")
LOCAL_TEXT(PlayerName, "Player")
LOCAL_TEXT(firstName, "First Name")
LOCAL_TEXT(lastName, "Last Name")
LOCAL_TEXT(birthday, "Birthday")
LOCAL_TEXT(PlayerPicture, "Player Picture")
LOCAL_TEXT(PlayerSkill, "Player Skill")
LOCAL_TEXT(PlayerPotential, "Player Potential")
LOCAL_TEXT(changePicture, "Change Picture…")
LOCAL_TEXT(nextPlayer, "Next Player")
LOCAL_TEXT(previousPlayer, "Previous Player")
LOCAL_TEXT(selectPicture, "Please select a picture for the player")
LOCAL_TEXT(SendingEmail, "Sending Email to _EMAIL_")
LOCAL_TEXT(TryAgain, "Try Again")
LOCAL_TEXT(ErrorSendingMail, "An error occured while trying to send the Email: _ERRORTEXT_. Please try again.")
LOCAL_TEXT(EmailSubject, "_GAMETITLE_ - Verify your Email")
LOCAL_TEXT(EmailBody,
    "Dear _USERNAME_,_NEWLINE__NEWLINE_thank you for using the _APPTITLE_ of _GAMETITLE_._NEWLINE_Please use this code "
    "to publish your dataset: _CODE__NEWLINE__NEWLINE__NEWLINE_If this message was accidentally sent to you, please "
    "disregard it._NEWLINE__NEWLINE__GAMETITLE__APPTITLE__NEWLINE__TODAY_")
LOCAL_TEXT(PublishText,
    "Please enter the code from your Email to publish the dataset._NEWLINE__NEWLINE_You are solely responsible for the "
    "content of your dataset. By publishing your dataset, you agree to the following terms & conditions:_NEWLINE_- You "
    "will not use any derogatory, offensive or otherwise inappropriate language_NEWLINE_- You will not use any "
    "copyrighted material or other intellectual property without the express permission of the owner_NEWLINE_- The "
    "dataset you are uploading will be available for download for all users of the game "
    "_GAMETITLE__NEWLINE__NEWLINE_PLEASE NOTE: The dataset you are publishing consists of all the changes you have "
    "made to the original dataset.")
LOCAL_TEXT(Code, "Code")
LOCAL_TEXT(publishNow, "Publish Now")
LOCAL_TEXT(CodeError, "This code is incorrect. Please enter the correct code.")
LOCAL_TEXT(sendMailAgain, "Send Email again")
LOCAL_TEXT(CheckingEmail, "Checking for existing datasets")
LOCAL_TEXT(EmailExists,
    "A dataset associated to this Email address already exists. If you continue publishing this dataset, you will "
    "overwrite the existing dataset. Are you sure you want to do this?")
LOCAL_TEXT(NotPublished, "The dataset was not published.")
LOCAL_TEXT(Publishing, "Publishing dataset")
LOCAL_TEXT(DatasetPublishSuccessful,
    "The dataset was published successfully. You can now start the game on your mobile device and start a career with "
    "your dataset.")
LOCAL_TEXT(DatasetNotPublished, "The dataset could not be published: _ERRORMSG_.")
LOCAL_TEXT(PleaseTryAgain, "The dataset’s file could not be uploaded. Please try again.")
LOCAL_TEXT(RegistrationUnknown,
    "The dataset may not be published: its file was uploaded, but _ERRORMSG_, so it is not known whether the "
    "publishing server registered the dataset. Please publish it again to make sure.")
LOCAL_TEXT(RegistrationRefused,
    "The dataset was not published: its new file is on the server under its name, but the publishing server refused "
    "to register it: _ERRORMSG_. Please publish it again to register it.")
LOCAL_TEXT(AnotherUploadPlaced, "another upload of this address placed its file")
LOCAL_TEXT(UploadNamesNotRecorded,
    "The dataset’s file was not uploaded, because this computer could not record the names the upload uses on the "
    "server. Nothing was sent to the server. On this computer, _ERRORTEXT_")
LOCAL_TEXT(LockNotARegularFile,
    "The lock file _FILE_, with which _APPTITLE_ holds its editor folder, is _KIND_, not an ordinary file, so "
    "_APPTITLE_ does not open it. Please move it out of the editor folder and start _APPTITLE_ again.")
LOCAL_TEXT(EditorDatabaseNotARegularFile,
    "The editor database _FILE_ is _KIND_, not an ordinary file, so _APPTITLE_ does not open it. Please move it out "
    "of the editor folder and start _APPTITLE_ again.")
LOCAL_TEXT(JournalNotARegularFile,
    "_FILE_, the name under which the database _DATABASE_ keeps its journal, holds _KIND_, not an ordinary file, so "
    "_APPTITLE_ does not open the database, which stays as it is. Please move _FILE_ out of the editor folder and try "
    "again.")
LOCAL_TEXT(EntryNotOpened,
    "_FILE_ is _KIND_, not an ordinary file, so _APPTITLE_ does not open it; please move it out of the editor folder")
LOCAL_TEXT(JournalNotOpened,
    "_FILE_, the name under which the database _DATABASE_ keeps its journal, holds _KIND_, not an ordinary file, so "
    "_APPTITLE_ does not open it; please move it out of the editor folder")
LOCAL_TEXT(NewDatasetNotOpenedForWriting,
    "its file could not be opened for writing, although the file itself may be written: _ERRORTEXT_")
LOCAL_TEXT(NewDatasetReadOnly, "its file is read-only")
LOCAL_TEXT(EditorDatabaseNotOpenedForWriting,
    "The editor database _FILE_ could not be opened for writing, although the file itself may be written: "
    "_ERRORTEXT_. Please start _APPTITLE_ again once that is solved.")

#undef LOCAL_TEXT

QString fillIn(const QString& text, std::initializer_list<std::pair<const char*, QString>> values)
{
    // One pass over the text, so that a value (a file name, an engine message) is never read again
    // for placeholders of its own.
    std::vector<std::pair<QLatin1String, QString>> all {
        { QLatin1String("_APPTITLE_"), localText_AppTitle() },
        { QLatin1String("_NEWLINE_"), QString(QLatin1Char('\n')) },
    };
    // Caller values go after the two built-in ones, and the scan below stops at the first entry
    // that matches. A caller entry for _APPTITLE_ or _NEWLINE_ is therefore never used, and when
    // two caller entries share a placeholder only the first counts. QLatin1String keeps only a
    // view of the caller's characters, so they must stay valid until fillIn returns.
    for (const auto& [placeholder, value] : values)
        all.emplace_back(QLatin1String(placeholder), value);
    // result is built fresh and text itself is never changed; a text without any marker comes back
    // as an equal copy.
    QString result;
    // i advances either by the matched marker's length or by one character, so the text is read
    // front to back exactly once and replacements never shift positions in text.
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        // Markers are tried in list order at position i. The first whose characters all match
        // wins, even if a longer marker further down the list would also match there.
        for (const auto& [placeholder, value] : all) {
            // mid(i) views the rest of text without copying it, and startsWith compares
            // case-sensitively, so "_file_" is not a marker. Example with only the built-ins: in
            // "_CODE__NEWLINE_", position 0 matches nothing, so "_CODE_" is copied letter by
            // letter; position 5 starts "__NEWLINE_" and fails; position 6 matches _NEWLINE_.
            if (QStringView(text).mid(i).startsWith(placeholder)) {
                // The value goes into result, not back into text, so markers inside it are left
                // alone: a file named "_FILE_.db" stays literal. A text that itself holds markers
                // and is passed as a value must therefore go through fillIn on its own first.
                result += value;
                // Skips the whole marker, so its inner underscores cannot start another match; in
                // "_NEWLINE__NEWLINE_" the second marker begins exactly where i lands.
                i += placeholder.size();
                replaced = true;
                break;
            }
        }
        // No marker starts here, so one UTF-16 unit is copied unchanged. A marker such as
        // _GAMETITLE_ for which the caller passes no value therefore survives in the result
        // character by character.
        if (!replaced)
            result += text[i++];
    }
    // Example: fillIn(localText_EditorFolderNotUsable(), {{"_FILE_", "/x"}, {"_ERRORTEXT_", "no
    // access"}}) with no translation gives "The editor folder /x cannot be created or used: no
    // access.".
    return result;
}

} // namespace languageModule
