#pragma once
// The one thermogram document of the analysis program. It holds the open image set, shows one
// picture at a time (a frame of the set, a live frame, an outside file or the grey placeholder),
// owns what belongs to the picture on show and turns every picture change into application
// messages and view hints. The object is reused for every image set.

#include "afx/OleServerDoc.h"
#include "basalt/ImageTransform.h"
#include "basalt/RefCount.h"
#include "basalt/TickCounter.h"
#include "basalt/UserData.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/KaloAllocator.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/ReferenceTemperature.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/AnaObjectOwnerThermoDoc.h"
#include "korvalis/document/AnalysisExtrema.h"
#include "korvalis/document/DirtyArea.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDocUndo.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/document/ViewTransform.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/MainFrameDocument.h"

#include <map>
#include <memory>

namespace quarnet
{
class CLegacyNotations;
class CCollection;
class CImageStreamWriter;
class IIStream;
class IOStream;
class CCorrectParameterSet;
class KaloAutomationState;
class PalScale;
class PalScaleFrontEnd;
class SequencePalScaleFrontEnd;
class RealtimeSupply;
class ThermoDocScaleSentry;
class ThermoDocWatch;
class SubtrahendCache;
class SubtrahendLoaderDataThermoDoc;
class ThermoCommandTargetDiagrams;

// The document's parts, built in this order and destroyed in reverse.
struct ThermoDocContents
{
    explicit ThermoDocContents(ThermoDoc* document);
    ~ThermoDocContents();

    ImageSequence imageSet;
    AnaObjectOwnerThermoDoc objectOwner;
    AnaFilterList filters;
    AnalysisObjects objects;
    AnalysisExtrema extrema;
    ThermoDocUndo undoDocument;
    UndoHistory undo;
    CRefcountPtr<ImageRangeOI> rangeOI;
    std::unique_ptr<CCollection> collection;
    // The palette front end of the document, made on first request unless one was installed.
    CRefcountPtr<PalScaleFrontEnd> frontEnd;
    // Filter chains of analysis objects that had none of their own (made by corrections).
    std::map<const AnaObject*, std::unique_ptr<AnaFilterList>> objectFilters;
    std::unique_ptr<ThermoDocWatch> watch;
    std::unique_ptr<ThermoDocScaleSentry> scaleSentry;
    // The composite part chosen (-1: the thermogram's own choice) and the mask of parts in use
    // (0: all parts).
    int selectedImage = -1;
    int imageMask = 0;
    // The part of the image the last refresh recomputed.
    DirtyArea lastRefreshed;
    CReferenceTemperature referenceTemperature;
    int hasVisualLayer = 0;
    CKaloVisualLayerInfo visualLayer;
    ImageTransform ownTransform;
    ImageTransform* activeTransform;
    UINT_PTR timerId = 0;
    int timerSuspended = 0;
    CUserDataContainer userData;
    // The subtrahends of the image's subtraction filters; they reach the document through the
    // loader data, which must outlive the cache.
    std::unique_ptr<SubtrahendLoaderDataThermoDoc> subtrahendLoader;
    std::unique_ptr<SubtrahendCache> subtrahends;
    // The commands that open the diagram and trend windows, reached through the document's routing.
    std::unique_ptr<ThermoCommandTargetDiagrams> diagramCommands;
};

// A reusable allocator of pixel memory that the document lends to those who load frames.
class ThermoDocAllocator : public CKaloAllocatorHeap, public IRefCounterT<CRefCountMultiThreadModel>
{
};

// How a frame picture is loaded: flags (bit 0 set by the caller), the allocator of its buffers
// (none: the default one) and the part of the image that is needed (empty: the whole image).
struct FrameLoadContext
{
    int flags = 1;
    IKaloAllocator* allocator = nullptr;
    CRect region;
};

// The type id of the analysis object that marks the reference temperature in the image.
inline constexpr int kReferenceTemperatureObjectType = 23;

class ThermoDoc : public COleServerDoc, public AppMessageSender, public AppMessageSubscriber, public IMainFrameDocument
{
    DECLARE_DYNCREATE(ThermoDoc)

public:
    ThermoDoc();
    ~ThermoDoc() override;

