#include "korvalis/analysis/AnaRulerObj.h"

#include "basalt/CoordinateSystem.h"
#include "basalt/KeyState.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "gdi/GdiPlus.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
bool IsRulerFamily(const AnaObject* object)
{
    return object && object->GetType() >= e_Ruler && object->GetType() <= e_RulerVertical;
}

bool IsPositiveLength(double length)
{
    return std::isfinite(length) && length > 0;
}

// Rulers longer than this many intervals (60 view pixels each) get no more ticks: a ruler of
// absurd coordinates must not stall drawing.
constexpr int kMaxIntervals = 10000;

// The unit list of the owner's coordinate system, or of an uncalibrated one without an owner.
const CCoordinateSystem& SystemOf(const AnaObjectOwner* owner)
{
    static const CCoordinateSystem pixels;
    const CCoordinateSystem* system =
        owner ? const_cast<AnaObjectOwner*>(owner)->GetCoordinateSystem() : nullptr;
    return system ? *system : pixels;
}

bool IsRulerUnit(const CCoordinateSystem& system, int unitIndex)
{
    return unitIndex >= 0 && unitIndex < system.GetUnitCount() && system.GetUnit(unitIndex).IsUsable();
}
} // namespace

struct AnaRulerObj::ArrowCap
{
};

const AnaObjectClassInfo& AnaRulerObj::GetClassInfo(int typeId)
{
    static const AnaObjectClassInfoImpl<AnaRulerObj> free(GetObjectTypeKey(e_Ruler), e_Ruler, &IsRulerFamily);
    static const AnaObjectClassInfoImpl<AnaRulerObj> horizontal(GetObjectTypeKey(e_RulerHorizontal),
                                                                e_RulerHorizontal, &IsRulerFamily);
    static const AnaObjectClassInfoImpl<AnaRulerObj> vertical(GetObjectTypeKey(e_RulerVertical), e_RulerVertical,
                                                              &IsRulerFamily);
    switch (typeId)
    {
    case e_RulerHorizontal:
        return horizontal;
    case e_RulerVertical:
        return vertical;
    default:
        return free;
    }
}

AnaRulerObj::AnaRulerObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaBaseLineObj(info, owner, index)
{
    Initialise();
}

AnaRulerObj::AnaRulerObj(AnaObjectOwner* owner, int typeId, const CRect& rect)
    : AnaBaseLineObj(owner, -1, typeId, rect)
{
    Initialise();
}

AnaRulerObj::~AnaRulerObj() = default;

void AnaRulerObj::Initialise()
{
    // Rulers stay with their document: they are not copied with the selection.
    SetStateBit(e_StateCopyable, false);
    const CCoordinateSystem& system = SystemOf(GetOwner());
    if (!system.GetUnit(-1).IsUsable())
        m_unitIndex = system.GetUnitIndex(CCoordinateSystem::unitMeter);
    else
        m_unitIndex = system.GetUnitIndex(system.GetSelectedUnit());
    if (!IsRulerUnit(system, m_unitIndex))
        m_unitIndex = CCoordinateSystem::unitMeter;
}

CGeoSegment AnaRulerObj::GetSegment() const
{
    if (m_points.empty())
        return CGeoSegment();
    return CGeoSegment(CGeoPoint(m_points.front()), CGeoPoint(m_points.back()));
}

bool AnaRulerObj::SetLength(double length)
{
    if (!IsPositiveLength(length))
        return false;
    m_length = length;
    return true;
}

int AnaRulerObj::GetDecimals(double length)
{
    if (!IsPositiveLength(length))
        return 0;
    const int k = static_cast<int>(std::trunc(std::log10(length) - 2));
    return std::max(0, -k);
}

