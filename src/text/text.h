// Bounded text helpers for the fixed-size fields of the program's records.
#pragma once

#include <cstddef>

// Copies text into a field of size characters, terminator included. Returns 1
// when it fits; otherwise the field is left as it was and 0 is returned.
[[nodiscard]] int CopyText(char* field, std::size_t size, const char* text);

// Appends text to the field's text, on the same terms as CopyText.
[[nodiscard]] int AppendText(char* field, std::size_t size, const char* text);

// The same for text that the sizes bound: the field is made for every text
// its callers give (a text that did not fit would leave it as it was).
void CopyTextThatFits(char* field, std::size_t size, const char* text);
void AppendTextThatFits(char* field, std::size_t size, const char* text);

// Writes value in decimal into a field of at least 21 characters.
void FormatDecimal(char* field, unsigned long long value);