    // Storage: the document record of image streams, files and OLE embedding.
    void Serialize(CArchive& ar) override;
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
    // The image workflow's save question (ThermoDocFileCommands::SaveModified).
    BOOL SaveModified() override;
    void OnCloseDocument() override;
    void OnFinalRelease() override;
    void OnClose(OLECLOSE dwCloseOption) override;
    void OnShowViews(BOOL bVisible) override;
    COleServerItem* OnGetEmbeddedItem() override;
    void OnSetHostNames(LPCTSTR lpszHost, LPCTSTR lpszHostObj) override;
    void OnNewEmbedding(LPSTORAGE lpStorage) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    // Saves the document into, or loads it from, the given storage; the document's own storage is
    // kept.
    void TransferStorage(LPSTORAGE storage, BOOL save);
    // Saves the image on show under path, keeping the document's own path: 1, else 0.
    int SaveImageAs(const CString& path, int tellWorkflow, int addToRecentFiles);
    // Writes the document record into the open record of writer's stream, the thermogram embedded
    // (a live frame too; nothing when only the placeholder is on show); throws on a failure of the
    // stream.
    void WriteRecord(CImageStreamWriter& writer);
    // Reads a document record whose content the stream stands at; throws when it holds no image
    // that opens.
    void ReadRecord(IIStream* stream);
    // The placeholder picture replaces the picture on show: 1.
    int LoadPlaceholder(int reason);
    // Makes the document what a new one is, for the next image set, while its frame, bars and view
    // stay: the set is cleared as on closing (unsaved work must have been offered for saving
    // before), and the analysis objects and their filters, undo, the collection, the palette
    // range, corrections, notations, the reference temperature, the visual alignment, the
    // composite, the view transform, the title and the modified flag start afresh. The frame
    // takes its place anew when the next set's first frame is shown.
    void ResetForNextImageSet();
    // Title of an image (the one on show when null); "Empty" without any.
    CString GetImageTitle(CPreloadImage* image = nullptr);
    void SetTitleText(const CString& imageTitle);
    void UpdateTitle(CPreloadImage* image);
    // The image file name that opens the placeholder without reading the file.
    static const char* PlaceholderFileName() { return "empty_placeholder.zvkimage"; }
    int IsReleasable() const { return m_releasable; }
    int GetPathOpen() const { return m_pathOpen; }
    void ClearPathOpen() { m_pathOpen = 0; }
    int AreViewsShown() const { return m_viewsShown; }

    static ThermoDoc* GetLastCreated();
    // The measurement-update rate in milliseconds (default 250; the setting "MeasurementUpdateRateMs"
    // of "RealtimeSupply" replaces it when a document is built).
    static int GetUpdateRate();
    // The bytes of picture memory the documents keep for their next frames (given back to the
    // system at idle time once no document is left).
    static size_t GetKeptPictureBytes();

    int SelectFrame(int n) { return DoSelectFrame(n, 0, 0, 1); }
    int SelectFrameSilently(int n) { return DoSelectFrame(n, 1, 0, 1); }
    int SelectFramePlaying(int n, int full = -1);
    // Enters the frame already on show as selecting it again would (the workflow reads the
    // analysis kept with the image), without loading it a second time.
    int EnterShownFrame();
    int DoSelectFrame(int n, int silent, int playing, int full);
    int ShowLiveImage(CPreloadImage* image, int full = -1);
    int ShowExternalImage(const CString& path);
    int OpenImage(CPreloadImage* image, int prompt, int reason);

