// Characters as the user sees them, and the limits of fields and text areas in such characters.
#pragma once

#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace ui {

// Limits and minimums count characters as the user sees them: a letter with its accents, a flag, an
// emoji with its skin tone is one character (a grapheme cluster), whatever its length in UTF-16 units,
// and a text is never cut inside one, so what a field shows is what is stored.
int characterCount(const QString& text);

// A text area's limit in characters: refuseTypingBeyond refuses a key or input-method text that does not
// fit (or would lengthen a longer text the program put there); dropOverflow, run on every change of the
// text, takes out the characters beyond `maxCharacters` that were just pasted or dropped (those before
// the cursor, the rest from after it), as part of the same edit, so that one Undo takes back both. It
// is false when the text was within the limit.
void refuseTypingBeyond(QPlainTextEdit* area, int maxCharacters);
bool dropOverflow(QPlainTextEdit* area, int maxCharacters);

// Control characters (C0 and DEL) as the user's text controls take them: each run of them becomes one
// blank, so pasted lines stay words apart. A text area keeps its line breaks, which Qt makes "\n" of
// "\r\n" and "\r" alike; in a single-line field they are blanked too.
enum class LineBreaks { Blanked, Kept };
QString blanksForControls(const QString& text, LineBreaks lineBreaks);
// Run on every change of a text area's text: blanks the control characters just typed, pasted or
// dropped, line breaks kept, as part of the same edit, so that one Undo takes back both. It is false
// when the text held none.
bool blankControls(QPlainTextEdit* area);

// The limit of a single-line field that has none of its own (QLineEdit's own, in characters).
constexpr int noCharacterLimit = 32767;

// Makes a single-line field refuse control characters wherever they come from (typing, paste, drop,
// text set by the program): each run of them becomes one blank, so pasted lines stay words apart.
// And it holds the field to `maxCharacters` characters: no edit of the user makes the text longer than
// that, or than the text already is when the program put a longer one there (a stored text is shown
// and written back whole); a key that does not fit is refused, and a paste, drop or input-method text
// is cut after its last whole character that fits. The field's own undo keeps every edit.
QLineEdit* singleLine(QLineEdit* field, int maxCharacters = noCharacterLimit);

} // namespace ui
