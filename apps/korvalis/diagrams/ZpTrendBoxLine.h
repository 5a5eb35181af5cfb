#pragma once
// The box-line trend: a rectangle area cut into one box per pixel row or column, or a line cut into
// one box per profile sample, evaluated on every frame of the sequence. The diagram draws the
// envelope over the frames (lowest minimum, highest maximum, mean of the averages of each box) and,
// on request, the boxes of the frame on show.

#include "basalt/RefCount.h"
#include "korvalis/diagrams/ZpDiagramLineCursor.h"
#include "korvalis/diagrams/ZpTrend.h"

#include <memory>
#include <vector>

namespace quarnet
{
class ThermoDocAllocator;

// Minimum, maximum and average temperature of one box (Kelvin).
struct BoxLineBox
{
    double min = 0;
    double max = 0;
    double avg = 0;
};

// The boxes of one frame in scan order; skipped when the user stopped the collection before it.
class BoxSetFrameData : public IDestroyable
{
public:
    std::vector<BoxLineBox> boxes;
    int skipped = 0;
};

class TrendDataCollectorBoxEnvelope : public TrendDataCollector
{
public:
    // How an object is cut into boxes.
    class CBoxSetObjectInfo : public IRefCounterT<CRefCountMultiThreadModel>
    {
    public:
        explicit CBoxSetObjectInfo(AnaObject* object) : m_object(object), m_documentObject(object) {}
        virtual AnaObject* GetObject() const { return m_object; }
        virtual CString GetName() const = 0;
        virtual bool HasScanDirection() const = 0;
        virtual bool IsVerticalScan() const = 0;
        virtual bool HasMinMaxAvgCurves() const = 0;
        virtual int GetBoxCount() const = 0;
        virtual void ComputeBoxes(std::vector<BoxLineBox>& boxes, const CThermo* thermo) const = 0;
        virtual void GetExtent(double& length, bool& pixelUnit, CString& unitText) const = 0;
        void SetObject(AnaObject* object) { m_object = object; }

    protected:
        AnaObject* m_object;
        // The document's object: it holds the user's scan direction, and its owner's calibration
        // gives lengths and units (the clone's private owner has none).
        AnaObject* m_documentObject;
    };

    // A plain rectangle area: one box per row (vertical scan) or per column.
    class CBoxSetObjectInfoHist : public CBoxSetObjectInfo
    {
    public:
        using CBoxSetObjectInfo::CBoxSetObjectInfo;
        CString GetName() const override;
        bool HasScanDirection() const override { return true; }
        bool IsVerticalScan() const override;
        bool HasMinMaxAvgCurves() const override { return true; }
        int GetBoxCount() const override;
        void ComputeBoxes(std::vector<BoxLineBox>& boxes, const CThermo* thermo) const override;
        void GetExtent(double& length, bool& pixelUnit, CString& unitText) const override;
        // The object's rectangle, normalised and bounded by the thermogram's image (by the object's
        // own thermogram when none is given).
        CRect BoxRect(const CThermo* thermo) const;
    };

    // A line: one box per profile sample.
    class CBoxSetObjectInfoProf : public CBoxSetObjectInfo
    {
    public:
        using CBoxSetObjectInfo::CBoxSetObjectInfo;
        CString GetName() const override;
        bool HasScanDirection() const override { return false; }
        bool IsVerticalScan() const override { return false; }
        bool HasMinMaxAvgCurves() const override { return false; }
        int GetBoxCount() const override;
        void ComputeBoxes(std::vector<BoxLineBox>& boxes, const CThermo* thermo) const override;
        void GetExtent(double& length, bool& pixelUnit, CString& unitText) const override;
    };

    // Whether the object can be cut into boxes: a plain rectangle area or a line.
    static bool IsBoxSetObject(const AnaObject* object);

    // Throws an out-of-memory error for an object that is neither a plain rectangle area nor a line.
    TrendDataCollectorBoxEnvelope(ThermoDoc* document, AnaObject* object);
    ~TrendDataCollectorBoxEnvelope() override;

    IDestroyable* CreateFrameData() override { return new BoxSetFrameData; }

    // Evaluates every frame once per invalidation, with a progress display the user can stop.
    void CollectAll();
    BoxSetFrameData* GetFrameBoxes(int frame);
    // Makes the frame's picture within the object and evaluates the boxes; false without picture.
    bool ComputeFrame(int frame, BoxSetFrameData& record);
    // Merges every frame not skipped into a fresh envelope.
    void Accumulate();
    // Evaluates frames just inserted and merges them alone into the envelope.
    void MergeFrames(const std::vector<int>& frames);
    bool GetEnvelopeBox(int box, BoxLineBox& out);
    void GetOverallStats(double& min, double& max, double& avg);
    int GetBoxCount();
    void GetExtent(double& length, bool& pixelUnit, CString& unitText);
    bool GetDescriptionLine(int index, CString& caption, CString& value);
    CString GetTitle() const;
    // Kind 1 of an envelope curve invalidates everything, kind 2 the statistics; both answer 1.
    int CombineUpdateKind(bool frameCurve, int kind);

