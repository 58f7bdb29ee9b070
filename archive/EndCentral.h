#pragma once
// TEndCentral: finds, holds and widens the trailer of an archive (the end of
// central directory record, the archive comment and the Zip64 trailer).

#include <cstdint>
#include <memory>

#include "archive/ZipRecords.h"
#include "platform/Classes.h"
#include "platform/Stream.h"
#include "platform/Types.h"

namespace tamarack {

class TEndCentral : public TPersistent {
public:
    TEndCentral();
    ~TEndCentral() override;

    // Back to an empty trailer: no counts, no comment, no Zip64 records.
    void Clear();
    // Finds the end record within the last 65557 bytes of S and reads it with
    // the Zip64 locator and record when present (LocateDirectory). The
    // comment is not read. True for an empty stream; false for 1 to 21
    // bytes, a short read or no signature. Raises nothing of its own.
    bool ReadFromStream(TStream& S);
    void SetNewZipComment(const RawBytes& NewComment);
    // Takes a 22-byte record; the comment becomes empty and its position 0.
    void SetFromEndCentral(const end_of_central& crec);
    // Takes the Zip64 trailer found with the end record.
    void SetZip64Trailer(const zip64_end_of_central_locator& Locator, const zip64_end_of_central& Record);

    void Assign(const TPersistent* Source) override;
    const char* ClassName() const override { return "TEndCentral"; }

    // ---- Properties ----
    uint32_t ID() const { return Fecrec.ID; }
    void SetID(uint32_t Value) { Fecrec.ID = Value; }

    // Widening accessors: an escaped field answers from the Zip64 end record
    // when there is one, else with the field itself. The setters put values
    // that do not fit into the Zip64 record and escape the field.
    uint32_t this_disk() const;
    void Setthis_disk(uint32_t Value);
    uint32_t start_central_disk() const;
    void Setstart_central_disk(uint32_t Value);
    uint32_t num_entries_this_disk() const;
    void Setnum_entries_this_disk(uint32_t Value);
    int64_t num_entries() const;
    void Setnum_entries(int64_t Value);
    int64_t size_central() const;
    void Setsize_central(int64_t Value);
    int64_t offset_central() const;
    void Setoffset_central(int64_t Value);

    uint16_t zip_comment_length() const { return Fecrec.zip_comment_length; }
    void Setzip_comment_length(uint16_t Value) { Fecrec.zip_comment_length = Value; }
    bool ZipHasComment() const { return Fecrec.zip_comment_length != 0; }
    // Archive position of the first comment byte.
    int64_t ZipCommentPos() const { return FZipCommentPos; }
    void SetZipCommentPos(int64_t Value) { FZipCommentPos = Value; }
    const RawBytes& ZipComment() const { return FZipComment; }
    void SetZipComment(const RawBytes& Value) { FZipComment = Value; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    int32_t EndCentralSize() const { return Fecrec.zip_comment_length + EndOfCentralSize; }

    // From the Zip64 locator; 0 when there is none.
    uint32_t num_disk_start_zip64_end_central() const;
    void Setnum_disk_start_zip64_end_central(uint32_t Value);
    int64_t offset_zip64_end_central() const;
    void Setoffset_zip64_end_central(int64_t Value);
    uint32_t num_disks() const;
    void Setnum_disks(uint32_t Value);

    // The records as held; nullptr when the archive has no Zip64 trailer.
    const end_of_central& Record() const { return Fecrec; }
    const zip64_end_of_central* Zip64EOC() const { return FZip64EOC.get(); }
    const zip64_end_of_central_locator* Zip64EOCL() const { return FZip64EOCL.get(); }

protected:
    void AssignTo(TPersistent* Dest) const override;

private:
    void CopyFrom(const TEndCentral& Source);
    zip64_end_of_central& Zip64Record();
    zip64_end_of_central_locator& Zip64Locator();

    end_of_central Fecrec;
    RawBytes FZipComment;
    int64_t FZipCommentPos = 0;
    bool FModified = false;
    std::unique_ptr<zip64_end_of_central> FZip64EOC;
    std::unique_ptr<zip64_end_of_central_locator> FZip64EOCL;
};

} // namespace tamarack
