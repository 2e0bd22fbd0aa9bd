// KVO.Cfg and its node list over arbitrary bytes, with every node's three
// steps, in a scratch host. A failure that ends a run ends the input.
#include "fuzz_support.h"
#include "run/run.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::string root = FuzzScratch("config");
    FuzzMakeDirectory(root + "/Morlo");
    FuzzMakeDirectory(root + "/Morlo/System");
    FuzzMakeDirectory(root + "/Morlo/Outbound");
    FuzzMakeDirectory(root + "/Morlo/Nodes");
    FuzzWriteFile(root + "/Morlo/System/Addresses", "1:100/10\r\n2:5020/1\r\n");
    FuzzWriteFile(root + "/KVO.Cfg", std::string(reinterpret_cast<const char*>(data), size));
    FuzzEnter(root);
    static TextStream config;
    if (OpenTextStream("KVO.Cfg", &config) != 0) {
        std::abort();
    }
    UserFile record;
    std::memset(&record, 0, sizeof record);
    if (ReadHeader(&config, &record)) {
        WalkNodeList(&config, &record);
    }
    CloseTextStream(&config);
    FuzzLeave();
    return 0;
}
