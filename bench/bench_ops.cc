// Runs one of KVO's own operations for the benchmarks, with the program's code:
//   bench_ops move SOURCE TARGET       FileMove: a rename, else a copy and a delete
//   bench_ops copy SOURCE TARGET       FileCopy, as validation copies an unmarked entry
//   bench_ops validate                 ProcessSendList for node 1.200.5 of KVO_ROOT
//   bench_ops append PATH              AddToXferList of PATH for node 1.200.5
// Paths are KVO's own forms. The console goes where standard output goes. For
// validate and append the time the operation took is printed on standard error
// in nanoseconds, so that process start-up does not count.
#include "node/user_file.h"
#include "xfer/file_ops.h"
#include "xfer/send_list.h"
#include "xfer/xfer_list.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

UserFile Node() {
    UserFile record;
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.OutboundPrefix, "\\Outbound\\");
    std::strcpy(record.NodeRoot, "\\Nodes\\");
    std::strcpy(record.NodeNumber, "1.200.5");
    std::strcpy(record.NodeDir, "N1\\");
    return record;
}

template <typename Operation> void Timed(Operation operation) {
    auto start = std::chrono::steady_clock::now();
    operation();
    auto spent = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "%lld\n",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()));
}

} // namespace

int main(int count, char** arguments) {
    std::string mode = count > 1 ? arguments[1] : "";
    if (mode == "move" && count == 4) {
        return FileMove(arguments[2], arguments[3]) ? 0 : 1;
    }
    if (mode == "copy" && count == 4) {
        return FileCopy(arguments[2], arguments[3]) == 0 ? 0 : 1;
    }
    if (mode == "validate" && count == 2) {
        Timed([] {
            WaitingMoves waiting{};
            (void)ProcessSendList(Node(), &waiting); // timed, not judged
        });
        return 0;
    }
    if (mode == "append" && count == 3) {
        Timed([&] { (void)AddToXferList(arguments[2], Node()); }); // timed, not judged
        return 0;
    }
    std::fprintf(stderr, "usage: bench_ops move|copy SOURCE TARGET | validate | append PATH\n");
    return 2;
}
