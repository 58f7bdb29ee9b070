#pragma once
// Ordered list of lines (FilesList, RelativePathList).

#include <vector>

#include "platform/Classes.h"

namespace tamarack {

class TStringList : public TPersistent {
public:
    int32_t Add(const String& S);
    void Clear();
    void Delete(int32_t Index);
    int32_t Count() const { return int32_t(FItems.size()); }
    // Raises EListError "Listenindex überschreitet das Maximum (%d)" out of range.
    const String& operator[](int32_t Index) const;
    void Set(int32_t Index, const String& S);
    // Case-insensitive (ASCII letters) search; -1 when absent.
    int32_t IndexOf(const String& S) const;
    void Assign(const TPersistent* Source) override;
    const char* ClassName() const override { return "TStringList"; }
    // Changes with every change of the lines, so that what is derived from
    // them can tell when it is out of date.
    uint64_t Revision() const { return FRevision; }

private:
    std::vector<String> FItems;
    uint64_t FRevision = 0;
};

} // namespace tamarack
