#pragma once
// The table of the registered filter classes (type id, chain priority, tag, Add-menu entry,
// commands, where a class applies and where the filter-list dialog offers it) and a class info
// that answers from it. Filter classes derive their class info from TableFilterClassInfo and
// supply Create.

#include "korvalis/filters/AnaFilter.h"

#include <vector>

namespace quarnet
{
struct FilterClassEntry
{
    // Where a class applies: the image chain and the chains of objects of these base types.
    enum Applies : unsigned
    {
        e_Image = 1,
        e_Spot = 2,
        e_Line = 4,
        e_Area = 8,
        e_Everything = 15
    };
    int typeId;
    int priority;
    const char* tag;
    // Add-menu entry: text key and English caption (null: none of its own).
    const char* textKey;
    const char* caption;
    // The one command of the entry, or 0 for a popup / no entry.
    UINT command;
    // The popup of menu resource 125 the entry opens, or -1.
    int popup;
    // The popup's commands and the parameter each gives (rate, size).
    std::vector<std::pair<UINT, int>> popupCommands;
    unsigned applies;
    // Bit n set: offered in place n (0 modify, 1 second Add group, 2 listed at all).
    unsigned offered;
};

// The eleven classes by type id (0 .. 10); null for another id.
const FilterClassEntry* FindFilterClassEntry(int typeId);
// The type ids in the order the filter-list dialog offers the classes.
const std::vector<int>& GetKnownFilterOrder();

class TableFilterClassInfo : public AnaFilter::ClassInfo
{
public:
    explicit TableFilterClassInfo(int typeId);
    int GetTypeId() const override { return m_entry.typeId; }
    int GetPriority() const override { return m_entry.priority; }
    CString GetTag() const override { return m_entry.tag; }
    void GetMenuItem(CMenu* menu, CString& textKey, CString& caption, UINT_PTR& command,
                     UINT& flags) const override;
    // The single command: Create with the same arguments; a popup command: CreateWithParameter.
    CRefcountPtr<AnaFilter> CreateByCommand(CWnd* parent, const CPoint* position, FilterOutsideAccess* access,
                                            UINT command) const override;
    bool IsApplicable(const AnaObject* object) const override;
    bool IsOffered(int place) const override;
    // A filter with the parameter of a popup command (rate, size); null by default.
    virtual CRefcountPtr<AnaFilter> CreateWithParameter(int /*parameter*/) const { return {}; }
    const FilterClassEntry& GetEntry() const { return m_entry; }

private:
    const FilterClassEntry& m_entry;
};

} // namespace quarnet
