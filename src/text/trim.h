// Blank trimming for the lines of KVO.Cfg. Only blanks and tabs count.
#pragma once

// Cuts blanks and tabs off the end of text, in place; returns text.
char* TrimTrailing(char* text);

// Moves text behind its leading blanks and tabs to the front; returns text.
char* TrimLeading(char* text);
