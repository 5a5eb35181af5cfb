// The offset dialog as the temperature-offset class infos run it.
#include "korvalis/filters/AnaFilterTempOffset.h"

#include "afx/Wnd.h"
#include "basalt/DialogPosition.h"
#include "korvalis/filters/FilterTempOffsetDialog.h"

#include <memory>

namespace quarnet
{
namespace
{
// Opens a dialog with its top left corner at the given point.
class PointDialogPosition : public IDialogPosition
{
public:
    explicit PointDialogPosition(const CPoint& point) : m_point(point) {}
    void PlaceDialog(CWnd* dialog) override
    {
        if (dialog)
            dialog->SetWindowPos(nullptr, m_point.x, m_point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

private:
    CPoint m_point;
};
} // namespace

bool AnaFilterTempOffset::ClassInfo::RunOffsetDialog(CWnd* parent, const CPoint* position, bool locked,
                                                     FilterOutsideAccess* access, FilterTempOffsetParams& params) const
{
    std::unique_ptr<PointDialogPosition> place;
    if (position)
        place = std::make_unique<PointDialogPosition>(*position);
    FilterTempOffsetDialog dialog(params, GetTypeId() == AnaFilterTempOffsetConst::kTypeId, locked, access, place.get(),
                                  parent);
    if (dialog.DoModal() != IDOK)
        return false;
    params = dialog.GetParams();
    return true;
}
} // namespace quarnet
