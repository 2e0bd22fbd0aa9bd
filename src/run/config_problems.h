// Mistakes in KVO.Cfg that a run itself would go on with: the mail of such a
// node lands where its node cannot fetch it, or is never found. A run names
// each on standard error and --check in a PROBLEM line, in the same words,
// which these functions alone write.
#pragma once

#include <cstddef>

enum : std::size_t { PROBLEM_WORDS_SIZE = 200 };

// 1 when a prefix that is joined to names ends with a separator, or is empty
// (the current directory), or is only a drive ("C:").
[[nodiscard]] int EndsLikeADirectory(const char* prefix);

// 1, with the words in words (PROBLEM_WORDS_SIZE characters), when the value
// of the field name (OutboundPrefix, NodeRoot, NodeDir) does not end like a
// directory although names are joined to it.
[[nodiscard]] int PrefixUnjoined(const char* name, const char* value, char* words);

// The directory in which the outbound files lie: the prefix up to its last
// separator (the current directory when there is none).
void OutboundDirectoryOf(const char* prefix, char* directory);

// 1 with the words when the outbound directory of the prefix does not exist.
[[nodiscard]] int OutboundDirectoryMissing(const char* prefix, char* words);

// 1 with the words when a node's address is empty: a blank line.
[[nodiscard]] int NodeEmpty(const char* number, char* words);

// 1 with the words when a node's address is in the colon form (1:200/5),
// which names outbound files the host never writes.
[[nodiscard]] int AddressNotDotted(const char* number, char* words);
