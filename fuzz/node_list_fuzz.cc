// KVO.Cfg and its node list over arbitrary bytes, with every node's three
// steps, in a scratch host. A failure that ends a run ends the input.
// Mail and listed files wait for two nodes; whatever the configuration says,
// none of them may be lost: each must still be whole at its place or at one
// it was moved or copied to. N2 lies on a file system of its own where the
// platform can make one, so that what goes there is copied.
#include "fuzz_support.h"
#include "run/run.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// Every file's content is its own name, so that one can tell them apart.
const char* const Waiting[] = {
    "Morlo/Outbound/a.1.200.5", "Morlo/Outbound/t.1.200.5", "Morlo/Outbound/a.1.300.7",
    "Morlo/Outbound/t.1.300.7", "Files/marked.zip",         "Files/plain.zip",
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const char* directory : {"Morlo", "Morlo/System", "Morlo/Outbound", "Morlo/Nodes",
                                  "Morlo/Nodes/N1", "Morlo/Nodes/N2", "Files"}) {
        FuzzHostDirectory(directory, std::strcmp(directory, "Morlo/Nodes/N2") == 0);
    }
    FuzzHostFile("Morlo/System/Addresses", "1:100/10\r\n2:5020/1\r\n");
    for (const char* file : Waiting) {
        FuzzHostFile(file, file);
    }
    FuzzHostFile("Morlo/Outbound/h.1.200.5", "^\\Files\\marked.zip\r\n\\Files\\plain.zip\r\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // A relative path with ".." could name the machine's own files, which a
    // run would rightly move: the scratch host has to contain it all.
    if (text.find("..") != std::string_view::npos) {
        return 0;
    }
    FuzzHostReset();
    FuzzWriteFile("KVO.Cfg", text);
    FuzzEnter();
    static TextStream config;
    if (OpenTextStream("KVO.Cfg", &config) != 0) {
        std::abort();
    }
    UserFile record;
    std::memset(&record, 0, sizeof record);
    if (ReadHeader(&config, &record)) {
        (void)WalkNodeList(&config, &record); // what it left behind is checked below
    }
    CloseTextStream(&config);
    FuzzLook look = {Waiting, std::size(Waiting), 0, false};
    FuzzGather(&look);
    if (!FuzzAllFound(look)) {
        std::abort(); // mail or a listed file was lost
    }
    FuzzLeave();
    return 0;
}
