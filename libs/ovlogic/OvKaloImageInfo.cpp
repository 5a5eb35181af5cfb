#include "ovlogic/OvKaloImageInfo.h"

#include "ovlogic/Measurement.h"

namespace quarnet
{
class COvKaloImageInfo::Colorer : public IOvPropertyColorer
{
public:
    bool GetValueColor(const IProp*, COLORREF&) const override { return false; }
};
struct COvKaloImageInfo::Children
{
};

COvKaloImageInfo::COvKaloImageInfo(CMeasurement& measurement)
    : CPropCompositeImpl<IPropComposite>("image_info", nullptr, "Image", CString()), m_measurement(measurement),
      m_children(std::make_unique<Children>()), m_colorer(std::make_unique<Colorer>())
{
}
COvKaloImageInfo::~COvKaloImageInfo() = default;
int COvKaloImageInfo::GetSubPropCount() const { return 0; }
IProp* COvKaloImageInfo::GetSubProp(int) const { return nullptr; }
void COvKaloImageInfo::Refresh() {}
IOvPropertyColorer* COvKaloImageInfo::GetPropertyColorer() { return m_colorer.get(); }
} // namespace quarnet
