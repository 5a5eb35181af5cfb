#pragma once
// Measurement shapes of the organiser: spots, lines, areas, notes and arrows placed on an image.
// A shape keeps its points in image pixels; the temperatures it shows are read from the
// thermogram of its measurement through the imaging library. Views draw shapes and hit-test them
// through a view information that maps image pixels to window pixels. Each shape may offer a few
// commands of its own (a context menu's top items), numbered from 0 by the shape; the menu that
// shows them adds the first command id.

#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

#include <functional>
#include <memory>
#include <vector>

class CCmdUI;
class CDC;
class CMenu;
class CWnd;

namespace quarnet
{
class CThermo;
class COvShape;
class COvShapeCollection;
using COvShapePtr = std::shared_ptr<COvShape>;

// The identity of a shape inside its measurement; 0 is no shape.
class COvShapeId
{
public:
    COvShapeId() = default;
    explicit COvShapeId(int value) : m_value(value) {}
    int Value() const { return m_value; }
    bool IsValid() const { return m_value != 0; }
    bool operator==(const COvShapeId& other) const { return m_value == other.m_value; }
    bool operator!=(const COvShapeId& other) const { return m_value != other.m_value; }

private:
    int m_value = 0;
};

// How a view maps image pixels to its window: the image turned by quarter turns clockwise, then
// window = origin + turned image * zoom. The centre of image pixel (x, y) is at image coordinates
// (x + 0.5, y + 0.5).
class IOvShapeViewInfo
{
public:
    virtual ~IOvShapeViewInfo() = default;
    virtual double GetZoom() const = 0;
    virtual CPoint GetOrigin() const = 0;
    // The image's size in pixels (0 x 0 when unknown), as the image lies (not turned).
    virtual CSize GetImageSize() const = 0;
    // Quarter turns clockwise (0 to 3) the view shows the image turned by.
    virtual int GetRotation() const { return 0; }

    CPoint ImageToClient(double x, double y) const;
    // The image pixel under a window point (may lie outside the image).
    CPoint ClientToImage(CPoint point) const;
};

// A plain mapping: zoom 1 at the origin unless set otherwise.
class COvShapeViewInfoImpl : public IOvShapeViewInfo
{
public:
    COvShapeViewInfoImpl() = default;
    COvShapeViewInfoImpl(double zoom, CPoint origin, CSize imageSize, int rotation = 0)
        : m_zoom(zoom), m_origin(origin), m_imageSize(imageSize), m_rotation(rotation & 3)
    {
    }
    double GetZoom() const override { return m_zoom; }
    CPoint GetOrigin() const override { return m_origin; }
    CSize GetImageSize() const override { return m_imageSize; }
    int GetRotation() const override { return m_rotation; }
    void Set(double zoom, CPoint origin, CSize imageSize, int rotation = 0)
    {
        m_zoom = zoom;
        m_origin = origin;
        m_imageSize = imageSize;
        m_rotation = rotation & 3;
    }

private:
    double m_zoom = 1.0;
    CPoint m_origin{0, 0};
    CSize m_imageSize{0, 0};
    int m_rotation = 0;
};

// Image coordinates to the coordinates of the image turned by quarter turns clockwise (the image
// width x height as it lies), and an image pixel of the turned image back to the pixel it shows.
void TurnImagePoint(double& x, double& y, CSize imageSize, int turns);
CPoint UnturnImagePixel(CPoint turned, CSize imageSize, int turns);
// The size of the image turned.
CSize TurnedImageSize(CSize imageSize, int turns);

// The window a shape command works in, as far as the shape needs it: the window, and its
// coordinates as the shape sees them.
class IOvClient2View
{
public:
    virtual ~IOvClient2View() = default;
    virtual CWnd* GetWindow() = 0;
    virtual CPoint ClientToView(CPoint point) = 0;
    virtual void ClientToView(double& x, double& y) = 0;
    virtual CRect ClientToView(const CRect& rect) = 0;
    virtual int GetViewKind() = 0;
};

// The temperatures a shape reads from its image: one value for a spot, minimum, maximum and mean
// over the pixels of a line or an area, with where the extremes lie. valid is false when there is
// no thermogram or no pixel of the shape lies on the image.
struct OvShapeValues
{
    bool valid = false;
    double min = 0;
    double max = 0;
    double mean = 0;
    int count = 0;
    CPoint minAt{0, 0};
    CPoint maxAt{0, 0};
};

class COvShape
{
public:
    // Kinds, as the select and delete commands name them.
    enum EKind
    {
        kindAny = 0,
        kindSpot = 2,
        kindLine = 3,
        kindArea = 4,
        kindNote = 6
    };
    // Bits of what a change touched (GetChangeCaption answers whether the caption changed).
    enum EChange
    {
        changeGeometry = 1,
        changeCaption = 2,
        changeValues = 4
    };