    CRefcountPtr<ThermoPicture> CreatePicture(CPreloadImage* image);
    // The picture of an image read already (an open reads one before what is shown goes): the next frame
    // selected that is this image shows it instead of reading the image again. Null forgets it.
    void OfferFramePicture(CPreloadImage* image, CRefcountPtr<ThermoPicture> picture);
    CRefcountPtr<ThermoPicture> CreateFramePicture(int n);
    // Frame n loaded with the context; none when n is out of range or the frame cannot be read.
    CRefcountPtr<ThermoPicture> CreateFramePicture(int n, const FrameLoadContext& context);
    // The allocator lent to collectors that load frames.
    CRefcountPtr<ThermoDocAllocator> GetSharedAllocator();
    void ApplyFilters(int run);
    void RunPendingFilters();
    void OnPictureChanged(int silent, int playing, int full);
    void NotifyLeaveFrame();
    void RestartImageSet();

    void SetRealtimeSupply(RealtimeSupply* supply);
    RealtimeSupply* GetRealtimeSupply() const { return m_supply.get(); }

    ImageSequence* GetImageSequence() { return &m_contents->imageSet; }
    ImageWorkflow* GetWorkflow() { return m_contents->imageSet.GetWorkflow(); }
    AnalysisObjects* GetAnalysisObjects() { return &m_contents->objects; }
    AnaObjectOwner* GetAnaObjectOwner() { return &m_contents->objectOwner; }
    AnalysisExtrema* GetAnalysisExtrema() { return &m_contents->extrema; }
    UndoHistory* GetUndoHistory() { return &m_contents->undo; }
    ImageRangeOI* GetRangeOI() { return m_contents->rangeOI; }
    CCollection* GetCollection() { return m_contents->collection.get(); }
    CUserDataContainer* GetUserData() { return &m_contents->userData; }
    AnaFilterList* GetFilterList() { return &m_contents->filters; }
    SubtrahendCache* GetSubtrahendCache() { return m_contents->subtrahends.get(); }
    CCoordinateSystem* GetCoordinateSystem() { return m_contents->objectOwner.GetCoordinateSystem(); }
    // The palette scale of the picture on show: the front end's.
    PalScale* GetPalScale();
    // The document's palette front end; the image set's own (copied onto every picture shown) is
    // made on the first call unless one was installed.
    PalScaleFrontEnd* GetPalScaleFrontEnd();
    // The default front end of the image set; null while another one is installed.
    SequencePalScaleFrontEnd* GetSequencePalScaleFrontEnd();
    // Installs the front end (null: the default one is made again on request).
    void SetPalScaleFrontEnd(PalScaleFrontEnd* frontEnd);
    ThermoDocWatch* GetWatch() const { return m_contents->watch.get(); }
    ThermoDocScaleSentry* GetScaleSentry() const { return m_contents->scaleSentry.get(); }
    // A picture change is running (the sentries keep still meanwhile).
    int IsBusy() const { return m_busy; }
    const CReferenceTemperature& GetReferenceTemperature() const { return m_contents->referenceTemperature; }
    // Takes a copy; the reference-temperature object (type 23) is added or removed to match the
    // enabled state; message 51 is sent last.
    void SetReferenceTemperature(const CReferenceTemperature& reference);

    // Areas: the area the objects cover (a null entry means the whole image), the area of one
    // object before a change (none: the whole image), and the refresh after it.
    DirtyArea CollectDirtyArea(const std::vector<AnaObject*>& objects) const;
    DirtyArea BeginObjectChange(AnaObject* object) const;
    void EndObjectChange(const DirtyArea& area, AnaObject* object);
    // Recomputes the area and the changed objects (all of the image when the area says so or the
    // filters are not current), invalidates the view and sends 38 with the whole-image flag.
    void RefreshArea(const DirtyArea& area, const std::vector<AnaObject*>& changed);
    const DirtyArea& GetLastRefreshedArea() const { return m_contents->lastRefreshed; }
    // The filter chain of the object (made on demand for an object without one); the image's for
    // none.
    AnaFilterList* GetObjectFilterList(AnaObject* object, bool create);

