// Every user-visible text, looked up by key with its English default (the texts of languageModule; its
// language-name lookup, which reads the session, is language_module.h).
#pragma once

#include <QString>
#include <initializer_list>
#include <utility>

namespace languageModule {

// Asks the localisation lookup; without a translation it answers the English default.
QString lookup(const QString& key, const QString& englishDefault, const QString& languageCode);

// Every declaration here defaults languageCode to an empty QString, and lookup ignores the code,
// so passing one changes nothing. Each answer depends only on the translators installed at the
// moment of the call, so a text fetched before a translator is installed stays in English.
QString localText_GameTitle(const QString& languageCode = QString());
QString localText_AppTitle(const QString& languageCode = QString());
// Answers an image file name, not a sentence; a translation may name another file.
QString localText_GameImage(const QString& languageCode = QString());
// Its default holds _NEWLINE_, which fillIn turns into a line break; the load and exit-editor menu
// items do the same.
QString localText_MenuItem_newDatabase(const QString& languageCode = QString());
QString localText_MenuItem_loadDatabase(const QString& languageCode = QString());
QString localText_MenuItem_exit(const QString& languageCode = QString());
QString localText_MenuDescription_newDatabase(const QString& languageCode = QString());
QString localText_MenuDescription_loadDatabase(const QString& languageCode = QString());
QString localText_MenuDescription_exit(const QString& languageCode = QString());
QString localText_OK(const QString& languageCode = QString());
QString localText_Cancel(const QString& languageCode = QString());
QString localText_AreYouSure(const QString& languageCode = QString());
QString localText_Yes(const QString& languageCode = QString());
QString localText_No(const QString& languageCode = QString());
QString localText_DatasetName(const QString& languageCode = QString());
QString localText_DatasetDescription(const QString& languageCode = QString());
QString localText_DatasetDescriptionLabel(const QString& languageCode = QString());
QString localText_DatasetDescriptionHint(const QString& languageCode = QString());
QString localText_YourName(const QString& languageCode = QString());
QString localText_YourEmail(const QString& languageCode = QString());
QString localText_NameDescription(const QString& languageCode = QString());
// Holds _EMAIL_, which fillIn does not build in, so the caller must pass it; without it the marker
// shows as it is.
QString localText_InvalidEmail(const QString& languageCode = QString());
// Also holds _EMAIL_, which must be passed to fillIn.
QString localText_EmailNotInFileName(const QString& languageCode = QString());
QString localText_PanelHeader1(const QString& languageCode = QString());
QString localText_PanelHeader2(const QString& languageCode = QString());
QString localText_PanelHeader3(const QString& languageCode = QString());
QString localText_PanelHeader4(const QString& languageCode = QString());
QString localText_MenuItem_SaveChanges(const QString& languageCode = QString());
QString localText_MenuItem_PublishDataset(const QString& languageCode = QString());
QString localText_MenuItem_exitEditor(const QString& languageCode = QString());
QString localText_Datasets(const QString& languageCode = QString());
QString localText_DatasetDetails(const QString& languageCode = QString());
QString localText_createdDate(const QString& languageCode = QString());
QString localText_changedDate(const QString& languageCode = QString());
QString localText_databaseError1(const QString& languageCode = QString());
// Start-up, opening and deleting: what went wrong, in the user's words, with the file named.
QString localText_CannotStart(const QString& languageCode = QString());
// Holds _APPTITLE_, which fillIn supplies, and _FILE_, which the caller passes.
QString localText_AlreadyRunning(const QString& languageCode = QString());
// Holds _FILE_ and _ERRORTEXT_, both to be passed to fillIn.
QString localText_EditorFolderNotUsable(const QString& languageCode = QString());
QString localText_EditorFolderInTheWay(const QString& languageCode = QString());
QString localText_DiskFull(const QString& languageCode = QString());
QString localText_EditorFolderReadOnly(const QString& languageCode = QString());
// Needs _FILE_ for the folder to be made and _FOLDER_ for the folder meant to hold it; _FOLDER_
// appears twice, and fillIn replaces each occurrence.
QString localText_EditorFolderNotMade(const QString& languageCode = QString());
QString localText_EditorDatabaseNotADatabase(const QString& languageCode = QString());
// Ends in _ERRORTEXT_ after a colon; EditorTableMissing and EditorColumnsMissing are lowercase
// clauses whose wording fits that slot.
QString localText_EditorDatabaseWrongForm(const QString& languageCode = QString());
QString localText_EditorTableMissing(const QString& languageCode = QString());
// Holds its own _ERRORTEXT_ for the column. If this text is passed as a value into another fillIn,
// that marker is not replaced there, so fill it first.
QString localText_EditorColumnsMissing(const QString& languageCode = QString());
QString localText_MoveEditorDatabaseAside(const QString& languageCode = QString());
QString localText_EditorDatabaseReadOnly(const QString& languageCode = QString());
QString localText_EditorDatabaseInUse(const QString& languageCode = QString());
QString localText_EditorDatabaseNotOpened(const QString& languageCode = QString());
QString localText_EditorDatabaseNotRead(const QString& languageCode = QString());
// A lowercase clause that holds _FILE_ and _APPTITLE_. Because fillIn never scans values, it must
// be filled on its own before it is set into another text's slot.
QString localText_EditorDatabaseGone(const QString& languageCode = QString());
QString localText_LanguagesNotRead(const QString& languageCode = QString());
QString localText_DatasetNotRegistered(const QString& languageCode = QString());
QString localText_DatasetOutsideFolder(const QString& languageCode = QString());
QString localText_DatasetNoFileName(const QString& languageCode = QString());
QString localText_DatasetNotADatasetFile(const QString& languageCode = QString());
// Holds _FILE_ and _KIND_; the Kind texts below, each led by an article, fit the wording "is
// _KIND_".
QString localText_DatasetNotARegularFile(const QString& languageCode = QString());
// Noun phrases with their article, for the _KIND_ marker of the not-an-ordinary-file texts.
QString localText_KindLink(const QString& languageCode = QString());
QString localText_KindFolder(const QString& languageCode = QString());
QString localText_KindPipe(const QString& languageCode = QString());
QString localText_KindSpecial(const QString& languageCode = QString());
QString localText_KindHardLink(const QString& languageCode = QString());
QString localText_DatasetNotOpenedForWriting(const QString& languageCode = QString());
QString localText_DatasetDamaged(const QString& languageCode = QString());
QString localText_DatasetInUse(const QString& languageCode = QString());
QString localText_DatasetReadOnly(const QString& languageCode = QString());
// Needs _LANGUAGE_ passed to fillIn; the text quotes it.
QString localText_DatasetLanguageUnknown(const QString& languageCode = QString());
QString localText_DatasetNotOpened(const QString& languageCode = QString());
QString localText_DatasetNotRead(const QString& languageCode = QString());
// Each DatasetDeleted text begins by saying the list entry is gone and differs in what became of
// the file. Every one except DatasetDeletedNameNotRead names the file through _FILE_.
QString localText_DatasetDeletedFileKept(const QString& languageCode = QString());
QString localText_DatasetDeletedFileShared(const QString& languageCode = QString());
QString localText_DatasetDeletedFileNotRemoved(const QString& languageCode = QString());
// Needs _PARKED_ for the name the file waits under, besides _FILE_ and _ERRORTEXT_.
QString localText_DatasetDeletedFileWaits(const QString& languageCode = QString());
// Needs _KIND_ as well as _FILE_.
QString localText_DatasetDeletedNotAFile(const QString& languageCode = QString());
QString localText_DatasetDeletedNameNotRead(const QString& languageCode = QString());
QString localText_DatasetListNotRead(const QString& languageCode = QString());
QString localText_FileGone(const QString& languageCode = QString());
QString localText_TemplateNotRead(const QString& languageCode = QString());
QString localText_TemplateDamaged(const QString& languageCode = QString());
// Holds _FILE_ for the editor folder and _ERRORTEXT_; NewDatasetNotOpenedForWriting and
// NewDatasetReadOnly are clauses worded for that reason slot.
QString localText_NewDatasetNotMade(const QString& languageCode = QString());
// Replaces each placeholder of `values` ("_FILE_", "_FOLDER_", "_PARKED_", "_KIND_", "_ERRORTEXT_",
// "_LANGUAGE_") by its value, and "_APPTITLE_" and "_NEWLINE_" by the editor's title and a line break.
QString fillIn(const QString& text, std::initializer_list<std::pair<const char*, QString>> values = {});
QString localText_DatasetPublished(const QString& languageCode = QString());
QString localText_DeleteDataset(const QString& languageCode = QString());
QString localText_AreYouSure1(const QString& languageCode = QString());
QString localText_SaveChanges(const QString& languageCode = QString());
QString localText_ChangesSaved(const QString& languageCode = QString());
// Save found no change stored since the dataset was opened or last saved.
QString localText_NothingToSave(const QString& languageCode = QString());
QString localText_Language(const QString& languageCode = QString());
QString localText_Regions(const QString& languageCode = QString());
QString localText_NotYetPublished(const QString& languageCode = QString());
QString localText_UnreadableDate(const QString& languageCode = QString());
QString localText_RegionName(const QString& languageCode = QString());
QString localText_AssociationName(const QString& languageCode = QString());
QString localText_TournamentName(const QString& languageCode = QString());
QString localText_TournamentShortName(const QString& languageCode = QString());
QString localText_Champion(const QString& languageCode = QString());
QString localText_nextRegion(const QString& languageCode = QString());
QString localText_previousRegion(const QString& languageCode = QString());
QString localText_Countries(const QString& languageCode = QString());
QString localText_nextCountry(const QString& languageCode = QString());
QString localText_previousCountry(const QString& languageCode = QString());
QString localText_CountryName(const QString& languageCode = QString());
QString localText_CountryShortName(const QString& languageCode = QString());
QString localText_RankingPoints(const QString& languageCode = QString());
QString localText_homeColor(const QString& languageCode = QString());
QString localText_awayColor(const QString& languageCode = QString());
QString localText_ChangeColor(const QString& languageCode = QString());
QString localText_Players(const QString& languageCode = QString());
QString localText_Pos(const QString& languageCode = QString());
QString localText_Sk(const QString& languageCode = QString());
QString localText_PlayerName(const QString& languageCode = QString());
QString localText_firstName(const QString& languageCode = QString());
QString localText_lastName(const QString& languageCode = QString());
QString localText_birthday(const QString& languageCode = QString());
QString localText_PlayerPicture(const QString& languageCode = QString());
QString localText_PlayerSkill(const QString& languageCode = QString());
QString localText_PlayerPotential(const QString& languageCode = QString());
QString localText_changePicture(const QString& languageCode = QString());
QString localText_nextPlayer(const QString& languageCode = QString());
QString localText_previousPlayer(const QString& languageCode = QString());
QString localText_selectPicture(const QString& languageCode = QString());
// Holds _EMAIL_, which the caller must pass to fillIn.
QString localText_SendingEmail(const QString& languageCode = QString());
QString localText_TryAgain(const QString& languageCode = QString());
QString localText_ErrorSendingMail(const QString& languageCode = QString());
// Holds _GAMETITLE_, which fillIn does not supply, so the caller passes it.
QString localText_EmailSubject(const QString& languageCode = QString());
// Needs _USERNAME_, _GAMETITLE_, _CODE_ and _TODAY_ from the caller, while fillIn alone fills
// _APPTITLE_ and the many _NEWLINE_ markers. Adjacent markers such as _CODE__NEWLINE_ are still
// found one after another, since the scan resumes right after each match.
QString localText_EmailBody(const QString& languageCode = QString());
// Needs _GAMETITLE_ from the caller; its _NEWLINE_ markers form the paragraph breaks and the list
// lines.
QString localText_PublishText(const QString& languageCode = QString());
QString localText_Code(const QString& languageCode = QString());
QString localText_publishNow(const QString& languageCode = QString());
QString localText_CodeError(const QString& languageCode = QString());
QString localText_sendMailAgain(const QString& languageCode = QString());
QString localText_CheckingEmail(const QString& languageCode = QString());
QString localText_EmailExists(const QString& languageCode = QString());
QString localText_NotPublished(const QString& languageCode = QString());
QString localText_Publishing(const QString& languageCode = QString());
QString localText_DatasetPublishSuccessful(const QString& languageCode = QString());
// Holds _ERRORMSG_, a marker distinct from _ERRORTEXT_; passing a value under _ERRORTEXT_ would
// leave it unreplaced.
QString localText_DatasetNotPublished(const QString& languageCode = QString());
QString localText_PleaseTryAgain(const QString& languageCode = QString());
// Both registration texts also use _ERRORMSG_.
QString localText_RegistrationUnknown(const QString& languageCode = QString());
QString localText_RegistrationRefused(const QString& languageCode = QString());
// A lowercase clause without markers or a full stop, worded to stand inside another text rather
// than alone.
QString localText_AnotherUploadPlaced(const QString& languageCode = QString());
// Ends with _ERRORTEXT_ and no full stop after it, so the value passed must be a complete sentence
// for the text to read right.
QString localText_UploadNamesNotRecorded(const QString& languageCode = QString());
// The editor's own files and a database's journal that are no ordinary files, and an editor database that
// could not be opened for writing although it may be written.
QString localText_LockNotARegularFile(const QString& languageCode = QString());
// Holds _FILE_ and _KIND_; JournalNotARegularFile adds _DATABASE_.
QString localText_EditorDatabaseNotARegularFile(const QString& languageCode = QString());
// Needs _DATABASE_ besides _FILE_ and _KIND_; _FILE_ appears twice, and each occurrence is
// replaced.
QString localText_JournalNotARegularFile(const QString& languageCode = QString());
// The same entries as the reason why a step failed while the editor runs.
QString localText_EntryNotOpened(const QString& languageCode = QString());
// Lowercase and without a full stop; it needs _DATABASE_, _FILE_ and _KIND_.
QString localText_JournalNotOpened(const QString& languageCode = QString());
// Why a new dataset's file could not be opened for writing, as the reason it was not made.
QString localText_NewDatasetNotOpenedForWriting(const QString& languageCode = QString());
// Holds no marker, unlike NewDatasetNotOpenedForWriting above, whose own _ERRORTEXT_ must be
// filled before it is used as a value.
QString localText_NewDatasetReadOnly(const QString& languageCode = QString());
// Holds _FILE_, _ERRORTEXT_ and _APPTITLE_.
QString localText_EditorDatabaseNotOpenedForWriting(const QString& languageCode = QString());

} // namespace languageModule