    virtual ~COvShape() = default;

    virtual int GetKind() const = 0;
    // A deep copy with the same id (the undo history keeps copies).
    virtual COvShapePtr Clone() const = 0;
    // Takes over everything of a shape of the same class (undo puts a copy back this way); a
    // shape of another class gives only what all shapes have.
    virtual void CopyFrom(const COvShape& other) { *this = other; }

    COvShapeId GetId() const { return m_id; }
    void SetId(COvShapeId id) { m_id = id; }

    // The shape's name as the image shows it ("Sp1", "Li2", ...); set by the collection.
    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    // The caption of the shape's properties ("Spot Sp1: 21.4 °C").
    virtual CString GetCaption() const;
    // Whether a change of the given detail kind altered what GetCaption answers.
    virtual BOOL GetChangeCaption(int detailKind) const { return (detailKind & changeCaption) != 0; }

    // Points in image coordinates: one for a spot, two for a free, horizontal or vertical line,
    // a rectangle or ellipse (corners) and a note or arrow (anchor and text position), several
    // for polylines and polygons.
    const std::vector<CPoint>& GetPoints() const { return m_points; }
    void SetPoints(std::vector<CPoint> points) { m_points = std::move(points); }
    // The centre of the shape's bounds, image coordinates.
    CPoint GetCenter() const;
    CRect GetBounds() const;
    // Moves every point; points are not clipped.
    void Offset(int dx, int dy);

    // The text of a note (empty for the other shapes).
    const CString& GetText() const { return m_text; }
    void SetText(const CString& text) { m_text = text; }

    // Left out of the diagram and statistics when set (the user switched the shape off).
    BOOL IsExcluded() const { return m_excluded; }
    void SetExcluded(BOOL excluded) { m_excluded = excluded; }

    // Calls the visitor for every image pixel the shape covers, clipped to the image (width x
    // height); each pixel once.
    using PixelVisitor = std::function<void(int x, int y)>;
    virtual void VisitPixels(int width, int height, const PixelVisitor& visit) const = 0;
    // The same pixels as a list (for small shapes; statistics go through VisitPixels).
    void GetPixels(std::vector<CPoint>& pixels, int width, int height) const;
    // The temperatures of the shape on the thermogram (null: none).
    OvShapeValues GetValues(const CThermo* thermo) const;

    // Whether the window point lies on the shape (within a few window pixels).
    virtual BOOL HitTest(CPoint client, const IOvShapeViewInfo& info) const = 0;
    virtual void Draw(CDC* dc, const IOvShapeViewInfo& info, BOOL selected) const = 0;

