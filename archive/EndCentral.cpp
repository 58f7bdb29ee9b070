/*
 * Holds an archive's trailer: the plain end record, the archive comment and its position, and a
 * Zip64 locator and end record that exist only once they are read or needed. Reading goes through
 * LocateDirectory, which fills this object in place. Each getter answers from the plain field
 * unless that field holds the escape value and a Zip64 record exists. Each setter moves a value
 * too large for the plain field into the Zip64 record, creating it if needed, and escapes the
 * field. Copying takes the plain record and the comment, but not the Zip64 records or the Modified
 * flag.
 */
#include "archive/EndCentral.h"

#include "archive/DirectoryReader.h"

namespace tamarack {

namespace {

// 65534 still fits the 16-bit field; 65535 and up go to the Zip64 record.
bool Above16(uint64_t Value) { return Value > 0xFFFE; }
// Same boundary for 32-bit fields: 0xFFFFFFFE fits, 0xFFFFFFFF and up go to the Zip64 record.
bool Above32(uint64_t Value) { return Value > 0xFFFFFFFE; }

} // namespace

TEndCentral::TEndCentral()
{
    Clear();
}

TEndCentral::~TEndCentral() = default;

void TEndCentral::Clear()
{
    Fecrec = end_of_central{};
    FZipComment.clear();
    FZipCommentPos = 0;
    FModified = false;
    // Without the Zip64 records, an escaped field answers its own escape value.
    FZip64EOC.reset();
    FZip64EOCL.reset();
}

bool TEndCentral::ReadFromStream(TStream& S)
{
    // Only Found is kept; the shift and directory start that LocateDirectory works out are dropped
    // here.
    return LocateDirectory(S, *this).Found;
}

void TEndCentral::SetZip64Trailer(const zip64_end_of_central_locator& Locator, const zip64_end_of_central& Record)
{
    FZip64EOCL = std::make_unique<zip64_end_of_central_locator>(Locator);
    FZip64EOC = std::make_unique<zip64_end_of_central>(Record);
}

void TEndCentral::SetNewZipComment(const RawBytes& NewComment)
{
    FZipComment = NewComment;
    Fecrec.zip_comment_length = uint16_t(NewComment.size());
}

void TEndCentral::SetFromEndCentral(const end_of_central& crec)
{
    Fecrec = crec;
    FZipComment.clear();
    FZipCommentPos = 0;
}

zip64_end_of_central& TEndCentral::Zip64Record()
{
    // Created empty on first use so a setter can write into it; from then on the getters of
    // escaped fields read from it.
    if (!FZip64EOC)
        FZip64EOC = std::make_unique<zip64_end_of_central>();
    return *FZip64EOC;
}

zip64_end_of_central_locator& TEndCentral::Zip64Locator()
{
    if (!FZip64EOCL)
        FZip64EOCL = std::make_unique<zip64_end_of_central_locator>();
    return *FZip64EOCL;
}

// ---- Widening accessors ----

uint32_t TEndCentral::this_disk() const
{
    // Both conditions are needed: an escaped field with no Zip64 record answers the escape value,
    // and a Zip64 record is ignored for a field that is not escaped.
    return Fecrec.this_disk == Escape16 && FZip64EOC ? FZip64EOC->this_disk : Fecrec.this_disk;
}

void TEndCentral::Setthis_disk(uint32_t Value)
{
    if (Above16(Value)) {
        Zip64Record().this_disk = Value;
        Fecrec.this_disk = Escape16;
    } else {
        Fecrec.this_disk = uint16_t(Value);
    }
}

uint32_t TEndCentral::start_central_disk() const
{
    return Fecrec.start_central_disk == Escape16 && FZip64EOC ? FZip64EOC->start_central_disk
                                                               : Fecrec.start_central_disk;
}

void TEndCentral::Setstart_central_disk(uint32_t Value)
{
    if (Above16(Value)) {
        Zip64Record().start_central_disk = Value;
        Fecrec.start_central_disk = Escape16;
    } else {
        Fecrec.start_central_disk = uint16_t(Value);
    }
}

uint32_t TEndCentral::num_entries_this_disk() const
{
    return Fecrec.num_entries_this_disk == Escape16 && FZip64EOC ? uint32_t(FZip64EOC->num_entries_this_disk)
                                                                  : Fecrec.num_entries_this_disk;
}

void TEndCentral::Setnum_entries_this_disk(uint32_t Value)
{
    if (Above16(Value)) {
        Zip64Record().num_entries_this_disk = Value;
        Fecrec.num_entries_this_disk = Escape16;
    } else {
        Fecrec.num_entries_this_disk = uint16_t(Value);
        // Keeps an existing Zip64 record in step, e.g. Setnum_entries_this_disk(10) after 70000
        // leaves 10 in both places.
        if (FZip64EOC)
            FZip64EOC->num_entries_this_disk = Value;
    }
}

int64_t TEndCentral::num_entries() const
{
    return Fecrec.num_entries == Escape16 && FZip64EOC ? int64_t(FZip64EOC->num_entries) : Fecrec.num_entries;
}

void TEndCentral::Setnum_entries(int64_t Value)
{
    if (Above16(uint64_t(Value))) {
        Zip64Record().num_entries = uint64_t(Value);
        Fecrec.num_entries = Escape16;
    } else {
        Fecrec.num_entries = uint16_t(Value);
        if (FZip64EOC)
            FZip64EOC->num_entries = uint64_t(Value);
    }
}

int64_t TEndCentral::size_central() const
{
    return Fecrec.size_central == Escape32 && FZip64EOC ? int64_t(FZip64EOC->size_central) : Fecrec.size_central;
}

void TEndCentral::Setsize_central(int64_t Value)
{
    if (Above32(uint64_t(Value))) {
        Zip64Record().size_central = uint64_t(Value);
        Fecrec.size_central = Escape32;
    } else {
        Fecrec.size_central = uint32_t(Value);
        if (FZip64EOC)
            FZip64EOC->size_central = uint64_t(Value);
    }
}

int64_t TEndCentral::offset_central() const
{
    return Fecrec.offset_central == Escape32 && FZip64EOC ? int64_t(FZip64EOC->offset_central)
                                                           : Fecrec.offset_central;
}

void TEndCentral::Setoffset_central(int64_t Value)
{
    if (Above32(uint64_t(Value))) {
        Zip64Record().offset_central = uint64_t(Value);
        Fecrec.offset_central = Escape32;
    } else {
        // Unlike the count and size setters, a fitting offset leaves any Zip64 offset as it was;
        // the getter no longer reads it because the field is no longer escaped.
        Fecrec.offset_central = uint32_t(Value);
    }
}

// ---- Locator ----

uint32_t TEndCentral::num_disk_start_zip64_end_central() const
{
    // This and the other locator getters answer 0 when no locator exists, and do not create one.
    return FZip64EOCL ? FZip64EOCL->num_disk_start_zip64_end_central : 0;
}

void TEndCentral::Setnum_disk_start_zip64_end_central(uint32_t Value)
{
    Zip64Locator().num_disk_start_zip64_end_central = Value;
}

int64_t TEndCentral::offset_zip64_end_central() const
{
    return FZip64EOCL ? int64_t(FZip64EOCL->offset_zip64_end_central) : 0;
}

void TEndCentral::Setoffset_zip64_end_central(int64_t Value)
{
    Zip64Locator().offset_zip64_end_central = uint64_t(Value);
}

uint32_t TEndCentral::num_disks() const
{
    return FZip64EOCL ? FZip64EOCL->num_disks : 0;
}

void TEndCentral::Setnum_disks(uint32_t Value)
{
    Zip64Locator().num_disks = Value;
}

// ---- Copying ----

// The record, the comment position and a comment that was read. An unread
// (empty) comment leaves the length from the record standing, so the
// comment can still be fetched later; no stale comment is kept.
void TEndCentral::CopyFrom(const TEndCentral& Source)
{
    // The Zip64 records and the Modified flag of this object are left as they were.
    Fecrec = Source.Fecrec;
    if (Source.FZipComment.empty())
        FZipComment.clear();
    else
        SetNewZipComment(Source.FZipComment);
    FZipCommentPos = Source.FZipCommentPos;
}

void TEndCentral::Assign(const TPersistent* Source)
{
    // The copy is made only when Source is a TEndCentral; any other source goes to the base class.
    if (const auto* other = dynamic_cast<const TEndCentral*>(Source))
        CopyFrom(*other);
    else
        TPersistent::Assign(Source);
}

void TEndCentral::AssignTo(TPersistent* Dest) const
{
    // The mirror of Assign: the copy is made only when Dest is a TEndCentral; any other
    // destination goes to the base class.
    if (auto* other = dynamic_cast<TEndCentral*>(Dest))
        other->CopyFrom(*this);
    else
        TPersistent::AssignTo(Dest);
}

} // namespace tamarack
