// Console text before interpretation: a script text cut into command lines,
// one command line cut into tokens, and the two shapes of command-line
// options.
#pragma once

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// Appends the lines of a script: "\r" dropped, a backslash before a line feed
// joins the next line, a last line without line feed only when not empty.
void apConsoleSplitLines(const dsSTRING_REF &text, dsARRAY<dsSTRING> &lines);

// Empties tokens and fills them from the line. Blanks separate words; quoted
// text (double or single quotes) is one token; '=', '{', '}' and ',' are
// tokens of their own; "//" starts a comment; a backslash appends the next
// character to the last token. A quote without its closing partner gives
// "No closing quote." in error (when given), no tokens and false.
bool apConsoleTokenize(const dsSTRING_REF &line, dsARRAY<dsSTRING> &tokens, dsSTRING *error);

// "--name" (longer than two characters) and "-x" (one ASCII letter).
bool apArgIsLongOption(const dsSTRING_REF &arg);
bool apArgIsShortOption(const dsSTRING_REF &arg);

// Lays out one usage entry: the line's pieces (split at line feeds, empty
// ones dropped) cut at 79 columns, every line after the first indented to the
// column where description starts in line. Empty when the description does
// not occur in the line.
dsSTRING apCmdLineWrapUsage(const dsSTRING_REF &line, const dsSTRING_REF &description);
