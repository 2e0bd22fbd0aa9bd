// Blank trimming for the lines of KVO.Cfg (only blanks and tabs count), and the
// byte-order mark that may stand before a text file's first line.
#pragma once

// Cuts blanks and tabs off the end of text, in place; returns text.
char* TrimTrailing(char* text);

// Moves text behind its leading blanks and tabs to the front; returns text.
char* TrimLeading(char* text);

// Moves text behind a UTF-8 byte-order mark at its start (Notepad writes one
// at the start of a file) to the front; returns text. For a file's first line.
char* DropByteOrderMark(char* text);