    // Shape commands: inserts the shape's commands at a menu position, numbered firstId, firstId
    // + 1, ...; answers how many were inserted.
    virtual int InsertCommands(CMenu* menu, UINT position, UINT firstId) const;
    // The index of the shape's default command, -1 for none.
    virtual int GetDefaultCommand() const { return -1; }
    // Runs command `index` of the shape; false for an index the shape has no command for.
    virtual BOOL ExecuteCommand(int index, const IOvShapeViewInfo& info, IOvClient2View* view);
    virtual void UpdateCommand(int index, CCmdUI* cmdUI) const;

protected:
    COvShapeId m_id;
    CString m_name;
    CString m_text;
    std::vector<CPoint> m_points;
    BOOL m_excluded = FALSE;
};

// A spot: the temperature of one pixel.
class COvShapeSpot : public COvShape
{
public:
    explicit COvShapeSpot(CPoint at = CPoint(0, 0)) { m_points = {at}; }
    int GetKind() const override { return kindSpot; }
    COvShapePtr Clone() const override { return std::make_shared<COvShapeSpot>(*this); }
    CString GetCaption() const override;
    void VisitPixels(int width, int height, const PixelVisitor& visit) const override;
    BOOL HitTest(CPoint client, const IOvShapeViewInfo& info) const override;
    void Draw(CDC* dc, const IOvShapeViewInfo& info, BOOL selected) const override;
    // The temperature of the spot's pixel; false without a thermogram or outside the image.
    bool GetTemperature(const CThermo* thermo, double& value) const;
};

// A line: free, horizontal or vertical (two points) or a polyline (several).
class COvShapeLine : public COvShape
{
public:
    enum ELineKind
    {
        lineFree = 0,
        lineHorizontal = 1,
        lineVertical = 2,
        linePoly = 3
    };
    explicit COvShapeLine(int lineKind = lineFree) : m_lineKind(lineKind) {}
    int GetKind() const override { return kindLine; }
    int GetLineKind() const { return m_lineKind; }
    COvShapePtr Clone() const override { return std::make_shared<COvShapeLine>(*this); }
    CString GetCaption() const override;
    void VisitPixels(int width, int height, const PixelVisitor& visit) const override;
    BOOL HitTest(CPoint client, const IOvShapeViewInfo& info) const override;
    void Draw(CDC* dc, const IOvShapeViewInfo& info, BOOL selected) const override;
    // The profile along the line: one temperature per pixel, in drawing order.
    std::vector<double> GetProfile(const CThermo* thermo) const;
    int InsertCommands(CMenu* menu, UINT position, UINT firstId) const override;
    int GetDefaultCommand() const override { return 0; }
    BOOL ExecuteCommand(int index, const IOvShapeViewInfo& info, IOvClient2View* view) override;
    void UpdateCommand(int index, CCmdUI* cmdUI) const override;

private:
    int m_lineKind;
};

// An area: rectangle or ellipse (two corners) or polygon (three or more points).
class COvShapeArea : public COvShape
{
public:
    enum EAreaKind
    {
        areaRectangle = 0,
        areaEllipse = 1,
        areaPolygon = 2
    };
    explicit COvShapeArea(int areaKind = areaRectangle) : m_areaKind(areaKind) {}
    int GetKind() const override { return kindArea; }
    int GetAreaKind() const { return m_areaKind; }
    COvShapePtr Clone() const override { return std::make_shared<COvShapeArea>(*this); }
    CString GetCaption() const override;
    void VisitPixels(int width, int height, const PixelVisitor& visit) const override;
    BOOL HitTest(CPoint client, const IOvShapeViewInfo& info) const override;
    void Draw(CDC* dc, const IOvShapeViewInfo& info, BOOL selected) const override;
    int InsertCommands(CMenu* menu, UINT position, UINT firstId) const override;
    int GetDefaultCommand() const override { return 0; }
    BOOL ExecuteCommand(int index, const IOvShapeViewInfo& info, IOvClient2View* view) override;
    void UpdateCommand(int index, CCmdUI* cmdUI) const override;

