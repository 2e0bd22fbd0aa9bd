// The files that one validation has brought into the node directory or kept
// there, so that a later entry of the same name never replaces one of them.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlacedFiles {
    std::uint64_t* Slots; // open addressing over a hash of (device, inode); 0 = empty
    std::size_t Capacity;
    std::size_t Count;
};

void StartPlacedFiles(PlacedFiles* placed);
void FinishPlacedFiles(PlacedFiles* placed);

// Remembers the file that the directory entry at path is.
void RememberPlaced(PlacedFiles* placed, const char* path);

// 1 when the directory entry at path is a file remembered before.
int WasPlaced(const PlacedFiles* placed, const char* path);
