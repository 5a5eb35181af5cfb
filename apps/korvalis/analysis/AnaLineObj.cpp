/*
 * Keeps a line's cursors as reference-counted markers, draws them as crosses and stores them with
 * the object. A marker points back to its line with a plain pointer, which the line sets to null
 * when it lets the marker go, so a marker held elsewhere outlives the line. Edits ask the view for
 * a redraw and then tell the owner by message 33; only the replacement used for loading is silent.
 * Edits that include linked lines collect the matching lines first, because the match compares
 * markers and the first change would end it.
 */
#include "korvalis/analysis/AnaLineObj.h"

#include "basalt/ScreenDPIInfo.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "korvalis/analysis/AnalysisObjects.h"

#include <algorithm>
#include <cstdint>

namespace quarnet
{
namespace
{
// The colour of object outlines: grey while the object is locked.
COLORREF ContourColor(bool locked)
{
    return locked ? RGB(0xCC, 0xCC, 0xCC) : RGB(0xFF, 0xFF, 0xFF);
}

// The value a is the half size: with centre (10, 10) and a = 4 the strokes go from (6, 6) towards
// (14, 14) and from (6, 14) towards (14, 6).
void DrawCross(CDC* dc, const CPoint& c, int a)
{
    dc->MoveTo(c.x - a, c.y - a);
    dc->LineTo(c.x + a, c.y + a);
    dc->MoveTo(c.x - a, c.y + a);
    dc->LineTo(c.x + a, c.y - a);
}
} // namespace

// --- AnaLineMarker ---

int AnaLineMarker::GetIndex() const
{
    if (!m_line)
        return -1;
    // The search compares identity, not position, so two markers at the same position still have
    // different indexes.
    for (int i = 0; i < m_line->GetMarkerCount(); ++i)
        if (m_line->GetMarker(i) == this)
            return i;
    return -1;
}

void AnaLineMarker::SetPosition(int position)
{
    // A detached marker has nothing to redraw and nobody to tell, so it only remembers the
    // position.
    if (!m_line)
    {
        m_position = position;
        return;
    }
    // The redraw is requested on both sides of the change, once with the old position in place and
    // once with the new one.
    m_line->InvalidateLine();
    m_position = position;
    m_line->InvalidateLine();
    if (AnaObjectOwner* owner = m_line->GetOwner())
        owner->SendAppMessage(AnaLineObj::kMessageMarkers, 3, m_line);
}

void AnaLineMarker::SetPositionWithLinked(int position)
{
    if (m_line)
    {
        // The index and the list of lines are both taken while this marker still has its old
        // position. If it moved first, HasSameLayout would find differing positions and no linked
        // line would follow.
        const int index = GetIndex();
        for (AnaLineObj* other : m_line->CollectSameLayoutLinked())
            if (AnaLineObj::MarkerRef marker = other->GetMarker(index))
                marker->SetPosition(position);
    }
    SetPosition(position);
}

// --- AnaLineObj ---

AnaLineObj::AnaLineObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaBaseLineObj(info, owner, index)
{
}

AnaLineObj::AnaLineObj(AnaObjectOwner* owner, int index, int typeId, const CRect& rect)
    : AnaBaseLineObj(owner, index, typeId, rect)
{
}

AnaLineObj::AnaLineObj(AnaObjectOwner* owner, int typeId, int count, const POINT* points)
    : AnaBaseLineObj(owner, typeId, count, points)
{
}

AnaLineObj::~AnaLineObj()
{
    // Markers that others still hold no longer point here.
    for (MarkerRef& marker : m_markers)
        marker->m_line = nullptr;
    m_markers.clear();
}

int AnaLineObj::MarkerSize()
{
    return CScreenDPIInfo::Instance().ToScreenDPI(4);
}

void AnaLineObj::InvalidateLine()
{
    if (AnaObjectOwner* owner = GetOwner())
        if (AnaObjectView* view = owner->GetView())
            view->InvalidateObject(this, 0);
}

AnaLineObj::MarkerRef AnaLineObj::GetMarker(int index) const
{
    if (index < 0 || index >= GetMarkerCount())
        return MarkerRef();
    return m_markers[static_cast<size_t>(index)];
}

AnaLineObj::MarkerRef AnaLineObj::AddMarker(int position)
{
    MarkerRef marker(new AnaLineMarker(this, position));
    m_markers.push_back(marker);
    InvalidateLine();
    // Sent after the append, so a receiver that reads the markers already finds the new one.
    if (GetOwner())
        GetOwner()->SendAppMessage(kMessageMarkers, 0, this);
    return marker;
}

void AnaLineObj::RemoveMarker(AnaLineMarker* marker)
{
    const auto it = std::find(m_markers.begin(), m_markers.end(), marker);
    if (!marker || it == m_markers.end())
        return;
    // Requested while the marker is still in the list: GetBoundingRect drops its margin for the
    // crosses once the last marker is gone.
    InvalidateLine();
    // Hold the marker until it is detached: the list may hold its last reference.
    MarkerRef keep(*it);
    keep->m_line = nullptr;
    m_markers.erase(it);
    if (GetOwner())
        GetOwner()->SendAppMessage(kMessageMarkers, 1, this);
}

void AnaLineObj::ClearMarkers()
{
    InvalidateLine();
    for (MarkerRef& marker : m_markers)
        marker->m_line = nullptr;
    m_markers.clear();
    if (GetOwner())
        GetOwner()->SendAppMessage(kMessageMarkers, 2, this);
}

// Old marker objects are detached, not reused, so a reference held elsewhere ends up with a null
// line even if the same position returns.
void AnaLineObj::ReplaceMarkers(const std::vector<int>& positions)
{
    for (MarkerRef& marker : m_markers)
        marker->m_line = nullptr;
    m_markers.clear();
    m_markers.reserve(positions.size());
    for (int position : positions)
        m_markers.push_back(MarkerRef(new AnaLineMarker(this, position)));
}

// Compares lengths, not directions, so a moved, turned or mirrored copy matches: a segment from
// (0, 0) to (3, 4) equals one from (0, 0) to (5, 0), both 25 squared. Markers are compared in list
// order, so the same positions in another order do not match.
bool AnaLineObj::HasSameLayout(const AnaLineObj* other) const
{
    if (!other)
        return false;
    const std::vector<POINT>& a = GetPoints();
    const std::vector<POINT>& b = other->GetPoints();
    if (a.size() != b.size() || m_markers.size() != other->m_markers.size())
        return false;
    const auto squared = [](const POINT& p, const POINT& q)
    {
        // Widened to 64 bits before subtracting: a difference of 50000 squares to 2500000000,
        // which no longer fits a 32-bit int. Staying with squared integers also avoids rounding in
        // the comparison.
        const int64_t dx = static_cast<int64_t>(q.x) - p.x, dy = static_cast<int64_t>(q.y) - p.y;
        return dx * dx + dy * dy;
    };
    // Written as i + 1 < size because size - 1 would wrap around for an empty point list. The
    // stretch from the last point back to the first is not compared.
    for (size_t i = 0; i + 1 < a.size(); ++i)
        if (squared(a[i], a[i + 1]) != squared(b[i], b[i + 1]))
            return false;
    for (size_t i = 0; i < m_markers.size(); ++i)
        if (m_markers[i]->GetPosition() != other->m_markers[i]->GetPosition())
            return false;
    return true;
}

std::vector<AnaLineObj*> AnaLineObj::CollectSameLayoutLinked() const
{
    std::vector<AnaLineObj*> result;
    std::vector<AnaObject*> candidates, linked;
    if (!GetOwner() || !AnalysisObjects::CollectMeasurableObjects(GetOwner(), candidates))
        return result;
    CollectLinkedObjects(this, candidates, linked);
    // Linked objects can be of other kinds; the cast drops those that are not lines with markers.
    for (AnaObject* object : linked)
        if (auto* line = dynamic_cast<AnaLineObj*>(object); line && line != this && HasSameLayout(line))
            result.push_back(line);
    return result;
}

AnaLineObj::MarkerRef AnaLineObj::AddMarkerToLinked(AnaLineObj* line, int position)
{
    if (!line)
        return MarkerRef();
    // The list is complete before the first marker is added, so the growing marker counts do not
    // disturb the match.
    for (AnaLineObj* other : line->CollectSameLayoutLinked())
        other->AddMarker(position);
    return line->AddMarker(position);
}

void AnaLineObj::RemoveMarkerFromLinked(AnaLineMarker* marker)
{
    if (!marker)
        return;
    // The line's list may hold the last reference, and the removals below send messages; this one
    // keeps the marker valid until the end.
    MarkerRef keep(marker);
    // A marker already detached gives -1: the linked lines are then left alone and RemoveMarker
    // finds nothing to remove.
    const int index = marker->GetIndex();
    if (index >= 0)
        for (AnaLineObj* other : CollectSameLayoutLinked())
            if (MarkerRef theirs = other->GetMarker(index))
                other->RemoveMarker(theirs);
    RemoveMarker(marker);
}

void AnaLineObj::ClearMarkersWithLinked()
{
    for (AnaLineObj* other : CollectSameLayoutLinked())
        other->ClearMarkers();
    ClearMarkers();
}

bool AnaLineObj::GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags)
{
    if (command != kCommandClearCursors)
        return false;
    key = "S0052";
    text = TranslateText(key, "Clear Cursors");
    flags = m_markers.empty() ? 2 : 0;
    return true;
}