    // Which marks the area shows: its hottest and coldest pixel.
    BOOL GetShowExtremes() const { return m_showExtremes; }
    void CopyFrom(const COvShape& other) override
    {
        if (auto* area = dynamic_cast<const COvShapeArea*>(&other))
            *this = *area;
        else
            COvShape::CopyFrom(other);
    }
    void SetShowExtremes(BOOL show) { m_showExtremes = show; }

private:
    int m_areaKind;
    BOOL m_showExtremes = FALSE;
};

// A note (text at an anchor) or an arrow (anchor and tail, no text).
class COvShapeNote : public COvShape
{
public:
    explicit COvShapeNote(BOOL withText = TRUE) : m_withText(withText) {}
    int GetKind() const override { return kindNote; }
    BOOL IsArrow() const { return !m_withText; }
    COvShapePtr Clone() const override { return std::make_shared<COvShapeNote>(*this); }
    CString GetCaption() const override;
    void VisitPixels(int width, int height, const PixelVisitor& visit) const override;
    BOOL HitTest(CPoint client, const IOvShapeViewInfo& info) const override;
    void Draw(CDC* dc, const IOvShapeViewInfo& info, BOOL selected) const override;

private:
    BOOL m_withText;
};

// Events of a shape collection (IOvShapeCollectEventSink).
struct OvShapeCollectEvent
{
    enum EKind
    {
        kindChanged = 1, // shapes[0] changed; detail: the EChange bits
        kindFocus = 2,   // the focus moved to shapes[0], or to none (empty)
        kindAdded = 3,   // shapes were added
        kindSelection = 4,
        kindRemoved = 5, // shapes were removed
        kindReset = 6    // the whole collection was replaced
    };
    int kind = 0;
    int detail = 0;
    std::vector<COvShapePtr> shapes;
};

class IOvShapeCollectEventSink
{
public:
    virtual void OnShapeCollectEvent(COvShapeCollection* source, const OvShapeCollectEvent& event) = 0;

protected:
    ~IOvShapeCollectEventSink() = default;
};

// The shapes of one measurement, in drawing order, with the selection and the focused shape.
class COvShapeCollection
{
public:
    COvShapeCollection();
    ~COvShapeCollection();
    COvShapeCollection(const COvShapeCollection&) = delete;
    COvShapeCollection& operator=(const COvShapeCollection&) = delete;

    int GetCount() const { return static_cast<int>(m_shapes.size()); }
    const std::vector<COvShapePtr>& GetShapes() const { return m_shapes; }
    COvShapePtr Find(COvShapeId id) const;
    // Shapes of a kind (kindAny: all).
    int CountOfKind(int kind) const;

    // Adds the shape, giving it an id and a name when it has none; answers it.
    COvShapePtr Add(COvShapePtr shape);
    // Puts a shape back with its id and name (undo), at the position given (clipped).
    void Insert(COvShapePtr shape, int position);
    // Ids at or below this one are not given to new shapes (they are taken by shapes kept
    // elsewhere).
    void ReserveId(int id) { m_nextId = std::max(m_nextId, id + 1); }
    // A name a shape kept elsewhere carries (a line kept for a larger image): no new shape gets it.
    void ReserveName(const CString& name);
    // Whether a shape of the collection, or one kept elsewhere, carries the name.
    BOOL IsNameTaken(const CString& name) const;
    // The names of the shapes and of those kept elsewhere.
    std::vector<CString> GetNames() const;
    // The name of a new shape of the kind: the lowest number that no name taken carries, so names
    // stay short after deletions ("Sp1", "Li2" ...).
    CString MakeName(int kind) const;
    // The name with the number for shapes of the kind.
    static CString NumberedName(int kind, int number);
    // Answers the position the shape had, -1 when it was not there.
    int Remove(COvShapeId id);
    // Replaces the shape of the same id by the copy (undo of a move); false when absent.
    BOOL Replace(const COvShapePtr& shape);
    void RemoveAll();
    int IndexOf(COvShapeId id) const;

    // Tells the sinks that the shape changed (after the caller changed it).
    void NotifyChanged(const COvShapePtr& shape, int detail);

    // The topmost shape at the window point, null when none.
    COvShapePtr HitTest(CPoint client, const IOvShapeViewInfo& info) const;

    // Selection and focus; the focused shape is the one whose properties are shown.
    void Select(COvShapeId id, BOOL add = FALSE);
    void SelectKind(int kind);
    void ClearSelection();
    BOOL IsSelected(COvShapeId id) const;
    std::vector<COvShapePtr> GetSelected() const;
    COvShapePtr GetSelectedShape() const; // the first selected, null for none
    COvShapePtr GetFocused() const { return Find(m_focused); }
    void SetFocused(COvShapeId id);

    void AddSink(IOvShapeCollectEventSink* sink);
    void RemoveSink(IOvShapeCollectEventSink* sink);
    // Whether anyone (an inspector, a diagram) listens to the collection.
    bool HasSinks() const { return !m_sinks.empty(); }

private:
    void Signal(const OvShapeCollectEvent& event);

    std::vector<COvShapePtr> m_shapes;
    std::vector<CString> m_reservedNames;
    std::vector<COvShapeId> m_selected;
    COvShapeId m_focused;
    int m_nextId = 1;
    std::vector<IOvShapeCollectEventSink*> m_sinks;
};
} // namespace quarnet
