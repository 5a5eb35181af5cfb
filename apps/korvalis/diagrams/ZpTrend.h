#pragma once
// What every trend shares: a diagram whose x axis runs over the frames of the document's image set
// (frame numbers, absolute frame times or times since the first frame), the base data source with
// its walk over the frames, and the collector that keeps one cached record per frame on the frame
// itself, computed on private clones of the trended objects.

#include "korvalis/diagrams/ZpDiagram.h"

#include <memory>

namespace quarnet
{
class AnaObjectOwnerThermoDoc;
class CCSVBase;
class CThermo;
class CZpTrendCursor;
class IDestroyable;
class ImageSequence;
class ThermoDoc;

// The setting that every new trend source starts with: 1 absolute time, any other relative.
inline constexpr const char* kTrendConfigSection = "CONFIG";
inline constexpr const char* kTrendTimeAxisEntry = "DefaultTrendTimeAxisType";

// Whether the program runs live in realtime mode (a live picture is shown, not held).
bool IsTrendRealtimeLive();

// The collector of a trend: a private owner for clones of the trended objects, and per-frame
// records stored on the frames under a key of its own. Its records go with it.
class TrendDataCollector
{
public:
    explicit TrendDataCollector(ThermoDoc* document);
    virtual ~TrendDataCollector();
    TrendDataCollector(const TrendDataCollector&) = delete;
    TrendDataCollector& operator=(const TrendDataCollector&) = delete;

    virtual void OnAppMessage(const AppMessage& /*message*/) {}
    virtual IDestroyable* CreateFrameData() = 0;

    ThermoDoc* GetDocument() const { return m_document; }
    AnaObjectOwnerThermoDoc* GetOwner() const { return m_owner.get(); }
    int GetKey() const { return m_key; }
    int GetFirstFrame() const { return m_first; }
    int GetStep() const { return m_step; }
    void GetSampling(int& step, int& first) const
    {
        step = m_step;
        first = m_first;
    }
    // The header thermogram of the frame's preloaded image; none out of range.
    const CThermo* GetFrameThermo(int frame) const;
    IDestroyable* FindFrameData(int frame) const;
    // The frame's record, made now when it has none (created then answers 1); none out of range.
    IDestroyable* GetOrCreateFrameData(int frame, int* created = nullptr);
    // The frame's record; one is made only for a sampled frame.
    IDestroyable* GetSampledFrameData(int frame);

private:
    ThermoDoc* m_document;
    std::unique_ptr<AnaObjectOwnerThermoDoc> m_owner;
    int m_key;
    int m_first = 0;
    int m_step = 1;
};

// How the x axis shows the frames' times.
class CZpTrendTimeAxisMaker
{
public:
    virtual ~CZpTrendTimeAxisMaker() = default;
    virtual int GetType() const = 0;
    virtual int IsDateAxis() const = 0;
    virtual double GetTime(int frame, const ImageSequence& frames) const = 0;
    // The last frame whose time is at or before x (at least 0).
    virtual int FindFrame(double x, const ImageSequence& frames) const = 0;
    virtual CString FormatTime(int frame, const ImageSequence& frames) const = 0;
    virtual CString GetUnitText(const ImageSequence& frames) const = 0;
    virtual CString GetAxisTitle() const = 0;
};

// Frame times in days, shown as local time.
class CZpTrendTimeAxisMakerAbsolute : public CZpTrendTimeAxisMaker
{
public:
    int GetType() const override { return 1; }
    int IsDateAxis() const override { return 1; }
    double GetTime(int frame, const ImageSequence& frames) const override;
    int FindFrame(double x, const ImageSequence& frames) const override;
    CString FormatTime(int frame, const ImageSequence& frames) const override;
    CString GetUnitText(const ImageSequence&) const override { return CString(); }
    CString GetAxisTitle() const override;
};

// Times since the first frame, in a unit that suits the whole span of the list.
class CZpTrendTimeAxisMakerRelative : public CZpTrendTimeAxisMaker
{
public:
    int GetType() const override { return 0; }
    int IsDateAxis() const override { return 0; }
    double GetTime(int frame, const ImageSequence& frames) const override;
    int FindFrame(double x, const ImageSequence& frames) const override;
    CString FormatTime(int frame, const ImageSequence& frames) const override;
    CString GetUnitText(const ImageSequence& frames) const override;
    CString GetAxisTitle() const override;
    // The unit in seconds for the list's span, and its translated word.
    static int GetUnit(const ImageSequence& frames, CString* word);
};

// The base data source of a trend: the x axis over the frames, the frame walk, the answers to
// application messages and the x label of a frame.
class CZpTrendSource : public CZpDiagramSourceImpl
{
public:
    CZpTrendSource(AnaObject* object, TrendDataCollector* collector);
    ~CZpTrendSource() override;

    void GetAxisInfo(int axis, int* flags, CString* unit, CString* caption) override;
    void GetAxisFlag(int& flag, int axis) override { flag = axis == 0 ? 1 : 0; }
    bool GetAxisRange(double& min, double& max, int axis) override;
    CPlotter* GetPlotter() override { return m_plotter.get(); }
    DiagramPointHandle BeginPoints() override;
    void NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high) override;
    int OnAppMessage(const AppMessage& message) override;
    int GetPaletteUpdateKind(bool first, bool second) override;

    TrendDataCollector* GetCollector() const { return m_collector; }
    // The value of the frame as text with its name and colour; the base has none.
    virtual bool GetValueAt(int /*frame*/, CString& /*value*/, CString& /*name*/, COLORREF& /*color*/) { return false; }
    // The frame's x label: its time (sorted by time) or its number; always true.
    virtual bool GetXLabel(int frame, CString& value, CString& name);

    void SetTimeAxisType(int type);
    int GetTimeAxisType() const;
    const CZpTrendTimeAxisMaker& GetMaker() const { return *m_maker; }
    // The x value of a frame: its time on the axis when sorted by time, else its number from 1.
    double XOfFrame(int frame) const;
    ImageSequence* GetFrames() const;

protected:
    std::unique_ptr<CPlotterLine> m_plotter;
    TrendDataCollector* m_collector;
    int m_next = 0;
    std::unique_ptr<CZpTrendTimeAxisMaker> m_maker;
};

// A diagram over the frames of the document.
class CZpTrend : public CZpDiagram
{
public:
    CZpTrend(ThermoDoc* document, CDiagramColorer* colorer) : CZpDiagram(colorer), m_document(document) {}
    CString GetCaption() const override;
    bool AcceptsObject(AnaObject* /*object*/) const override { return false; }
    bool UsesLinkedObjects(int /*flag*/) const override { return false; }
    // The trend's data as lines of the table.
    virtual void WriteData(CCSVBase& csv) = 0;

    ThermoDoc* GetDocument() const { return m_document; }
    // The one cursor of the trend (any other goes).
    CZpTrendCursor* MakeCursor();
    // The main source when it is a trend source.
    CZpTrendSource* GetMainTrendSource() const;

protected:
    ThermoDoc* m_document;
};
} // namespace quarnet
