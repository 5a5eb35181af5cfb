#pragma once
// A measurement list as read-only properties: what the inspector shows for the images of a
// folder when no image is analysed: the folder and the number of its images.

#include "basalt/PropImpl.h"

#include <memory>

namespace quarnet
{
class MeasurementList;

class MeasurementListProperties : public CPropCompositeImpl<IPropComposite>
{
public:
    // Tags of the children.
    static constexpr const char* kFolder = "folder";
    static constexpr const char* kImages = "images";

    // The list must outlive the properties.
    explicit MeasurementListProperties(MeasurementList* list);
    ~MeasurementListProperties() override;

    // The list's display name.
    CString GetDisplayName() const override;
    int GetSubPropCount() const override;
    IProp* GetSubProp(int index) const override;
    // The values again from the list.
    void Refresh();
    MeasurementList* GetList() const { return m_list; }

private:
    struct Children;
    MeasurementList* m_list;
    std::unique_ptr<Children> m_children;
};
} // namespace quarnet
