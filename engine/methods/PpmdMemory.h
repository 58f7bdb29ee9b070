// Engine-internal header: the memory of a PPMd model and its allocator.
#pragma once

// The model lives in one block of the size its header names. The text area
// (the symbols seen, which contexts not yet built point into) grows up from
// the bottom; units of 12 bytes hold contexts and their symbol lists and are
// handed out from the top seven eighths, from both ends of the free middle
// (LoUnit up, HiUnit down) and from lists of freed blocks. A block is 1 to
// 128 units; the 38 list sizes grow by 1, 2, 3, then 4 units. Where each
// block comes from decides when memory runs out, and so how the model
// restarts: encoder and decoder must allocate exactly alike.
//
// Places in the block are 32-bit offsets from its start; offset 0 is never a
// unit, so it stands for "none".

#include <cstdint>

#include "platform/LargeBlock.h"

namespace tamarack {

inline constexpr uint32_t PpmdUnitSize = 12;
inline constexpr int32_t PpmdIndexCount = 38;

class TPpmdMemory {
public:
    // Reserves Size bytes (a multiple of 4), of huge pages when HugePages
    // (see TLargeBlock); raises std::bad_alloc.
    TPpmdMemory(uint32_t Size, bool HugePages);

    uint32_t Size() const { return FSize; }
    uint8_t* Ptr(uint32_t Offset) const { return FBase + Offset; }
    uint32_t Offset(const void* Ptr) const { return uint32_t(static_cast<const uint8_t*>(Ptr) - FBase); }

    // Empties the block: no text, no units, no free blocks.
    void Reset();

    // A block of at least NU (1 to 128) units, or null once memory is used
    // up.
    void* AllocUnits(uint32_t NU) { return AllocIndex(UnitsToIndex(NU)); }
    // A block of one unit for a context: from the top first; null once
    // memory is used up.
    void* AllocContext();
    // Grows a block of NU units by one; null once memory is used up (the old
    // block stays then).
    void* ExpandUnits(void* OldPtr, uint32_t OldNU);
    // Shrinks a block of OldNU units to NewNU, moving it into a free block
    // of the smaller size if there is one.
    void* ShrinkUnits(void* OldPtr, uint32_t OldNU, uint32_t NewNU);
    void FreeUnits(void* Ptr, uint32_t NU) { InsertNode(Ptr, UnitsToIndex(NU)); }
    // Frees one unit; the lowest one is given back to the text area.
    void SpecialFreeUnit(void* Ptr);
    // Moves a block of NU units near the bottom of the unit area into a free
    // block higher up, so that the text area can grow.
    void* MoveUnitsUp(void* OldPtr, uint32_t NU);
    // Gives the free blocks at the bottom of the unit area to the text area.
    void ExpandTextArea();
    // The bytes in use: neither free nor between text and units.
    uint32_t UsedMemory() const;
    // Makes the next allocation that finds no free block glue them first.
    void GlueSoon() { FGlueCount = 0; }

    // The text area: symbols are appended at Text until it meets UnitsStart.
    uint8_t* Text = nullptr;
    uint8_t* UnitsStart = nullptr;
    // The first byte of the text area.
    uint8_t* TextStart() const { return FBase + FAlignOffset; }

private:
    struct TNode;

    uint32_t IndexToUnits(uint32_t Index) const { return FIndexToUnits[Index]; }
    uint32_t UnitsToIndex(uint32_t NU) const { return FUnitsToIndex[NU - 1]; }
    TNode* Node(uint32_t Offset) const;
    void* AllocIndex(uint32_t Index);
    void InsertNode(void* Ptr, uint32_t Index);
    void* RemoveNode(uint32_t Index);
    void InsertBlock(uint8_t* Ptr, uint32_t NU);
    void SplitBlock(void* Ptr, uint32_t OldIndex, uint32_t NewIndex);
    void GlueFreeBlocks();
    void* AllocUnitsRare(uint32_t Index);

    TLargeBlock FMemory;
    uint8_t* FBase = nullptr;
    uint32_t FSize = 0;
    uint32_t FAlignOffset = 0;
    uint8_t* FLoUnit = nullptr;
    uint8_t* FHiUnit = nullptr;
    // Allocations left before the free blocks are glued together again.
    uint32_t FGlueCount = 0;
    uint32_t FFreeList[PpmdIndexCount] = {};
    uint32_t FFreeCount[PpmdIndexCount] = {};
    uint8_t FIndexToUnits[PpmdIndexCount];
    uint8_t FUnitsToIndex[128];
};

} // namespace tamarack
