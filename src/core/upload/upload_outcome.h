// What an upload of the publish file left on the server, as the publishing dialog tells the user.
#pragma once

#include <QString>

namespace publishing {

// What the upload left under the publish file's name.
enum class UploadOutcome {
    Published, // the new file holds the name
    NotPublished, // the earlier file holds it as before, or none when there was none
    NewFileNotRegistered, // the new file holds it, though the server's answer to that was lost
    EarlierAside, // no file holds it: the earlier one lies aside, and the next Publish puts it back
    EarlierMaybeAside, // the earlier file may lie aside: whether it was moved is not known
    // The new file may hold it: the server's answer to that was lost, and nothing could be checked after.
    NewFileMaybePlaced,
    // Nothing was changed: something other than a file (a folder, a link, ...) holds the name, or one the
    // upload uses beside it; the cause names it.
    NameInTheWay,
    // Another upload of the same file put its own file under the name meanwhile: it holds the name whole,
    // and this upload's file is gone.
    AnotherUploadPlaced,
};

// How an upload ended.
struct UploadReport {
    UploadOutcome outcome = UploadOutcome::NotPublished;
    // What went wrong, in a few words; empty once the new file is published.
    QString cause;
    // Where the earlier file lies instead of under its name (EarlierAside, EarlierMaybeAside): the name
    // this upload moved it to, or the one an earlier upload left it under.
    QString earlierKeptAs;
};

} // namespace publishing
