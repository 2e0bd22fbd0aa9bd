#include "xfer/validation.h"

#include "platform/console.h"

void SayLine(const char* text, const char* more) {
    ConsoleText(text);
    ConsoleText(more);
    ConsoleEndLine();
}

void SayFailure(const char* what, const char* name, APIRET code, const char* outcome) {
    ConsoleText(what);
    ConsoleText(name);
    ConsoleText(": ");
    ConsoleText(PlatformErrorText(code));
    ConsoleText(" (");
    ConsoleDecimal(code);
    ConsoleText("); ");
    ConsoleText(outcome);
    ConsoleEndLine();
}

void TakeBackPlacements(Validation* validation) {
    for (const MarkedMove& move : validation->Moving) {
        if (!move.Found) {
            TakeBackPlacement(move.Made, move.Moving);
        }
    }
    for (const PlacedCopy& copy : validation->Copies) {
        TakeBackPlaced(copy.Made, copy.Placed);
    }
    validation->Moving.clear();
    validation->Copies.clear();
}

void DropNewList(const Validation* validation) {
    // Nothing of it is kept: what its close says does not matter.
    (void)CloseTextWriter(validation->NewList, 0);
    if (validation->NewList->Named) {
        // Only a file of this run's own under that name; where the delete
        // fails, it is KVO's marked scratch, which the next run clears.
        (void)DosDelete(validation->Temporary->Place);
    }
}
