/*
 * Answers a filter class's questions about its identity, menu entry, commands and applicability
 * from one static table row, so that the classes differ here by data and not by code. A
 * TableFilterClassInfo picks its row by type id when it is built and keeps a reference to it.
 * GetMenuItem reports the row's command or popup, and CreateByCommand turns such a command back
 * into a filter.
 */
#include "korvalis/filters/FilterClassTable.h"

#include "afx/Menu.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"

namespace quarnet
{
namespace
{
using E = FilterClassEntry;

const std::vector<FilterClassEntry>& Table()
{
    // A row's position must equal its type id, because FindFilterClassEntry indexes with the id
    // and does not compare typeId. A new class goes at the end.
    static const std::vector<FilterClassEntry> table = {
        {0, 1000, "filter_emissivity_cont", nullptr, nullptr, 0, -1, {}, E::e_Everything, 0},
        {1, 0, "filter_average", "S0157", "Averaging", 0, 27, {{33128, 3}, {33129, 5}}, E::e_Everything, 0b101},
        {2, 100, "filter_average_const", nullptr, nullptr, 0, -1, {}, E::e_Everything, 0},
        {3, 0, "filter_tempoffset", "S0158", "Temperature Offset", 1004, -1, {}, E::e_Everything, 0b101},
        {4, 200, "filter_tempoffset_const", nullptr, nullptr, 0, -1, {}, E::e_Everything, 0},
        {5, 0, "filter_convolution", "SD057", "Convolution", 1003, -1, {}, E::e_Everything, 0b111},
        {6, 0, "filter_median", "D0209", "Median Filter", 0, 28, {{33130, 3}, {33131, 5}, {33132, 7}},
         E::e_Everything, 0b101},
        {7, 0, "filter_dilation", "S0160", "Dilation", 1001, -1, {}, E::e_Everything, 0b111},
        {8, 0, "filter_erosion", "S0161", "Erosion", 1002, -1, {}, E::e_Image | E::e_Area, 0b111},
        // The tag is spelled so in every stored record.
        {9, 0, "filter_memoty", "S0159", "Memory", 1000, -1, {}, E::e_Everything, 0b111},
        {10, 900, "filter_subtraction", "S0162", "Subtraction", 1005, -1, {}, E::e_Image, 0b001},
    };
    return table;
}
} // namespace

const FilterClassEntry* FindFilterClassEntry(int typeId)
{
    const auto& table = Table();
    if (typeId < 0 || typeId >= static_cast<int>(table.size()))
        return nullptr;
    return &table[static_cast<size_t>(typeId)];
}

const std::vector<int>& GetKnownFilterOrder()
{
    // Emissivity, temperature offset, constant offset, averaging, constant averaging, median,
    // convolution, dilation, erosion, memory, subtraction.
    static const std::vector<int> order = {0, 3, 4, 1, 2, 6, 5, 7, 8, 9, 10};
    return order;
}

// The id must be one of the table's, since the look-up's result is dereferenced at once. The
// reference stays valid because the table is static and const.
TableFilterClassInfo::TableFilterClassInfo(int typeId) : m_entry(*FindFilterClassEntry(typeId)) {}

void TableFilterClassInfo::GetMenuItem(CMenu* menu, CString& textKey, CString& caption, UINT_PTR& command,
                                       UINT& flags) const
{
    // A row without a text key leaves all the output arguments as the caller set them.
    if (!m_entry.textKey)
        return;
    textKey = m_entry.textKey;
    caption = m_entry.caption;
    if (m_entry.popup >= 0)
    {
        // For a popup row the command carries the submenu's handle, or 0 without a menu or
        // submenu; the flag is added to those already set.
        CMenu* popup = menu ? menu->GetSubMenu(m_entry.popup) : nullptr;
        command = popup ? reinterpret_cast<UINT_PTR>(popup->GetSafeHmenu()) : 0;
        flags |= AnaFilter::kMenuPopup;
    }
    else
        command = m_entry.command;
}

CRefcountPtr<AnaFilter> TableFilterClassInfo::CreateByCommand(CWnd* parent, const CPoint* position,
                                                              FilterOutsideAccess* access, UINT command) const
{
    // Popup rows hold command 0, so an incoming 0 must not match here.
    if (m_entry.command != 0 && command == m_entry.command)
        return Create(parent, position, access);
    // For the median row, command 33131 gives CreateWithParameter(5).
    for (const auto& [id, parameter] : m_entry.popupCommands)
        if (id == command)
            return CreateWithParameter(parameter);
    return {};
}

bool TableFilterClassInfo::IsApplicable(const AnaObject* object) const
{
    if (!object)
        return (m_entry.applies & E::e_Image) != 0;
    // Erosion has e_Image | e_Area = 9, so it takes the image and base type 8 but refuses 1, 3 and
    // the default case, which needs the full 15.
    switch (GetAnaObjectBaseType(object->GetType()))
    {
    case 1:
        return (m_entry.applies & E::e_Spot) != 0;
    case 3:
        return (m_entry.applies & E::e_Line) != 0;
    case 8:
        return (m_entry.applies & E::e_Area) != 0;
    default:
        // Objects no filter runs for (labels, rulers, drawings) take what "everything" takes.
        return m_entry.applies == E::e_Everything;
    }
}

bool TableFilterClassInfo::IsOffered(int place) const
{
    // With 0b101 places 0 and 2 are offered and place 1 is not; the range check keeps the shift
    // valid.
    return place >= 0 && place < 3 && (m_entry.offered & (1u << place)) != 0;
}

} // namespace quarnet
