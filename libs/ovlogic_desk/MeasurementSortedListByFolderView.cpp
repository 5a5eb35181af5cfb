/*
 * Sorts measurements by the row their file has in the folder view, matching the two by path and
 * reading the rows anew at each sort.
 */
#include "ovlogic_desk/MeasurementSortedListByFolderView.h"

#include "basalt_desk/ShellFolderView.h"

#include <algorithm>
#include <map>
#include <string>

namespace quarnet
{
void MeasurementSortedListByFolderView::Sort(std::vector<CMeasurementPtr>& items) const
{
    std::map<std::string, int> rows;
    for (int i = 0; i < m_view.GetItemCount(); ++i)
        if (CShellItemPtr item = m_view.GetItemPtr(i))
            rows.emplace(item->GetPath().str(), i);
    const auto row = [&](const CMeasurementPtr& m)
    {
        const auto found = m ? rows.find(m->GetPath().str()) : rows.end();
        // An unlisted or null measurement gets the item count, one past the last row; the stable
        // sort then keeps such entries in their given order.
        return found == rows.end() ? m_view.GetItemCount() : found->second;
    };
    std::stable_sort(items.begin(), items.end(),
                     [&](const CMeasurementPtr& a, const CMeasurementPtr& b) { return row(a) < row(b); });
}
} // namespace quarnet
