#pragma once
// The area: a rectangle (type 8), ellipse (9), circle (10) or polygon (11) whose pixels give
// statistics and a histogram. This header holds the shape level (rotation handle and rotation of
// polygons, Flip Horizontal, creation from a stored area record); the pixel regions, masks and
// statistics are defined in their own source files.

#include "kalo/core/Histogram.h"
#include "korvalis/analysis/AnaRectObj.h"
#include "korvalis/analysis/AreaRegionBuilder.h"
#include "korvalis/analysis/PixelMask.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace quarnet
{
class AnaHistObj : public AnaRectObj
{
public:
    // Commands: clear the scan lines (as lines do) and flip a polygon horizontally.
    static constexpr UINT kCommandFlipHorizontal = 1016;
    // The program's rotation cursor.
    static constexpr UINT kRotationCursorId = 265;

    AnaHistObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    // A rectangle, ellipse or circle area covering exactly the rectangle.
    AnaHistObj(AnaObjectOwner* owner, int index, int typeId, const CRect& rect);
    // A polygon area of the vertices, not yet numbered (index -1).
    AnaHistObj(AnaObjectOwner* owner, int count, const POINT* points);
    ~AnaHistObj() override;

    // The program's area classes, numbered together among all areas.
    static const AnaObjectClassInfo& GetRectClassInfo();
    static const AnaObjectClassInfo& GetEllipseClassInfo();
    static const AnaObjectClassInfo& GetCircleClassInfo();
    static const AnaObjectClassInfo& GetPolygonClassInfo();

    // A new area (index -1) from a stored area record; null for a record that is too short, has an
    // unknown type, an empty rectangle or a vertex count it does not hold.
    static std::unique_ptr<AnaHistObj> CreateFromShapeRecord(AnaObjectOwner* owner, const void* data, size_t size);

    // The vertex carrying the rotation handle (polygons with a usable vertex); -1 for none.
    int GetRotationAnchor() const;
    // The extra handle's number (after the shape's own handles); 0 without a rotation handle.
    int GetRotationHandle() const;
    CPoint GetRotationHandlePoint() const;
    // Mirrors a polygon's vertices about their centroid's column inside an owner change bracket.
    void FlipHorizontal();

    // Whether the pixel region must be built again before the next calculation: set by every
    // change of the shape.
    bool IsRegionStale() const { return m_regionStale; }
    void MarkRegionStale() { m_regionStale = true; }

    // Shape-level overrides.
    int HitTestHandle(const CPoint& viewPoint, bool enabled) override;
    bool Move(const CRect& start, const CPoint& from, const CPoint& to) override;
    void PrepareHandle(int handle) override;
    bool MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown, const CPoint& mouseNow) override;
    bool Link(AnaObject* object, bool add) override;
    int GetHandleCount() const override;
    bool IsHandleVisible(int handle) const override;
    CPoint GetHandlePoint(int handle) const override;
    HCURSOR GetHandleCursor(int handle) const override;
    bool TestState(int state) const override;
    CRect GetRect() const override;
    CString GetName(bool withMark) const override;
    std::pair<int, int> GetCategory() const override { return {e_HistRect, 0}; }
    bool GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags) override;
    void ExecuteCommand(UINT command) override;
    void EndLoad(IIStream* stream) override;
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;
    void SetEndPoints(const POINT& first, const POINT& second) override;
    int AddPoint(const POINT& viewPoint) override;

    // Region and statistics level (defined with the regions and statistics).
    void UpdateGeometry(const CRect& imageRect) override;
    void PrepareCalculation(CThermo* thermo) override;
    void Calculate(CThermo* thermo) override;
    void GetMinMaxAvg(double& minimum, double& maximum, double& average) override;
    void CopyPixels(double* target, const double* source, int targetRowLength, int sourceRowLength,
                    const CRect& rect) override;
    void GetPropertyIds(std::vector<CString>& ids) override;
    bool GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info) override;
    void SaveProperties(IOStream* stream) const override;
    bool LoadProperty(IIStream* stream, const CString& key) override;

protected:
    // Drawn after the outline: the region level's own marks (masked pixels).
    void DrawRegion(CDC* dc, bool highlighted, bool fast);
    // The region level's part of the editable state (TestState 9) on top of the shape's.
    bool IsRegionEditable() const;

private:
    // Drawn, resized or turned past an edge of the image, an area stops at it, as a move does: the edges
    // a handle drags and a polygon's vertex (by index) go no further than the image.
    void KeepOnImage(int vertex);

    std::vector<POINT> m_rotationCopy;
    bool m_regionStale = true;

    // ---- Region and statistics members (regions, masks, bins, values) go below this line. ----
public:
    // The area's own pixel mask, never empty: null stores a new automatic mask (every pixel).
    void SetPixelMask(PixelMask* mask);
    PixelMask* GetPixelMask() const { return m_pixelMask; }
    // The masked region when there is one and shapeOnly is false, else the shape region (null
    // before the first UpdateGeometry).
    HRGN GetRegion(bool shapeOnly) const;
    // The runs of GetRegion as point pairs (x0, y), (x1, y); the run count (0 and no points for an
    // empty region).
    int GetRuns(std::vector<POINT>& runs, bool shapeOnly) const;
    int64_t GetShapePixelCount() const { return m_shapePixelCount; }
    bool HasMaskedRegion() const { return m_masked; }
    AreaRegionBuilder* GetRegionBuilder() const { return m_regionBuilder.get(); }
    const CHistogram& GetHistogram() const { return m_histogram; }
    // Pixels of the region measured over pixels of the shape; 1 for an empty shape.
    double GetRelativeArea() const;
    // The document's range of interest or the own mask leaves pixels of the shape out (state 12).
    bool IsRestricted() const;
    // A rectangle area whose mask selects every pixel.
    static bool IsPlainRectArea(const AnaObject* object);
    // Histogram bins for a region's bounding box: the integer part of the square root of its
    // pixel count, at least 16 and at most 128.
    static int BinCountForSize(int width, int height);
    // The pixels of the measured region for the histogram diagram.
    std::vector<double> GetAreaTemperatures() const override;

private:
    CRefcountPtr<PixelMask> m_pixelMask{new CPixelMaskAuto()};
    RegionHandle m_shapeRegion;
    CRect m_regionImageRect;
    CRect m_regionShapeRect;
    std::vector<POINT> m_regionShapePoints;
    int64_t m_shapePixelCount = 0;
    // The masked region exists from PrepareCalculation on whenever a region builder was made;
    // its region handle is made from the builder's runs when first asked for (the measuring
    // itself reads the runs).
    bool m_masked = false;
    mutable RegionHandle m_maskedRegion;
    // The view's column and row tables for drawing the masked pixels, kept from one region
    // builder to the next (declared first, so that the builder using them goes first).
    CViewAxisTables m_viewTables;
    std::unique_ptr<AreaRegionBuilder> m_regionBuilder;
    CHistogram m_histogram{128};
};
} // namespace quarnet