    // Composite images: the part on show and the mask of parts in use; changes refresh the whole
    // image and send 52.
    int GetSelectedImageIndex() const;
    void SetSelectedImageIndex(int n);
    int GetImageMask() const;
    void SetImageMask(int mask);
    // Copies the alignment of the visual photo into info; false (info untouched) when none is known.
    bool GetVisualLayerInfo(CKaloVisualLayerInfo& info) const;
    // Stores the alignment: unchanged without markModified when equal to the one held; otherwise
    // message 46 and view hint 5 follow, and with markModified the document is modified.
    void SetVisualLayerInfo(const CKaloVisualLayerInfo& info, bool markModified);
    void ClearVisualLayerInfo();
    // The automation state of the processing frame on show, else that of the set's last frame.
    KaloAutomationState* GetAutomationState() const;
    // A filter in the image's chain or in the chain of any analysis object.
    bool HasAnyFilter();
    // The correction parameters of the correction filter that applies to the object (its own,
    // else the image's); null when no chain holds one.
    CCorrectParameterSet* GetCorrectParameterSet(AnaObject* object = nullptr);
    // The title update for frame n of the set.
    void UpdateTitleForFrame(int n);
    ImageTransform* GetTransform() { return m_contents->activeTransform; }
    ImageTransform* SetTransform(ImageTransform* transform);
    // The zoom services over the active transform.
    ThermoDocDisplay GetDisplay() { return ThermoDocDisplay(this); }
    // Image pixels to view coordinates and back through the active transform (rotation, offset and
    // scale).
    void ImageToViewPoint(CPoint& out, const POINT& in) const;
    void ViewToImagePoint(CPoint& out, const POINT& in) const;
    void ImageToViewRect(CRect& out, const RECT& in) const;
    void ViewToImageRect(CRect& out, const RECT& in) const;
    // The value, emissivity, ambient temperature and part name at an image point of the picture on
    // show; each output may be null. False (outputs untouched) without a picture or outside it.
    bool GetPixelInfoAt(const CPoint& imagePoint, double* value, double* emissivity, double* ambient,
                        CString* text) const;
    // The emissivity and ambient temperature of the image's correction filter; false (outputs
    // untouched) when the image has none.
    bool GetEmissivityValues(double* emissivity, double* ambient) const;
    // The image rectangle of the thermogram on show (0, 0, width, height); empty without one.
    CRect GetImageRect() const;

    ThermoPicture* GetPicture() const;
    CThermo* GetThermo() const;
    CPreloadImage* GetFramePreloadImage(bool evenWithoutFrame = false) const;
    int GetCurrentFrameIndex() const { return m_currentFrame; }
    bool IsUnsavedImage() const;
    CString GetImagePath() const;
    CString GetImageFileName() const;
    CString GetSoundPath() const { return m_soundPath; }
    void SetSoundPath(const CString& path) { m_soundPath = path; }
    // The alignment of the visual photo with the infrared image is known.
    bool HasVisualLayerInfo() const { return m_contents->hasVisualLayer != 0; }
    // The thermogram on show as a composite of part images, null when it is a plain one.
    const CompositeThermo* GetCompositeImage() const { return m_composite.get(); }
    void SetCompositeImage(std::unique_ptr<CompositeThermo> composite) { m_composite = std::move(composite); }
    // The part count of the composite on show (1 for a plain thermogram, 0 without one).
    int GetCompositeImageCount() const;
    // Per pixel of the thermogram: 1 where a part in use lies (every pixel without a composite).
    std::vector<BYTE> GetCompositeMask() const;
    // The image's notations over the notation set of its folder, made on first request (for a
    // single image over the set, taking the thermogram's message as their text).
    CLegacyNotations& GetLegacyNotations();
    // Stores the notations (none: dropped). Unless replaceOnly, the text and read-only state of the
    // notations held before carry over.
    void SetLegacyNotations(std::unique_ptr<CLegacyNotations> notations, bool replaceOnly);
    // The notations' free text; setting it makes the text editable.
    CString GetNotationsText() const;
    void SetNotationsText(const CString& text);
    // The view follows the composite parts in use.
    bool GetAutoScroll() const { return m_autoScroll; }
    void SetAutoScroll(bool on) { m_autoScroll = on; }
    bool IsTimeSequence() { return GetWorkflow()->IsTimeSequence(); }
    bool IsSingleImage() { return !GetImageSequence()->IsFileBased(); }
    int AreFiltersCurrent() const { return m_filtersCurrent; }
    int IsPlaying() const { return m_playing; }