void AnaLineObj::ExecuteCommand(UINT command)
{
    if (command == kCommandClearCursors)
        ClearMarkersWithLinked();
}

void AnaLineObj::OnAppMessage(int code, int /*parameter*/, void* /*data*/)
{
    // World lengths follow the coordinate system: shown anew.
    if (code == kMessageCoordinateSystem && GetOwner())
        GetOwner()->SendAppMessage(kMessageObjectChanged, 4, this);
}

void AnaLineObj::Load(IIStream* stream)
{
    // SaveProperties writes no "markers" record for a line without markers, so loading such a
    // stream would otherwise leave the old ones in place.
    ReplaceMarkers({});
    AnaBaseLineObj::Load(stream);
}

void AnaLineObj::SaveProperties(IOStream* stream) const
{
    AnaBaseLineObj::SaveProperties(stream);
    if (m_markers.empty())
        return;
    std::vector<uint8_t> bytes(m_markers.size() * 4);
    for (size_t i = 0; i < m_markers.size(); ++i)
    {
        // Each position takes four bytes, lowest first, whatever the machine's byte order: 300
        // becomes 2C 01 00 00. Going through unsigned keeps negative positions intact, -1 being FF
        // FF FF FF.
        const uint32_t v = static_cast<uint32_t>(m_markers[i]->GetPosition());
        for (int k = 0; k < 4; ++k)
            bytes[i * 4 + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    stream->BeginRecordOut("markers");
    stream->WriteBin(bytes.data(), static_cast<int>(bytes.size()), IOStream::e_PackNone);
}

bool AnaLineObj::LoadProperty(IIStream* stream, const CString& key)
{
    // The base class gets the key first; false at the end means that neither class knows it.
    if (AnaBaseLineObj::LoadProperty(stream, key))
        return true;
    if (key != "markers")
        return false;
    const void* data = nullptr;
    int length = 0;
    stream->ReadBin(data, length);
    // Only whole positions are accepted: 8 bytes give two markers, 10 bytes fail the check. Null
    // data passes only with length 0, where the loop below reads nothing.
    stream->Check(length >= 0 && length % 4 == 0 && (length == 0 || data));
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<int> positions(static_cast<size_t>(length / 4));
    for (size_t i = 0; i < positions.size(); ++i)
    {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= static_cast<uint32_t>(bytes[i * 4 + k]) << (8 * k);
        positions[i] = static_cast<int32_t>(v);
    }
    ReplaceMarkers(positions);
    return true;
}

void AnaLineObj::GetBoundingRect(CRect& rect, CDC* dc)
{
    AnaBaseLineObj::GetBoundingRect(rect, dc);
    // A cross on the line's edge reaches MarkerSize beyond it: at size 4 a rectangle (10, 10)-(50,
    // 30) grows to (6, 6)-(54, 34).
    if (!m_markers.empty())
        rect.InflateRect(MarkerSize(), MarkerSize());
}

void AnaLineObj::DrawMarkers(CDC* dc, const std::vector<POINT>& pixels)
{
    if (!dc || m_markers.empty())
        return;
    const int a = MarkerSize();
    CPen pen(PS_SOLID, 1, ContourColor(false));
    CPen* previous = dc->SelectObject(&pen);
    for (const MarkerRef& marker : m_markers)
    {
        // Positions are not checked when set or loaded, so the range is tested here, before
        // indexing. With 100 pixels, 0 to 99 are drawn and 100 is skipped.
        const int position = marker->GetPosition();
        if (position < 0 || static_cast<size_t>(position) >= pixels.size())
            continue;
        DrawCross(dc, PointToView(pixels[static_cast<size_t>(position)]), a);
    }
    // The earlier pen goes back before the local one is destroyed, since GDI must not delete a pen
    // that is still selected.
    dc->SelectObject(previous);
}

void AnaLineObj::DrawMarkerPair(CDC* dc, const POINT& a, const POINT& b)
{
    if (!dc)
        return;
    const int size = MarkerSize();
    const CPoint va = PointToView(a), vb = PointToView(b);
    CPen pen(PS_SOLID, 1, ContourColor(false));
    CPen dashed(PS_DASH, 1, ContourColor(false));
    CPen* previous = dc->SelectObject(&pen);
    DrawCross(dc, va, size);
    DrawCross(dc, vb, size);
    // The return value is ignored on purpose: it would be the solid pen, while previous must keep
    // the one the DC came with.
    dc->SelectObject(&dashed);
    dc->MoveTo(va);
    dc->LineTo(vb);
    dc->SelectObject(previous);
}
} // namespace quarnet
