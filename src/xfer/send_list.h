// Send list validation: brings the node's transfer list into line with its
// directory. Listed files are brought in (moved when marked for delete,
// copied otherwise), vanished entries dropped, kept entries marked, and the
// list rewritten through a temporary file in the current directory.
#pragma once

#include "node/user_file.h"
#include "text/text_stream.h"
#include "xfer/neighbours.h"
#include "xfer/waiting_moves.h"

// Finds and opens the node's transfer list, then validates it. The node's
// waiting mail moves end here: with the list's durable rewrite, or, where
// none happens, once the list itself is flushed. Returns 1 when everything
// was handled, no list included; 0 when a failure or a limit left a listed
// file not brought in, a file at both places, the list as it was, or mail
// waiting in the outbound area.
// neighbours, when given, tells the other configured nodes and KVO's own
// files; the node is the one numbered self there.
[[nodiscard]] int ProcessSendList(const UserFile& record, WaitingMoves* waiting,
                                  const Neighbours* neighbours = nullptr, std::size_t self = 0);

// Reads the open list to its end, acts on every entry, closes the list and
// puts the rewritten list in its place; then ends the waiting moves. Returns
// as ProcessSendList does.
[[nodiscard]] int ValidateSendList(const UserFile& record, const char* listName, TextStream* list,
                                   WaitingMoves* waiting, const Neighbours* neighbours = nullptr,
                                   std::size_t self = 0);

// Called between the last entry and the list's replacement, and right after
// the replacement; tests use them to stand for another program that writes
// the list at that moment.
typedef void (*BeforeListReplaced)(const char* listName);
void SetBeforeListReplaced(BeforeListReplaced hook);
void SetAfterListReplaced(BeforeListReplaced hook);
