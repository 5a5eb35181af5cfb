#pragma once
// The data of one report frame (one or more consecutive images of the open image set) as the
// report logic and the word processor's add-in ask for it: a picture for each clipart, the field
// values and the notations table. CKorvalisReportFrameData computes every answer on demand;
// KorvalisReportFrameDataOptimized, used by multi-page reports, gathers what the previous frame
// was asked in one pass over its images, so that each image is selected once per frame.
//
// Both work on the program's thermogram document and move its current frame while they work.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "korvalis/reports/ReportFieldValueFill.h"
#include "skandor_logic/ReportDataProvider.h"
#include "win/String.h"

#include <memory>
#include <optional>
#include <vector>

struct IStream;

namespace quarnet
{
class CDiagramColorer;
class ThermoDoc;

// What a picture question asks. Two requests are equal when all five parts are (the id compared
// case-sensitively).
struct ReportImageRequest
{
    CString clipartId;
    int imageNumber = 0;
    int objectIndex = 0;
    int width = 0;
    int height = 0;
    // The clipart's option bits that it is allowed to have.
    DWORD options = 0;

    static ReportImageRequest FromParams(const CReportFrameDataImageParams& params);
    bool operator==(const ReportImageRequest& other) const;
};

// What the report logic asked of a frame: it forecasts what the next frame will be asked.
struct ReportFrameSnapshot
{
    std::vector<ReportImageRequest> pictures;
    std::vector<ReportImageRequest> probes;
    int valuesWanted = 0;
    int notationsWanted = 0;

    void Clear();
    bool IsEmpty() const { return pictures.empty() && probes.empty() && !valuesWanted && !notationsWanted; }
};

class CKorvalisReportFrameData : public IReportFrameData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CKorvalisReportFrameData(ThermoDoc* document, int firstImage, int imageCount);
    // A frame of these images, the first of which stood at firstImage.
    CKorvalisReportFrameData(ThermoDoc* document, int firstImage, int imageCount, ReportFrameImages images);
    ~CKorvalisReportFrameData() override;

    // A null stream asks only whether the picture can be made.
    int GetImage(const CReportFrameDataImageParams& params, ::IStream* stream) override;
    // The picture of the request into the stream, or with probe nonzero only whether it can be made;
    // probe 0 without a stream throws a COM error (E_INVALIDARG). 0 for an image outside the frame
    // or the image set.
    int GetImage(const ReportImageRequest& request, int probe, ::IStream* stream);
    void GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out) override;
    void GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out) override;

    ThermoDoc* GetDocument() const { return m_document; }
    int GetFirstImage() const { return m_first; }
    int GetImageCount() const { return m_count; }

private:
    int GetPicture(const ReportImageRequest& request, int probe, ::IStream* stream);

    ThermoDoc* m_document;
    int m_first;
    int m_count;
    // The frame's images when it was made: an image stays its own even when others leave the set.
    ReportFrameImages m_images;
    std::unique_ptr<CDiagramColorer> m_colorer;
};

// What the optimized frame data gathered in its one pass.
struct ReportFrameCache
{
    struct Picture
    {
        ReportImageRequest request;
        // None when the picture could not be made.
        CComPtr<::IStream> stream;
    };
    std::vector<Picture> pictures;
    std::vector<std::pair<ReportImageRequest, int>> probes;
    CRefcountPtr<CReportFieldValueCollection> values;
    CRefcountPtr<CNotationsTableData> notations;
};

class KorvalisReportFrameDataOptimized : public IReportFrameData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    KorvalisReportFrameDataOptimized(ThermoDoc* document, int firstImage, int imageCount,
                                     const ReportFrameSnapshot& forecast);
    ~KorvalisReportFrameDataOptimized() override;

    int GetImage(const CReportFrameDataImageParams& params, ::IStream* stream) override;
    int GetImage(const ReportImageRequest& request, int probe, ::IStream* stream);
    void GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out) override;
    void GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out) override;

    // Every question received so far, in order of arrival.
    const ReportFrameSnapshot& GetOutputSnapshot() const { return m_output; }
    // Whether the one pass over the images ran (it runs once, at the first question).
    bool HasCache() const { return m_cache != nullptr; }
    // The frame's images when it was made.
    const ReportFrameImages& GetImages() const { return m_images; }

private:
    void BuildCache();

    ThermoDoc* m_document;
    int m_first;
    int m_count;
    ReportFrameImages m_images;
    ReportFrameSnapshot m_input;
    ReportFrameSnapshot m_output;
    std::unique_ptr<ReportFrameCache> m_cache;
};

// Lets the program handle waiting messages for up to that time (a frame change repaints and
// updates its panes before anything of the frame is drawn).
void PumpReportMessages(DWORD milliseconds);
} // namespace quarnet
