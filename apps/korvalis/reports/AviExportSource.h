#pragma once
// The AVI export of the document's image set: the set is played frame by frame and a drawer draws
// each video frame. A manual time source carries each frame's video time, so that palette range
// smoothing follows the video rather than the clock.

#include "kalo/core/SmoothRange.h"
#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <vector>

struct HBITMAP__;
typedef HBITMAP__* HBITMAP;

namespace quarnet
{
class ThermoDoc;
class ThermoDrawerWithScale;

// Draws the video frames of an export.
class AviExporterDrawer
{
public:
    virtual ~AviExporterDrawer() = default;
    // 1: the document's views must follow every frame; 0: only once per measurement update
    // interval of video time.
    virtual int NeedsViewUpdate() = 0;
    // The next frame, owned by the caller; null when nothing can be drawn.
    virtual HBITMAP DrawFrame() = 0;
};

// The thermogram picture as the drawer of a placement lays it out.
class AviExporterDrawerThermoPicture : public AviExporterDrawer
{
public:
    AviExporterDrawerThermoPicture(ThermoDoc* document, int placement, int includeScale);
    ~AviExporterDrawerThermoPicture() override;
    int NeedsViewUpdate() override { return 0; }
    HBITMAP DrawFrame() override;

private:
    ThermoDoc* m_document;
    ThermoDrawerWithScale* m_drawer;
    int m_includeScale;
};

// The video time of the frame being exported.
class TimeSourceManual : public SmoothRangeTimeSource
{
public:
    int64_t GetTimeMs() override { return m_time; }
    void SetTimeMs(int64_t time) { m_time = time; }

private:
    int64_t m_time = 0;
};

// Which frames force the views to follow: every frame for a drawer that needs it, else the first
// frame and then one per interval of video time.
class AviViewUpdatePacer
{
public:
    AviViewUpdatePacer(double framesPerSecond, double intervalSeconds, int everyFrame)
        : m_frameSeconds(1.0 / framesPerSecond), m_interval(intervalSeconds), m_everyFrame(everyFrame)
    {
    }
    // Whether the next frame forces the update.
    bool Next();

private:
    double m_frameSeconds;
    double m_interval;
    int m_everyFrame;
    double m_due = 0;
};

class AviExportSource
{
public:
    explicit AviExportSource(ThermoDoc* document) : m_document(document) {}

    // Asks for file, frame rate, placement and scale, then writes the video of the thermogram.
    bool ExportThermogram();

    ThermoDoc* GetDocument() const { return m_document; }
    TimeSourceManual& GetTimeSource() { return m_time; }

private:
    ThermoDoc* m_document;
    TimeSourceManual m_time;
};

// The proposed frame rate of an image set's estimated rate: rounded half away from zero (truncated
// when asked), within 1..100.
int ProposeAviFrameRate(double estimated, bool truncate = false);
// The error code of a video that ended at a frame of the set that could not be shown (the writer's
// own codes stay below it).
constexpr int kAviErrorFrameNotShown = 100;
// Plays the image set into a video at path; true only after a successful write. Tells the user of
// success and of write errors; a drawer that draws nothing ends before a file is made. A frame that
// cannot be shown ends the video as a write error does. A cancel in the main window's progress
// ends the video early, closed and readable, with no message (false).
bool ExportSequenceToAvi(AviExportSource& source, AviExporterDrawer& drawer, const CString& path,
                         double framesPerSecond);

// Draws the document's current frame for the video of another window (rows top-down, each
// 0x00RRGGBB).
class IAviExporterDrawer
{
public:
    virtual ~IAviExporterDrawer() = default;
    virtual bool DrawFrame(ThermoDoc* document, int width, int height, std::vector<uint32_t>& pixels) = 0;
};
// The width of a window's video frames: enlarged by the width modulo the step (4 for AVI frames).
int AviFrameWidth(int width, int step);
// The video of a window that follows every frame (a diagram, the 3D view) into path at size: asks
// for the frame rate (the image set's rate proposed, truncated when asked), then exports.
bool ExportDrawerVideo(ThermoDoc* document, IAviExporterDrawer* drawer, const CString& path, CSize size,
                       bool truncateRate);
} // namespace quarnet
