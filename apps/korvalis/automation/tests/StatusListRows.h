#pragma once
// The rows a status pane's list source shows, read as a person reads them: name, value and the
// row's style, so a test compares whole rows.

#include "basalt/AlarmListControl.h"
#include "win/String.h"

#include <vector>

namespace quarnet::test
{
struct StatusListRow
{
    CString name;
    CString value;
    int state = 0;
    bool operator==(const StatusListRow&) const = default;
};

inline std::vector<StatusListRow> StatusListRows(const AlarmListControlDataSource& source)
{
    std::vector<StatusListRow> rows;
    for (int i = 0; i < source.GetCount(); ++i)
    {
        StatusListRow row;
        source.GetItem(i, row.name, row.value, row.state);
        rows.push_back(row);
    }
    return rows;
}
} // namespace quarnet::test
