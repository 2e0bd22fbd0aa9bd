#include "xfer/list_appends.h"

#include "text/still_file.h"
#include "text/text_stream.h"
#include "xfer/validation.h"

#include <utility>

namespace {

enum : unsigned {
    LATE_WAIT_MILLISECONDS = 200, // for writers of the old list to close it
};

// Appends late lines to the new list, in one write, between whole lines of
// its own writers; a final Ctrl-Z is dropped. A last line without its end
// that stays behind is put in *piece. 0 or the code of what failed.
APIRET AppendLate(std::string late, Writers writers, const char* listName, TextWriter* newList,
                  std::string* piece) {
    if (!late.empty() && late.back() == 0x1A) {
        late.pop_back();
    }
    // A last line without its end is whole where no writer has the list
    // open; where that cannot be told it goes over raw, for its writer's rest
    // to join it, or for the next run to take as it is; one that a writer
    // still holds open is that writer's to end, in the file it writes.
    std::size_t end = late.rfind('\n');
    if (!late.empty() && late.back() != '\n') {
        if (writers == Writers::None) {
            late += "\r\n";
        } else if (writers == Writers::Present) {
            *piece = late.substr(end == std::string::npos ? 0 : end + 1);
            late.erase(end == std::string::npos ? 0 : end + 1);
        }
    }
    if (late.empty()) {
        return 0;
    }
    // Through a descriptor of the file KVO made, never through the name,
    // which another program may have put elsewhere, where one can be had.
    PlatformFile appender = PlatformClosedFile();
    if (newList != nullptr) {
        if (PlatformReopenForAppend(newList->File, &appender) != 0) {
            appender = PlatformClosedFile();
        }
        // Only one descriptor of the file stays, so that the append may have it alone.
        (void)CloseTextWriter(newList, 0);
    }
    TextWriter writer;
    APIRET opened = PlatformIsOpen(appender) ? OpenTextAppendTo(std::move(appender), &writer)
                                             : OpenTextAppend(listName, &writer);
    if (opened != 0) {
        return opened;
    }
    WriteTextBytes(&writer, late.data(), late.size());
    return CloseTextWriter(&writer, 1);
}

// Says what AppendLate left behind or could not do. 1 when nothing.
int SayLateOutcome(const char* listName, APIRET appended, const std::string& piece) {
    if (appended != 0) {
        SayFailure("Cannot carry the lines appended meanwhile over into ", listName, appended,
                   "they may be lost.\a");
        return 0;
    }
    if (!piece.empty()) {
        SayLine(listName, ": a last line that another program was still writing into the replaced "
                          "file is not carried over.\a");
        return 0;
    }
    return 1;
}

// Reads what lies past carried once the old list's writers are done, as far
// as that can be told; *writers says what is known of them at the end.
APIRET ReadOnceDone(const PlatformFile& old, std::uint64_t carried, const char* listName,
                    std::string* late, Writers* writers) {
    int alone = PlatformWaitNoWriters(old, LATE_WAIT_MILLISECONDS);
    *writers = alone ? Writers::None : PlatformWritersNow(old, listName);
    if (*writers == Writers::Unknown) {
        WaitUntilStill(old);
        return ReadPast(old, carried, late);
    }
    APIRET read = 0;
    int still = 0; // no writer came since the wait, as the look after the last read found
    for (int round = 0; round < 3 && read == 0; ++round) {
        late->clear();
        read = ReadPast(old, carried, late);
        still = alone && PlatformStillNoWriters(old);
        if (!alone || still) {
            break;
        }
        alone = PlatformWaitNoWriters(old, LATE_WAIT_MILLISECONDS); // a writer came: again
    }
    if (alone && (still || PlatformStillNoWriters(old))) {
        *writers = Writers::None;
    } else if (alone || *writers == Writers::None) {
        *writers = Writers::Present; // one came at the last moment
    }
    return read; // the hold ends with the old list's close, which follows
}

} // namespace

Carry CarryOverAppended(const PlatformFile& old, std::uint64_t count, std::uint64_t hash,
                        TextWriter* next, std::uint64_t* carried, APIRET* code) {
    unsigned char buffer[8192];
    std::uint64_t seenHash = HASH_START;
    std::uint64_t seen = 0;
    std::size_t got = 1;
    *carried = count;
    // Read by offset: the file may be the one the validation read to its end.
    while (seen < count && got > 0) {
        std::uint64_t want = count - seen < sizeof buffer ? count - seen : sizeof buffer;
        if ((*code = PlatformReadAt(old, seen, buffer, static_cast<std::size_t>(want), &got)) !=
            0) {
            return Carry::Failed;
        }
        seenHash = HashBytes(seenHash, buffer, got);
        seen += got;
    }
    if (seen != count || seenHash != hash) {
        return Carry::Changed;
    }
    // A line without its end yet waits for the look after the move.
    std::string lines;
    for (;;) {
        if ((*code = PlatformReadAt(old, seen, buffer, sizeof buffer, &got)) != 0) {
            return Carry::Failed;
        }
        seen += got;
        if (got == 0) {
            return Carry::Unchanged;
        }
        lines.append(reinterpret_cast<const char*>(buffer), got);
        std::size_t end = lines.rfind('\n');
        if (end != std::string::npos) {
            WriteTextBytes(next, lines.data(), end + 1);
            *carried += end + 1;
            lines.erase(0, end + 1);
        }
    }
}

APIRET ReadPast(const PlatformFile& old, std::uint64_t offset, std::string* late) {
    unsigned char buffer[4096];
    for (;;) {
        std::size_t got = 0;
        if (APIRET result =
                PlatformReadAt(old, offset + late->size(), buffer, sizeof buffer, &got)) {
            return result;
        }
        if (got == 0) {
            return 0;
        }
        late->append(reinterpret_cast<const char*>(buffer), got);
    }
}

int CarryOverLate(const PlatformFile& old, std::uint64_t carried, const char* listName,
                  TextWriter* newList) {
    std::string late;
    Writers writers = Writers::Unknown;
    APIRET read = ReadOnceDone(old, carried, listName, &late, &writers);
    std::string piece;
    APIRET appended = read != 0 ? read : AppendLate(late, writers, listName, newList, &piece);
    int handled = SayLateOutcome(listName, appended, piece);
    if (writers == Writers::Present) {
        SayLine(listName, ": another program still has the replaced file open for writing; what "
                          "it writes there from now on is not carried over.\a");
        handled = 0;
    }
    return handled;
}

int AppendPast(const std::string& past, APIRET pastRead, const char* listName,
               TextWriter* newList) {
    std::string piece;
    // No writer had the list open at the move: its last line is whole.
    APIRET appended =
        pastRead != 0 ? pastRead : AppendLate(past, Writers::None, listName, newList, &piece);
    return SayLateOutcome(listName, appended, piece);
}
