// The rewritten transfer list taking the old one's place: a second look at
// the list, what other programs appended meanwhile, the move, the lines that
// come late, and the end of the moves that waited for the list.
#pragma once

#include "text/text_stream.h"
#include "xfer/validation.h"
#include "xfer/waiting_moves.h"

#include <cstdint>

// How much of the list its entries were taken from, and the hash of those
// bytes: the new list replaces it only while it still begins with them.
struct ListRead {
    std::uint64_t Count;
    std::uint64_t Hash;
};

// Closes the list, puts the validation's new list in its place and ends the
// moves of the files brought in. 1 when the new list took the old one's place
// and everything that goes with that was done; also when another program
// changed the list meanwhile, as it was left to that program. Where the list
// is not replaced, what was brought in is taken back.
[[nodiscard]] int ReplaceList(Validation* validation, const char* listName, TextStream* list,
                              const ListRead& read);

// The node's mail, when no rewrite of the list took it along, or when another
// program replaced the rewritten list: the list as it stands now is made to
// name the mail's new places and goes to stable storage, and then the old
// places go. 0 when a move was left undone.
[[nodiscard]] int EndMovesByTheList(WaitingMoves* waiting, const char* listName);
