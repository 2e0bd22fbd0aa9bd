// The copy that stands for DosCopy, the move by rename, and the replacement
// by an exchange of names.
#include "platform/memory/copy.h"

#include "platform/files.h"
#include "platform/memory/tree.h"
#include "platform/posix/path.h"

#include <cerrno>

int MemoryCopyInto(std::uint32_t source, const char* target, int replace, const std::string& record,
                   std::uint32_t* made) {
    MemoryPlace place;
    if (int result = MemoryLocate(target, &place)) {
        return result;
    }
    if (place.Name.empty()) {
        return EISDIR;
    }
    std::uint32_t node = MemoryCreateUnnamed(place.Directory);
    MemoryNode& copy = Memory.Nodes[node];
    const MemoryNode& from = Memory.Nodes[source];
    copy.Data = from.Data;
    copy.Mode = from.Mode & 0777;
    copy.Written = from.Written;
    copy.Source = record;
    copy.Changed = MemoryTick();
    if (int result = MemoryNameNode(node, target, replace)) {
        return result;
    }
    *made = node;
    return 0;
}

APIRET DosCopy(const char* source, const char* target, APIULONG option) {
    char to[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(target, to, sizeof to)) {
        return static_cast<APIRET>(result);
    }
    std::uint32_t from = 0;
    if (int result = MemoryFileAt(source, &from)) {
        return static_cast<APIRET>(result);
    }
    int replace = option & DCPY_EXISTING;
    MemoryPlace existing;
    if (MemoryLocate(to, &existing) == 0 && existing.Node != 0) {
        if (existing.Node == from) {
            return EINVAL; // the target is the source itself
        }
        if (!replace) {
            return EEXIST;
        }
        if (Memory.Nodes[existing.Node].Kind == MemoryKind::Directory) {
            return EISDIR;
        }
    }
    std::uint32_t made = 0;
    return static_cast<APIRET>(MemoryCopyInto(from, to, replace, std::string(), &made));
}

APIRET PlatformMoveByRename(const char* source, const char* target) {
    MemoryPlace from;
    MemoryPlace to;
    if (int result = MemoryLocatePath(source, &from)) {
        return static_cast<APIRET>(result);
    }
    // Only a regular file goes, and never onto itself or a directory.
    if (from.Node == 0) {
        return ENOENT;
    }
    if (Memory.Nodes[from.Node].Kind != MemoryKind::Regular) {
        return EINVAL;
    }
    if (int result = MemoryLocatePath(target, &to)) {
        return static_cast<APIRET>(result);
    }
    if (to.Node != 0 &&
        (to.Node == from.Node || Memory.Nodes[to.Node].Kind == MemoryKind::Directory)) {
        return EINVAL;
    }
    return static_cast<APIRET>(MemoryRename(from, to));
}

ReplaceOutcome PlatformReplaceIfStill(const char* source, const char* target,
                                      const PlatformFile& still, APIRET* code) {
    *code = 0;
    MemoryOpen* open = MemoryOpenOf(still);
    if (open == nullptr) {
        *code = EBADF;
        return ReplaceOutcome::Failed;
    }
    MemoryPlace from;
    MemoryPlace to;
    int result = MemoryLocatePath(source, &from);
    if (result == 0) {
        result = MemoryLocatePath(target, &to);
    }
    if (result == ENAMETOOLONG) {
        *code = static_cast<APIRET>(result);
        return ReplaceOutcome::Failed;
    }
    // Marked first, as on POSIX: a kill right after the exchange would leave
    // the old file under source's name, for the next run to clear.
    PlatformMarkOwn(still);
    if (result == 0) {
        result = MemoryExchange(&from, &to);
    }
    if (result != 0) {
        PlatformUnmarkOwn(still);
        if (result == ENOENT) {
            return ReplaceOutcome::TargetChanged; // deleted meanwhile
        }
        *code = static_cast<APIRET>(result);
        return ReplaceOutcome::Failed;
    }
    // Source's name holds the file that target held: deleted where it was still.
    if (from.Node == open->Node) {
        MemoryUnlink(from.Directory, from.Name);
        return ReplaceOutcome::Replaced;
    }
    PlatformUnmarkOwn(still); // another program's file: it gets its name back
    MemoryExchange(&from, &to);
    return ReplaceOutcome::TargetChanged;
}
