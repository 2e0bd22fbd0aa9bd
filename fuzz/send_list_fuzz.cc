// Send list validation over an arbitrary list in a scratch host. Every file
// of the host must still be there afterwards, at its place or in the node
// directory, and no temporary list may be left behind. Files/sub lies on a
// file system of its own where the platform can make one, so that what
// comes from there is copied.
#include "fuzz_support.h"
#include "node/user_file.h"
#include "xfer/send_list.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// Every file's content holds its own name, so that one can tell them apart.
const char* const Files[] = {"Morlo/Nodes/N1/a.pkt", "Morlo/Nodes/N1/b.zip", "Files/c.zip",
                             "Files/sub/e.zip", "f.txt"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const char* directory :
         {"Morlo", "Morlo/Outbound", "Morlo/Nodes", "Morlo/Nodes/N1", "Files", "Files/sub"}) {
        FuzzHostDirectory(directory, std::strcmp(directory, "Files/sub") == 0);
    }
    for (const char* file : Files) {
        FuzzHostFile(file, file);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::string_view list(reinterpret_cast<const char*>(data), size);
    // A relative path with ".." could name the machine's own files, which the
    // validation would rightly move: the scratch host has to contain it all.
    if (list.find("..") != std::string_view::npos) {
        return 0;
    }
    FuzzHostReset();
    FuzzWriteFile("Morlo/Outbound/h.1.200.5", list);
    FuzzEnter();
    UserFile record;
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.OutboundPrefix, "\\Morlo\\Outbound\\");
    std::strcpy(record.NodeRoot, "\\Morlo\\Nodes\\");
    std::strcpy(record.NodeNumber, "1.200.5");
    std::strcpy(record.NodeDir, "N1\\");
    WaitingMoves waiting{};
    (void)ProcessSendList(record, &waiting); // what it left behind is checked below
    FuzzLook look = {Files, std::size(Files), 0, false};
    FuzzGather(&look);
    if (!FuzzAllFound(look)) {
        std::abort(); // a file was lost
    }
    if (look.Temporary) {
        std::abort();
    }
    FuzzLeave();
    return 0;
}