    CBoxSetObjectInfo* GetDescription() const { return m_description; }
    AnaObject* GetObject() const { return m_object; }
    int GetMergedCount() const { return m_merged; }
    bool IsCollected() const { return m_collected != 0; }
    // How many frame pictures were evaluated (for tests of the caching).
    int GetEvaluationCount() const { return m_evaluations; }

private:
    void Merge(const BoxSetFrameData& record, size_t count);

    CRefcountPtr<CBoxSetObjectInfo> m_description;
    AnaObject* m_object;
    std::unique_ptr<AnaObject> m_clone;
    CRefcountPtr<ThermoDocAllocator> m_allocator;
    // Minimum of minima, maximum of maxima and the sum of averages per box.
    std::vector<BoxLineBox> m_envelope;
    // How many frames gave each box (a frame that could not be read gives none).
    std::vector<int> m_counts;
    int m_merged = 0;
    int m_collected = 0;
    int m_statsValid = 0;
    double m_statsMin = 0, m_statsMax = 0, m_statsAvg = 0;
    int m_evaluations = 0;
};

// One curve of a box-line diagram: kind 0 minimum, 1 maximum, 2 average, 3 value; of the envelope
// or of the frame on show.
class CZpTrendSourceBoxLines : public CZpTrendSource
{
public:
    CZpTrendSourceBoxLines(TrendDataCollectorBoxEnvelope* collector, int kind, bool frameCurve);

    void GetAxisInfo(int axis, int* flags, CString* unit, CString* caption) override;
    bool GetAxisRange(double& min, double& max, int axis) override;
    DiagramPointHandle BeginPoints() override;
    void NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high) override;
    bool GetInfoLine(int index, CString& caption, CString& value, COLORREF& color, int group) override;
    int OnAppMessage(const AppMessage& message) override;
    bool GetValueAt(int, CString&, CString&, COLORREF&) override { return false; }

    // The curve's value at a box; false when the frame or the envelope has none.
    bool GetBoxValue(int box, double& value);
    // The value at a box as text (empty without value), the curve's name and colour.
    bool GetValueAtBox(int box, CString& value, CString& name, COLORREF& color);
    // The x position of a box: its number from 1 in pixels, else its place along the object's length.
    double BoxPosition(int box);
    // The box at an x position (the inverse, truncated and limited to the boxes).
    int PositionToBox(double x);

    int GetKind() const { return m_kind; }
    bool IsFrameCurve() const { return m_frameCurve; }
    TrendDataCollectorBoxEnvelope* GetBoxCollector() const { return m_boxes; }

private:
    TrendDataCollectorBoxEnvelope* m_boxes;
    int m_kind;
    bool m_frameCurve;
    int m_index = 0;
};

class CZpTrendBoxLine : public CZpDiagram
{
public:
    CZpTrendBoxLine(ThermoDoc* document, CDiagramColorer* colorer);
    ~CZpTrendBoxLine() override;

    void SetObject(AnaObject* object, const std::vector<AnaObject*>& documentObjects) override;
    CString GetTitle() const override;
    CString GetCaption() const override;
    bool AcceptsObject(AnaObject* object) const override;
    bool UsesLinkedObjects(int) const override { return false; }

    void SetFrameCurve(int kind, bool on);
    CZpTrendSourceBoxLines* FindFrameCurve(int kind) const;
    void SetScanDirection(bool vertical);
    bool IsVerticalScan() const;
    void EnsureCursor();
    TrendDataCollectorBoxEnvelope* GetCollector() const { return m_collector.get(); }
    CZpTrendSourceBoxLines* GetMainBoxSource() const;
    ThermoDoc* GetDocument() const { return m_document; }

private:
    ThermoDoc* m_document;
    std::unique_ptr<TrendDataCollectorBoxEnvelope> m_collector;
};

// The cursor of a box-line diagram at a marker of the object; its position is a box index.
class TrendBoxLineCursor : public ZpDiagramLineCursor
{
public:
    TrendBoxLineCursor(CZpTrendBoxLine* diagram, AnaLineMarker* marker);
    double GetPosition() override;
    int Position2I(double position, const IAxis* axis) override;
    double I2Position(int pixel, const IAxis* axis) override;
    bool GetInfoString(int index, CString& caption, CString& value, COLORREF& color) override;
    void GetLabel(CString& text) override { text.Empty(); }
    AnaObject* GetObject() override;

private:
    CZpTrendBoxLine* m_diagram;
};
} // namespace quarnet