    // The measurement-update timer: its period and its tick (run by the thread timer).
    UINT GetTimerPeriod() const { return m_timerPeriod; }
    UINT_PTR GetTimerId() const { return m_contents->timerId; }
    void SuspendTimer(int suspended) { m_contents->timerSuspended = suspended; }
    static void OnUpdateTimer(UINT_PTR timerId);
    // Moves the filter clock back (the time since the filters last ran grows by ms).
    void AgeFilterClock(int64_t ms) { m_filterClock.MoveStartBack(ms); }

    // Main-window queries.
    bool IsImageSetEmpty() const override;
    bool HasImagesInMemory() const override;
    CString GetWorkflowKindText() const override;
    CFrameWnd* GetFrame() const override;
    CView* GetView() const override;
    void SetSkipClose(bool skip) override { m_skipClose = skip ? 1 : 0; }
    int GetSkipClose() const { return m_skipClose; }
    // While closing, the pictures are let go: nothing is worth recomputing for them.
    bool IsClosing() const { return m_closing; }

    void OnAppMessage(const AppMessage& message) override;
    void OnAppMessageSent(const AppMessage& message) override;

protected:
    // View hints: 3 picture replaced with full refresh, 4 replaced during playback, 5 transform or
    // visual layer changed.
    virtual void UpdateViews(int hint);
    // The title follows the picture on show.
    virtual void UpdateTitle();

private:
    int ClampFrameIndex(int& n) const;
    bool LoadFramePicture(int& n, CRefcountPtr<CPreloadImage>& image, CRefcountPtr<ThermoPicture>& picture);
    void HandleFirstFrame(int silent);
    void LoadPlaceholder();
    int OpenRecordImage(CPreloadImage* image, const CString& path, const CString& fileName);
    // Starts (on) or stops hearing the coordinate system's changes, told on as message 35.
    void HearCoordinateSystem(bool on);

    int m_pathOpen = 0;
    int m_releasable = 1;
    int m_closeGuard = 0;
    int m_viewsShown = 0;
    std::unique_ptr<CLegacyNotations> m_legacyNotations;
    bool m_autoScroll = false;
    std::unique_ptr<CompositeThermo> m_composite;
    int m_currentFrame = -1;
    int m_frameAfterRemoval = -1;
    CRefcountPtr<ThermoPicture> m_placeholder;
    CRefcountPtr<CPreloadImage> m_image;
    CRefcountPtr<ThermoPicture> m_picture;
    CRefcountPtr<CPreloadImage> m_offeredImage;
    CRefcountPtr<ThermoPicture> m_offeredPicture;
    CString m_soundPath;
    int m_busy = 0;
    int m_filtersCurrent = 1;
    CTickCounter m_filterClock;
    int m_firstFrame = 1;
    int m_skipClose = 0;
    bool m_closing = false;
    int m_playing = 0;
    int m_collectionResetting = 0;
    // Analysis collections read into the document so far (a frame's own one read on entering it).
    int m_collectionsRead = 0;
    UINT m_timerPeriod = 0;
    int m_coordinateListener = 0;
    std::unique_ptr<ThermoDocContents> m_contents;
    std::unique_ptr<RealtimeSupply> m_supply;
    CRefcountPtr<ThermoDocAllocator> m_sharedAllocator;
};
} // namespace quarnet
