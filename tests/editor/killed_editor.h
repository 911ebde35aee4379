// What the editor's kill tests and the helper program they kill (killed_editor_child) share: how the
// program is told what to do, how it says it reached its end, and where the edits it makes stand.
#pragma once

namespace killed_editor {

// The program's first argument: write unsaved edits and die, or edit and save until killed; or write
// unsaved edits and wait in the event loop for a termination signal, idle or with Exit's or Save's
// question asking whether to save them on the screen.
constexpr char editsAndDies[] = "edits-and-dies";
constexpr char editsAndSaves[] = "edits-and-saves";
constexpr char editsAndWaits[] = "edits-and-waits";
constexpr char editsAndAsks[] = "edits-and-asks";
constexpr char editsAndAsksToSave[] = "edits-and-asks-to-save";

// What it says on its output once it waits for the signal.
constexpr char waiting[] = "waiting for a signal";

// The exit status with which it dies once its unsaved edits are in both databases.
constexpr int reachedTheEnd = 42;

// The region name it edits in the game database, and the dataset name it edits in the editor database.
constexpr char regionQuery[] = "SELECT regionName FROM tblLanguageRegions WHERE regionID = 0 AND languageCode = 'EN'";
constexpr char datasetNameQuery[] = "SELECT datasetName FROM tblDatasets WHERE ID = ?";

} // namespace killed_editor
