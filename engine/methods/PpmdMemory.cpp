// TPpmdMemory: the PPMd model's block, its text area and its unit allocator.
#include "engine/methods/PpmdMemory.h"

#include <cstring>

namespace tamarack {

// A free block: its first unit says so (Stamp), links the next free block
// of its list and gives its size. Contexts and symbol states never start
// with four 0xFF bytes (no count or frequency gets that high), so the stamp
// tells free units from used ones.
struct TPpmdMemory::TNode {
    uint32_t Stamp;
    uint32_t Next;
    uint32_t NU;
};

namespace {

constexpr uint32_t EmptyNode = 0xFFFFFFFF;
// Gluing is costly: after one, this many allocations may fail to find a
// free block before the next.
constexpr uint32_t AllocationsBetweenGluing = 1 << 13;

void CopyUnits(void* Dest, const void* Source, uint32_t NU)
{
    std::memcpy(Dest, Source, NU * PpmdUnitSize);
}

} // namespace

TPpmdMemory::TPpmdMemory(uint32_t Size, bool HugePages)
    // Four bytes below the text area keep offset 0 free to mean "none".
    : FMemory(size_t(Size) + 4, HugePages),
      FBase(FMemory.Data()),
      FSize(Size),
      FAlignOffset(4)
{
    std::memset(FBase, 0, FAlignOffset);
    // List sizes: 1, 2, 3, 4, then 6, 8, 10, 12, then 15, 18, 21, 24, then
    // every fourth size up to 128 units.
    uint32_t units = 0;
    for (uint32_t index = 0; index < PpmdIndexCount; ++index) {
        const uint32_t step = index >= 12 ? 4 : (index >> 2) + 1;
        for (uint32_t k = 0; k < step; ++k)
            FUnitsToIndex[units++] = uint8_t(index);
        FIndexToUnits[index] = uint8_t(units);
    }
}

TPpmdMemory::TNode* TPpmdMemory::Node(uint32_t Offset) const
{
    return reinterpret_cast<TNode*>(FBase + Offset);
}

void TPpmdMemory::Reset()
{
    std::memset(FFreeList, 0, sizeof(FFreeList));
    std::memset(FFreeCount, 0, sizeof(FFreeCount));
    Text = TextStart();
    FHiUnit = Text + FSize;
    FLoUnit = UnitsStart = FHiUnit - FSize / 8 / PpmdUnitSize * 7 * PpmdUnitSize;
    FGlueCount = 0;
}

void TPpmdMemory::InsertNode(void* Ptr, uint32_t Index)
{
    TNode* node = static_cast<TNode*>(Ptr);
    node->Stamp = EmptyNode;
    node->Next = FFreeList[Index];
    node->NU = IndexToUnits(Index);
    FFreeList[Index] = Offset(Ptr);
    ++FFreeCount[Index];
}

void* TPpmdMemory::RemoveNode(uint32_t Index)
{
    TNode* node = Node(FFreeList[Index]);
    FFreeList[Index] = node->Next;
    --FFreeCount[Index];
    return node;
}

// Frees a block of NU (1 to 128) units: as one list's size, or as the
// largest list size below NU and the rest.
void TPpmdMemory::InsertBlock(uint8_t* Ptr, uint32_t NU)
{
    uint32_t index = UnitsToIndex(NU);
    if (IndexToUnits(index) != NU) {
        const uint32_t k = IndexToUnits(--index);
        InsertNode(Ptr + k * PpmdUnitSize, NU - k - 1);
    }
    InsertNode(Ptr, index);
}

// Frees what lies beyond NewIndex's size in a block of OldIndex's size.
void TPpmdMemory::SplitBlock(void* Ptr, uint32_t OldIndex, uint32_t NewIndex)
{
    InsertBlock(static_cast<uint8_t*>(Ptr) + IndexToUnits(NewIndex) * PpmdUnitSize,
                IndexToUnits(OldIndex) - IndexToUnits(NewIndex));
}

// Joins free blocks that lie next to each other and sorts them into the
// lists again. A block reaches its upper neighbour through its size; the
// topmost unit always holds the root context, and a stamp of 0 at LoUnit
// stops a block below the free middle.
void TPpmdMemory::GlueFreeBlocks()
{
    FGlueCount = AllocationsBetweenGluing;
    std::memset(FFreeCount, 0, sizeof(FFreeCount));
    if (FLoUnit != FHiUnit)
        reinterpret_cast<TNode*>(FLoUnit)->Stamp = 0;

    // One chain of every free block, list by list; a block swallowed by a
    // lower neighbour stays in it with size 0.
    uint32_t head = 0;
    uint32_t* previous = &head;
    for (uint32_t index = 0; index < PpmdIndexCount; ++index) {
        uint32_t next = FFreeList[index];
        FFreeList[index] = 0;
        while (next != 0) {
            TNode* node = Node(next);
            *previous = next;
            next = node->Next;
            uint32_t nu = node->NU;
            if (nu == 0)
                continue;
            previous = &node->Next;
            for (TNode* neighbour; (neighbour = node + nu)->Stamp == EmptyNode;) {
                nu += neighbour->NU;
                neighbour->NU = 0;
                node->NU = nu;
            }
        }
    }
    *previous = 0;

    while (head != 0) {
        TNode* node = Node(head);
        head = node->Next;
        uint32_t nu = node->NU;
        if (nu == 0)
            continue;
        for (; nu > 128; nu -= 128, node += 128)
            InsertNode(node, PpmdIndexCount - 1);
        InsertBlock(reinterpret_cast<uint8_t*>(node), nu);
    }
}

void* TPpmdMemory::AllocUnitsRare(uint32_t Index)
{
    if (FGlueCount == 0) {
        GlueFreeBlocks();
        if (FFreeList[Index] != 0)
            return RemoveNode(Index);
    }
    uint32_t larger = Index;
    do {
        if (++larger == uint32_t(PpmdIndexCount)) {
            // No larger free block either: take units from the text area.
            const uint32_t bytes = IndexToUnits(Index) * PpmdUnitSize;
            --FGlueCount;
            if (uint32_t(UnitsStart - Text) <= bytes)
                return nullptr;
            UnitsStart -= bytes;
            return UnitsStart;
        }
    } while (FFreeList[larger] == 0);
    void* block = RemoveNode(larger);
    SplitBlock(block, larger, Index);
    return block;
}

void* TPpmdMemory::AllocIndex(uint32_t Index)
{
    if (FFreeList[Index] != 0)
        return RemoveNode(Index);
    const uint32_t bytes = IndexToUnits(Index) * PpmdUnitSize;
    if (bytes <= uint32_t(FHiUnit - FLoUnit)) {
        void* block = FLoUnit;
        FLoUnit += bytes;
        return block;
    }
    return AllocUnitsRare(Index);
}

void* TPpmdMemory::AllocContext()
{
    if (FHiUnit != FLoUnit)
        return FHiUnit -= PpmdUnitSize;
    if (FFreeList[0] != 0)
        return RemoveNode(0);
    return AllocUnitsRare(0);
}

void* TPpmdMemory::ExpandUnits(void* OldPtr, uint32_t OldNU)
{
    const uint32_t index = UnitsToIndex(OldNU);
    if (index == UnitsToIndex(OldNU + 1))
        return OldPtr;
    void* block = AllocIndex(index + 1);
    if (block == nullptr)
        return nullptr;
    CopyUnits(block, OldPtr, OldNU);
    InsertNode(OldPtr, index);
    return block;
}

void* TPpmdMemory::ShrinkUnits(void* OldPtr, uint32_t OldNU, uint32_t NewNU)
{
    const uint32_t oldIndex = UnitsToIndex(OldNU);
    const uint32_t newIndex = UnitsToIndex(NewNU);
    if (oldIndex == newIndex)
        return OldPtr;
    if (FFreeList[newIndex] != 0) {
        void* block = RemoveNode(newIndex);
        CopyUnits(block, OldPtr, NewNU);
        InsertNode(OldPtr, oldIndex);
        return block;
    }
    SplitBlock(OldPtr, oldIndex, newIndex);
    return OldPtr;
}

void TPpmdMemory::SpecialFreeUnit(void* Ptr)
{
    if (Ptr != UnitsStart)
        InsertNode(Ptr, 0);
    else
        UnitsStart += PpmdUnitSize;
}

void* TPpmdMemory::MoveUnitsUp(void* OldPtr, uint32_t NU)
{
    const uint32_t index = UnitsToIndex(NU);
    // Only blocks near the bottom are worth moving, and only into a free
    // block above them.
    if (static_cast<uint8_t*>(OldPtr) > UnitsStart + 16 * 1024 || Offset(OldPtr) > FFreeList[index])
        return OldPtr;
    void* block = RemoveNode(index);
    CopyUnits(block, OldPtr, NU);
    if (OldPtr != UnitsStart)
        InsertNode(OldPtr, index);
    else
        UnitsStart += IndexToUnits(index) * PpmdUnitSize;
    return block;
}

void TPpmdMemory::ExpandTextArea()
{
    uint32_t taken[PpmdIndexCount] = {};
    if (FLoUnit != FHiUnit)
        reinterpret_cast<TNode*>(FLoUnit)->Stamp = 0;
    TNode* node = reinterpret_cast<TNode*>(UnitsStart);
    for (; node->Stamp == EmptyNode; node += node->NU) {
        node->Stamp = 0;
        ++taken[UnitsToIndex(node->NU)];
    }
    UnitsStart = reinterpret_cast<uint8_t*>(node);

    // Unlinks the blocks just marked from their lists.
    for (uint32_t index = 0; index < PpmdIndexCount; ++index) {
        uint32_t* link = &FFreeList[index];
        while (taken[index] != 0) {
            TNode* free = Node(*link);
            while (free->Stamp == 0) {
                *link = free->Next;
                free = Node(*link);
                --FFreeCount[index];
                if (--taken[index] == 0)
                    break;
            }
            link = &free->Next;
        }
    }
}

uint32_t TPpmdMemory::UsedMemory() const
{
    uint32_t freeUnits = 0;
    for (uint32_t index = 0; index < PpmdIndexCount; ++index)
        freeUnits += FFreeCount[index] * IndexToUnits(index);
    return FSize - uint32_t(FHiUnit - FLoUnit) - uint32_t(UnitsStart - Text)
           - freeUnits * PpmdUnitSize;
}

} // namespace tamarack
