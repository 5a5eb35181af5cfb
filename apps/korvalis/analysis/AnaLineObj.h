#pragma once
// Lines with markers: the cursors the profile diagrams place along a line, drawn on the image as
// small crosses. Profiles and the area shapes derive from it and share the markers. Markers of
// lines linked to each other with the same layout move together.

#include "basalt/RefCount.h"
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaDiagramValues.h"

#include <memory>
#include <vector>

namespace quarnet
{
class AnaLineObj;

// One marker: a position along its line's profile (for a profile, an index into its pixel list).
// A marker outside the pixel list stays but is not drawn.
class AnaLineMarker : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    AnaLineMarker(AnaLineObj* line, int position) : m_line(line), m_position(position) {}

    int GetPosition() const { return m_position; }
    // The line that holds the marker; null once the line let it go.
    AnaLineObj* GetLine() const { return m_line; }
    // The marker's index in its line's markers; -1 when it is not there.
    int GetIndex() const;
    // Moves the marker: the line is redrawn and app message 33 (parameter 3) sent.
    void SetPosition(int position);
    // Moves the marker at the same index of every linked line of the same layout, then this one.
    void SetPositionWithLinked(int position);

private:
    friend class AnaLineObj;
    AnaLineObj* m_line;
    int m_position;
};

class AnaLineObj : public AnaBaseLineObj, public IDiagramObject
{
public:
    using MarkerRef = CRefcountPtr<AnaLineMarker>;
    // Object command: clear the markers (of the linked lines too).
    static constexpr UINT kCommandClearCursors = 1015;
    // App messages: markers changed (parameter 0 added, 1 removed, 2 cleared, 3 moved), object
    // changed, the document's coordinate system changed.
    static constexpr int kMessageMarkers = 33;
    static constexpr int kMessageObjectChanged = 27;
    static constexpr int kMessageCoordinateSystem = 35;

    AnaLineObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    AnaLineObj(AnaObjectOwner* owner, int index, int typeId, const CRect& rect);
    AnaLineObj(AnaObjectOwner* owner, int typeId, int count, const POINT* points);
    ~AnaLineObj() override;

    int GetMarkerCount() const { return static_cast<int>(m_markers.size()); }
    // Empty when the index is out of range.
    MarkerRef GetMarker(int index) const;
    // Appends a marker: the line is redrawn, message 33 with parameter 0.
    MarkerRef AddMarker(int position);
    // Nothing when the marker is not this line's; else removed (later markers move up), message 33
    // with parameter 1.
    void RemoveMarker(AnaLineMarker* marker);
    // Removes every marker; message 33 with parameter 2, also when there was none.
    void ClearMarkers();

    // Same vertex count, same squared segment lengths, same marker positions.
    bool HasSameLayout(const AnaLineObj* other) const;
    // The lines linked with this one (among the owner's spots, lines and areas) that have its
    // layout.
    std::vector<AnaLineObj*> CollectSameLayoutLinked() const;
    // A marker at the position on every linked line of the same layout, then on the line; the
    // line's new marker.
    static MarkerRef AddMarkerToLinked(AnaLineObj* line, int position);
    // Removes the marker at the marker's index from each linked line of the same layout, then the
    // marker from this line; nothing for no marker.
    void RemoveMarkerFromLinked(AnaLineMarker* marker);
    void ClearMarkersWithLinked();

    // Marker crosses' half size in view pixels (4 screen pixels at the screen's DPI).
    static int MarkerSize();

    // Overrides of the object base.
    bool GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags) override;
    void ExecuteCommand(UINT command) override;
    void OnAppMessage(int code, int parameter, void* data) override;
    void Load(IIStream* stream) override;
    void SaveProperties(IOStream* stream) const override;
    bool LoadProperty(IIStream* stream, const CString& key) override;
    void GetBoundingRect(CRect& rect, CDC* dc) override;
    using AnaObject::GetBoundingRect;

    // Draws a cross at each marker whose position indexes the pixels (image coordinates).
    void DrawMarkers(CDC* dc, const std::vector<POINT>& pixels);
    // Crosses at two image points and a dashed line between them.
    void DrawMarkerPair(CDC* dc, const POINT& a, const POINT& b);

protected:
    friend class AnaLineMarker;
    // Asks the view to redraw the line.
    void InvalidateLine();
    // Replaces the markers by new ones at the positions, without messages.
    void ReplaceMarkers(const std::vector<int>& positions);

private:
    std::vector<MarkerRef> m_markers;
};
} // namespace quarnet
