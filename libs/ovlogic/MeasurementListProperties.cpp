/*
 * Copies a list's display name and image count into two read-only child values as snapshots, so
 * later changes in the list appear there only after Refresh, while GetDisplayName asks the list on
 * each call.
 */
#include "ovlogic/MeasurementListProperties.h"

#include "basalt/TranslatorCSV.h"
#include "ovlogic/Measurement.h"

namespace quarnet
{
namespace
{
class ListValue : public CPropStringImpl<IPropString>
{
public:
    ListValue(const char* tag, IPropComposite* parent, const CString& name)
        : CPropStringImpl<IPropString>(tag, parent, name, CString())
    {
        m_readOnly = 1;
    }
    void Show(const CString& text) { m_value = text; }
};

CString Count(int n)
{
    CString text;
    text.Format("%d", n);
    return text;
}
} // namespace

struct MeasurementListProperties::Children
{
    explicit Children(IPropComposite* owner)
        : folder(kFolder, owner, TranslateText("OV0293", "Folder")),
          images(kImages, owner, TranslateText("OV0294", "Images"))
    {
    }
    ListValue folder, images;
};

MeasurementListProperties::MeasurementListProperties(MeasurementList* list)
    : CPropCompositeImpl<IPropComposite>("measurement_list", nullptr, "Images", CString()), m_list(list),
      m_children(std::make_unique<Children>(this))
{
    // Must come after the initialisers, since it reads m_list and writes through m_children; the
    // virtual GetDisplayName it calls resolves to this class's version during construction.
    Refresh();
}

// Defined here because unique_ptr needs the complete Children type to delete it.
MeasurementListProperties::~MeasurementListProperties() = default;

CString MeasurementListProperties::GetDisplayName() const
{
    return m_list ? m_list->GetDisplayName() : CString();
}

int MeasurementListProperties::GetSubPropCount() const
{
    // Must match the indexes GetSubProp answers, 0 and 1.
    return 2;
}

IProp* MeasurementListProperties::GetSubProp(int index) const
{
    switch (index)
    {
    case 0:
        return &m_children->folder;
    case 1:
        return &m_children->images;
    default:
        return nullptr;
    }
}

void MeasurementListProperties::Refresh()
{
    // A null list leaves both texts empty, whereas a list without images shows "0".
    m_children->folder.Show(GetDisplayName());
    // Only what is known without reading the images.
    m_children->images.Show(m_list ? Count(m_list->GetCount()) : CString());
}
} // namespace quarnet
