// The script natives of the game's string table: switching its language and
// reading a text by key.
#pragma once

// Binds the two globals (false, logged, when the script system is not
// running); shutdown removes them.
bool gsKvlLanguageInit();
void gsKvlLanguageDone();