std::vector<AnaRulerObj::Tick> AnaRulerObj::ComputeTicks(double length, double viewLength)
{
    std::vector<Tick> ticks;
    if (!IsPositiveLength(length))
        return ticks;
    if (!std::isfinite(viewLength) || viewLength < 0)
        viewLength = 0;
    const double intervals = std::floor(viewLength / 60);
    const int n = static_cast<int>(std::clamp(intervals, 1.0, static_cast<double>(kMaxIntervals)));
    const int decimals = GetDecimals(length);
    // Past about 15 decimals rounding a double changes nothing.
    const double factor = decimals <= 15 ? std::pow(10.0, decimals) : 0;
    ticks.reserve(static_cast<size_t>(n) + 1);
    for (int i = n; i >= 0; --i)
    {
        Tick tick;
        if (i == n)
            tick.value = length;
        else
        {
            tick.value = i * length / n;
            if (factor > 0)
                tick.value = std::round(tick.value * factor) / factor;
        }
        tick.x = static_cast<int>(std::trunc(tick.value / length * viewLength));
        tick.text.Format("%g", tick.value);
        ticks.push_back(tick);
    }
    return ticks;
}

std::vector<bool> AnaRulerObj::ChooseLabels(const std::vector<Tick>& ticks, const std::vector<int>& widths)
{
    std::vector<bool> drawn(ticks.size(), false);
    int64_t lastStart = 0;
    for (size_t i = 0; i < ticks.size() && i < widths.size(); ++i)
    {
        const int64_t start = static_cast<int64_t>(ticks[i].x) - widths[i] / 2;
        const int64_t end = start + widths[i];
        if (i == 0 || end < lastStart - 3)
        {
            drawn[i] = true;
            lastStart = start;
        }
    }
    return drawn;
}

bool AnaRulerObj::IsVerticalConstrained() const
{
    return GetType() == e_RulerVertical || AnaBaseLineObj::IsVerticalConstrained();
}

bool AnaRulerObj::IsHorizontalConstrained() const
{
    return GetType() == e_RulerHorizontal || AnaBaseLineObj::IsHorizontalConstrained();
}

bool AnaRulerObj::IsOutside(const CRect& /*rect*/) const
{
    return false;
}

CString AnaRulerObj::GetName(bool /*withMark*/) const
{
    switch (m_axisRole)
    {
    case roleX:
        return TranslateText("S0061", "x");
    case roleY:
        return TranslateText("S0062", "y");
    case roleBoth:
        return TranslateText("S0063", "xy");
    default:
        return CString();
    }
}

void AnaRulerObj::GetPropertyIds(std::vector<CString>& ids)
{
    ids.clear();
}

bool AnaRulerObj::GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags)
{
    if (command != kCommandProperties)
        return false;
    key = "S0060";
    text = TranslateText(key, "Properties");
    flags = 0;
    return true;
}

void AnaRulerObj::GetDefaultCommand(UINT& command) const
{
    command = kCommandProperties;
}

void AnaRulerObj::ExecuteCommand(UINT /*command*/)
{
}

void AnaRulerObj::SaveProperties(IOStream* stream) const
{
    AnaBaseLineObj::SaveProperties(stream);
    stream->BeginRecordOut("length");
    stream->WriteDbl(m_length, -1);
    stream->BeginRecordOut("unit");
    stream->WriteInt(m_unitIndex);
}

bool AnaRulerObj::LoadProperty(IIStream* stream, const CString& key)
{
    if (AnaBaseLineObj::LoadProperty(stream, key))
        return true;
    if (key == "length")
    {
        // A length that is no positive number would stand for nothing: the new ruler's length.
        const double length = stream->ReadDbl();
        m_length = IsPositiveLength(length) ? length : kDefaultLength;
        return true;
    }
    if (key == "unit")
    {
        // A unit outside the list, or the pixel, is no length unit: the metre.
        const int unit = stream->ReadInt();
        m_unitIndex = IsRulerUnit(SystemOf(GetOwner()), unit) ? unit : CCoordinateSystem::unitMeter;
        return true;
    }
    return false;
}

void AnaRulerObj::GetBoundingRect(CRect& rect, CDC* dc)
{
    AnaBaseLineObj::GetBoundingRect(rect, dc);
}

void AnaRulerObj::DrawShape(CDC* dc, bool highlighted, bool fast)
{
    AnaBaseLineObj::DrawShape(dc, highlighted, fast);
}

void AnaRulerObj::DrawCaption(CDC* /*dc*/)
{
}
} // namespace quarnet
