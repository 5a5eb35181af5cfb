#pragma once
// The ordered frames of the document's image set. The set orders and hands out frames and tells
// the program about every change through application messages; it never loads pixels itself.

#include "com/Variant.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/shell/AppMessageSender.h"
#include "win/String.h"
#include "win/Types.h"

#include <vector>

class CWnd;

namespace quarnet
{
class CPreloadImage;
class CThermo;
class CSqAggregate;
class IDestroyable;
class ThermoDoc;

// 0.04 s in days: the spacing given to frames that share one time stamp when nothing else tells.
inline constexpr double kDefaultFrameSpacingDays = 4.6296296296296297e-7;

class ImageSequence : public AppMessageSender
{
public:
    ImageSequence();
    ~ImageSequence() override;

    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    CPreloadImage* GetFrame(int n) const;
    CPreloadImage* GetLastFrame() const;
    const CThermo* GetLastFrameThermo() const;

    bool InsertFrames(int position, const PreloadImageVector& frames, int kind);
    bool InsertFrame(int position, CPreloadImage* frame);
    bool AppendFrames(const PreloadImageVector& frames, int kind);
    bool AppendFrame(CPreloadImage* frame, int kind);
    void RemoveFrames(int first, int last);
    void Clear();
    // The frame replaced, or null when nothing changed.
    CRefcountPtr<CPreloadImage> ReplaceFrame(int n, CPreloadImage* frame);
    void RemoveKnownImages(PreloadImageVector& images) const;

    CPreloadImage* FindFrameByName(const CString& name, int* index = nullptr) const;
    CPreloadImage* FindFrameByTime(DATE time, int* index = nullptr) const;
    DATE GetFrameStamp(int n) const;
    // The frame's time with runs of equal stamps spread out evenly.
    DATE GetFrameTime(int n) const;
    double EstimateFrameRate() const;

    int GetSortOrder() const { return m_sortOrder; }
    void SetSortOrder(int order);
    CString GetSourcePath() const { return m_sourcePath; }
    int IsFileBased() const { return m_fileBased; }
    const std::vector<int>& GetChangedIndices() const { return m_changed; }

    ImageWorkflow* GetWorkflow() const { return m_workflow; }
    bool AcceptFrames(const PreloadImageVector& frames, int kind);
    bool SetWorkflowKind(int kind);
    bool AcceptsImage(const CPreloadImage* frame) const;

    int NextSerial() { return ++m_serial; }
    void ClearFrameData(int kind);
    void SetFrameData(int n, int kind, IDestroyable* data);
    IDestroyable* GetFrameData(int n, int kind) const;

    // Every `factor` consecutive frames become one made by the aggregator; returns the carry.
    // A group none of whose frames could be read keeps its frames. The progress bar (a
    // CProgressCtrl) gets the whole step count as its range.
    double Aggregate(double factor, CSqAggregate* aggregator, CWnd* progress);
    // The frame count that aggregating count frames by factor leaves when every group combines.
    static int AggregatedFrameCount(int count, double factor);

private:
    double AggregatePass(double factor, double carry, CSqAggregate* aggregator, CWnd* progress);
    bool IsFrameRangeSorted(int first, int last) const;
    void SortFrames();

    CRefcountPtr<ImageWorkflow> m_workflow;
    PreloadImageVector m_frames;
    int m_fileBased = 0;
    CString m_sourcePath;
    int m_sortOrder = 0;
    std::vector<int> m_changed;
    int m_serial = 100;
    int m_aggregatePass = 0;
};

// Names of frames captured into memory: a letter and six digits ("i000001").
class FrameNamer
{
public:
    void Advance(ThermoDoc* document);
    void Rescan(ThermoDoc* document);
    CString Format() const;

private:
    char m_letter = 'i';
    int m_number = 0;
    ThermoDoc* m_document = nullptr;
};

// The message box for images that cannot be opened; returns the button pressed (IDCANCEL for an
// unknown reason).
int ShowImageOpenError(int reason);
} // namespace quarnet
