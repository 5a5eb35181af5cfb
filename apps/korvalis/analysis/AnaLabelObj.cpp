#include "korvalis/analysis/AnaLabelObj.h"

#include <cmath>

namespace quarnet
{
const LabelAppearance& GetLabelDefaults()
{
    static const LabelAppearance defaults;
    return defaults;
}

void SaveLabelDefaults(const LabelAppearance&) {}

const AnaObjectClassInfo& AnaLabelObj::GetClassInfoStatic()
{
    static const AnaObjectClassInfoImpl<AnaLabelObj> info(GetObjectTypeKey(e_Label), e_Label, nullptr);
    return info;
}

AnaLabelObj::AnaLabelObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaObject(info, owner, index)
{
    Init();
}

AnaLabelObj::AnaLabelObj(AnaObjectOwner* owner, AnaObject* /*labeled*/)
    : AnaObject(owner, -1, e_Label, CRect())
{
    Init();
}

AnaLabelObj::~AnaLabelObj() = default;

void AnaLabelObj::Init()
{
    m_appearance = GetLabelDefaults();
    m_appearance.show = true;
    SetStateBit(e_StateCopyable, true);
    SetStateBit(e_StateDragUpdated, true);
}

void AnaLabelObj::SetCaption(const CString& caption)
{
    if (caption != m_caption)
    {
        m_caption = caption;
        InvalidateLayout();
    }
}

void AnaLabelObj::SetDisplayedProperties(const std::vector<CString>& ids)
{
    if (ids != m_displayedProperties)
    {
        m_displayedProperties = ids;
        InvalidateLayout();
    }
}

void AnaLabelObj::SetAppearance(const LabelAppearance& appearance)
{
    m_appearance = appearance;
    InvalidateLayout();
}

int AnaLabelObj::GetScalePercent() const
{
    return static_cast<int>(std::lround(m_appearance.scale * 100));
}

void AnaLabelObj::SetScale(int percent)
{
    if (percent != GetScalePercent())
    {
        m_appearance.scale = percent / 100.0;
        InvalidateLayout();
    }
}

void AnaLabelObj::Refresh() {}
void AnaLabelObj::Reanchor(AnaObject*) {}

AnaObject* AnaLabelObj::GetLabeledObject() const
{
    AnaObjectOwner* owner = GetOwner();
    return owner ? owner->GetLabeledObject(const_cast<AnaLabelObj*>(this)) : nullptr;
}

CRect AnaLabelObj::GetBoxRect(CDC*)
{
    return CRect();
}

std::pair<CPoint, CPoint> AnaLabelObj::GetArrow(CDC*)
{
    return {};
}

bool AnaLabelObj::HitTest(const CPoint& viewPoint, int& distance)
{
    return AnaObject::HitTest(viewPoint, distance);
}
int AnaLabelObj::HitTestHandle(const CPoint& viewPoint, bool enabled)
{
    return AnaObject::HitTestHandle(viewPoint, enabled);
}
bool AnaLabelObj::Move(const CRect& start, const CPoint& from, const CPoint& to)
{
    return AnaObject::Move(start, from, to);
}
bool AnaLabelObj::MoveHandle(int, const CPoint&, const CPoint&, const CPoint&)
{
    return false;
}
CPoint AnaLabelObj::GetHandlePoint(int i) const
{
    return AnaObject::GetHandlePoint(i);
}
CRect AnaLabelObj::GetHandleRect(int i) const
{
    return AnaObject::GetHandleRect(i);
}
HCURSOR AnaLabelObj::GetHandleCursor(int i) const
{
    return AnaObject::GetHandleCursor(i);
}
bool AnaLabelObj::TestState(int n) const
{
    return n == e_StateKeyMovable ? false : AnaObject::TestState(n);
}
CString AnaLabelObj::GetName(bool) const
{
    return CString();
}
bool AnaLabelObj::GetCommandInfo(UINT, CString&, CString&, UINT&)
{
    return false;
}
void AnaLabelObj::ExecuteCommand(UINT) {}
void AnaLabelObj::OnAppMessage(int, int, void*) {}
void AnaLabelObj::Load(IIStream* stream)
{
    AnaObject::Load(stream);
}
void AnaLabelObj::SaveProperties(IOStream* stream) const
{
    AnaObject::SaveProperties(stream);
}
bool AnaLabelObj::LoadProperty(IIStream* stream, const CString& key)
{
    return AnaObject::LoadProperty(stream, key);
}
bool AnaLabelObj::IsOutside(const CRect&) const
{
    return false;
}
CFont* AnaLabelObj::GetFont() const
{
    return AnaObject::GetFont();
}
void AnaLabelObj::GetBoundingRect(CRect& rect, CDC* dc)
{
    AnaObject::GetBoundingRect(rect, dc);
}
void AnaLabelObj::DrawShape(CDC*, bool, bool) {}
void AnaLabelObj::DrawCaption(CDC*) {}

AnaLabelObj* CreateLabel(AnaObject*)
{
    return nullptr;
}
AnaLabelObj* CreateLabelIfEnabled(AnaObject* object)
{
    return GetLabelDefaults().show ? CreateLabel(object) : nullptr;
}
void DeleteHiddenLabels(AnaObjectOwner*) {}
CString FormatPropertyValue(const CThermo*, const CReferenceTemperature*, const AnaObjectPropertyInfo&, bool)
{
    return CString();
}
} // namespace quarnet
