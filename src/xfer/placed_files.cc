/*
 * Keeps a set of file identities as 64-bit keys in a hash table that grows by doubling.
 * StartPlacedFiles must come before any other call, and FinishPlacedFiles frees the slots. A file
 * that cannot be looked at, or for which no memory is left, is silently not remembered.
 */
#include "xfer/placed_files.h"

#include "platform/files.h"

#include <new>

namespace {

// One 64-bit key per file. Two files share a key with odds of about 2^-64 per
// pair, and then an entry merely waits for a later validation.
std::uint64_t KeyOf(const PlatformIdentity& identity) {
    std::uint64_t key = identity.Inode * 0x9E3779B97F4A7C15ull ^ identity.Device;
    key ^= key >> 29;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 32;
    // 0 marks an empty slot, so no key may be 0.
    return key == 0 ? 1 : key;
}

// Needs a capacity that is a power of two and at least one empty slot, or the probe would not end.
// With 64 slots, key 130 starts at slot 2 and tries 3 next if another key is there.
std::size_t Find(const PlacedFiles* placed, std::uint64_t key) {
    std::size_t mask = placed->Capacity - 1;
    std::size_t at = static_cast<std::size_t>(key) & mask;
    while (placed->Slots[at] != 0 && placed->Slots[at] != key) {
        at = (at + 1) & mask;
    }
    return at;
}

// When memory runs out the old table stays intact.
int Grow(PlacedFiles* placed) {
    std::size_t capacity = placed->Capacity == 0 ? 64 : placed->Capacity * 2;
    std::uint64_t* slots = new (std::nothrow) std::uint64_t[capacity]();
    if (slots == nullptr) {
        return 0;
    }
    PlacedFiles grown = {slots, capacity, placed->Count};
    for (std::size_t index = 0; index < placed->Capacity; ++index) {
        if (placed->Slots[index] != 0) {
            // Each key is placed anew, as the larger mask can change its slot.
            slots[Find(&grown, placed->Slots[index])] = placed->Slots[index];
        }
    }
    delete[] placed->Slots;
    *placed = grown;
    return 1;
}

} // namespace

void StartPlacedFiles(PlacedFiles* placed) {
    *placed = {nullptr, 0, 0};
}

void FinishPlacedFiles(PlacedFiles* placed) {
    delete[] placed->Slots;
    *placed = {nullptr, 0, 0};
}

void RememberPlaced(PlacedFiles* placed, const char* path) {
    PlatformIdentity identity;
    if (PlatformEntryIdentity(path, &identity) != 0) {
        return;
    }
    // Keeps the table at most half full: the 33rd key makes 66 > 64 and doubles it to 128. Growing
    // comes before Find, as it moves the slots.
    if ((placed->Count + 1) * 2 > placed->Capacity && !Grow(placed)) {
        return;
    }
    std::uint64_t key = KeyOf(identity);
    std::size_t at = Find(placed, key);
    if (placed->Slots[at] == 0) {
        placed->Slots[at] = key;
        ++placed->Count;
    }
}

int WasPlaced(const PlacedFiles* placed, const char* path) {
    PlatformIdentity identity;
    // Without slots there is nothing to probe, so Find must not be reached.
    if (placed->Capacity == 0 || PlatformEntryIdentity(path, &identity) != 0) {
        return 0;
    }
    return placed->Slots[Find(placed, KeyOf(identity))] != 0;
}
