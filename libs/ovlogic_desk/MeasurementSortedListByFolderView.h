#pragma once
// The sorter that gives a folder's measurements in the order a folder view lists their files (so
// that what is printed or stepped through follows the arrangement the user chose). Measurements
// whose files the view does not list come last, in their list's order.

#include "ovlogic/Measurement.h"

namespace quarnet
{
class CShellFolderView;

class MeasurementSortedListByFolderView : public IMeasurementSorter
{
public:
    // The view must outlive the sorter's use; its owner takes the sorter off the list first.
    explicit MeasurementSortedListByFolderView(const CShellFolderView& view) : m_view(view) {}
    void Sort(std::vector<CMeasurementPtr>& items) const override;

private:
    const CShellFolderView& m_view;
};
} // namespace quarnet
