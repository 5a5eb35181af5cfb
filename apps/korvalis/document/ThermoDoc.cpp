/*
 * Keeps the state of one thermogram document: its set of frames, the picture on show, and the
 * filters, objects, palette and collection around it. A frame change loads the new picture,
 * announces that the old frame is left, filters the new one, and then tells the workflow, the
 * palette, the listeners and the views, in that order. Quick playback may skip the filter pass;
 * m_filtersCurrent then stays 0 until a timer catches up. The m_busy flag keeps frame changes from
 * nesting, and messages from the image set keep the frame number right when frames come and go.
 */
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/document/FilterOutsideAccessDoc.h"
#include "korvalis/document/FilterSubtractionDialog.h"
#include "ovlogic/LegacyNotations.h"

#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/diagrams/ThermoCommandTargetDiagrams.h"

#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/AppConfig.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/KaloAllocatorReuseBuffer.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/types/Kalo.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/CorrectionTarget.h"
#include "korvalis/document/KernelPreviewDocument.h"
#include "korvalis/document/SequencePalScale.h"
#include "korvalis/document/SubtrahendCache.h"
#include "korvalis/document/ThermoDocScaleSentry.h"
#include "korvalis/document/ThermoDocWatch.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/shell/AppMessage.h"

#include <cstring>
#include <list>
#include <map>

namespace quarnet
{
namespace
{
// Points at the newest document only. When that one closes it becomes null and does not move back
// to an older document that is still open.
ThermoDoc* g_lastCreated = nullptr;
// Milliseconds between full filter passes in playback. It is shared by all documents; each new
// document reads the setting again, with the value so far as the default.
int g_updateRate = 250;

// A timer without a window hands its callback nothing but the id, so this map leads from the id to
// the document. It is never destroyed, so a document that dies late in the program's shutdown can
// still take its entry out.
std::map<UINT_PTR, ThermoDoc*>& TimerMap()
{
    static auto* timers = new std::map<UINT_PTR, ThermoDoc*>();
    return *timers;
}

void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
    ThermoDoc::OnUpdateTimer(id);
}

IMainFrameDocument* LookupDocument()
{
    return g_lastCreated;
}

// New emissivity filters made without a thermogram of their own take the latest document's.
const CThermo* LatestDocumentThermo()
{
    return g_lastCreated ? g_lastCreated->GetThermo() : nullptr;
}

// The variable exists so that its initializer runs the installation at program start. Until a
// document is made, the installed source answers null.
const bool g_latestThermoInstalled = (AnaFilterEmissivity::SetLatestThermoSource(&LatestDocumentThermo), true);

// Whether the program may ask the user (a headless run without a modal hook answers nothing).
bool IsSilentRun()
{
    return false;
}

// The pixel memory of the document's pictures, kept from one frame to the next of the same size.
// One for the process and never destroyed: thermograms of the document, and header copies of them
// (which carry their allocator), may outlive the document.
KaloAllocatorReuseBuffer& DocumentPictureAllocator()
{
    static auto* allocator = new KaloAllocatorReuseBuffer(32);
    return *allocator;
}

// The documents alive, and whether giving the kept picture memory back waits for the idle loop.
int g_liveDocuments = 0;
// True while a trim is queued, so that several documents closing in a row queue just one.
bool g_pictureTrimWaits = false;

// Gives the kept picture memory back once no document is left to take it. A file opened into a new
// window closes the shown document just before the next one is made: that one takes the closed
// document's blocks, so the trim waits for the program's idle time instead of handing the memory to
// the system only to fault it in again page by page. Without the idle loop it is given back at once.
void TrimDocumentPictureMemoryWhenUnused()
{
    if (g_pictureTrimWaits)
        return;
    g_pictureTrimWaits = CRunLaterQueue::Post(
        []
        {
            // Cleared first, so that a later close can queue again. The count is read when the job
            // runs, not when it was posted: one document closes (1 to 0), the next is made (0 to
            // 1), and the job finds 1 and keeps the memory.
            g_pictureTrimWaits = false;
            if (g_liveDocuments == 0)
                DocumentPictureAllocator().Trim();
        });
    if (!g_pictureTrimWaits)
        DocumentPictureAllocator().Trim();
}
} // namespace

// Some members are built from others: filters takes its context from objectOwner, undo points at
// undoDocument and activeTransform at ownTransform. Members are initialized in the order of their
// declaration, so moving a declaration in the class can break this.
ThermoDocContents::ThermoDocContents(ThermoDoc* document)
    : objectOwner(document, false), filters(objectOwner.GetFilterContext()), extrema(document), undoDocument(document),
      undo(&undoDocument), rangeOI(new ImageRangeOI(&objectOwner)), activeTransform(&ownTransform),
      diagramCommands(std::make_unique<ThermoCommandTargetDiagrams>(document))
{
}

// The scale sentry, the watch and the palette front end are let go here, in this order, while the
// objects, filters and extrema are all still alive. Left to the automatic member destruction,
// their turn would depend on the declaration order.
ThermoDocContents::~ThermoDocContents()
{
    scaleSentry.reset();
    watch.reset();
    frontEnd = nullptr;
}

// The document's own handlers come first and the diagram commands get what is left. The null test
// covers commands that arrive while the contents are not there, as late in the destructor.
BOOL ThermoDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (COleServerDoc::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_contents && m_contents->diagramCommands &&
           m_contents->diagramCommands->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

ThermoDoc::ThermoDoc() : AppMessageSubscriber(1)
{
    ++g_liveDocuments;
    m_contents = std::make_unique<ThermoDocContents>(this);
    // The loader keeps a pointer to the contents' filters and the cache a plain pointer to the
    // loader, so the loader has to be made before the cache.
    m_contents->subtrahendLoader = std::make_unique<SubtrahendLoaderDataThermoDoc>(this, &m_contents->filters);
    m_contents->subtrahends = std::make_unique<SubtrahendCache>(m_contents->subtrahendLoader.get());
    InstallSubtrahendCacheFinder();
    // With no object, analysis is locked while the automation mode runs.
    SetAnalysisLockQuery(&IsAutomationModeActive);
    m_contents->collection = std::make_unique<CCollection>(this);
    // The collection keeps the place of the image's window and takes it back on reading; a place
    // recorded without a window (an empty rectangle) leaves the window where it is.
    m_contents->collection->GetWindowPlaces().SetFrameAccess(
        [this](FramePlace& place)
        {
            auto* frame = dynamic_cast<ThermoFrame*>(GetFrame());
            return frame && frame->GetPlace(place);
        },
        [this](const FramePlace& place)
        {
            if (auto* frame = dynamic_cast<ThermoFrame*>(GetFrame()); frame && !place.rect.IsRectEmpty())
                frame->ApplyPlace(place);
        });
    m_contents->watch = std::make_unique<ThermoDocWatch>(this);
    m_contents->scaleSentry = std::make_unique<ThermoDocScaleSentry>(this);
    // Both callbacks capture this document, so the destructor takes them out again before it
    // releases the contents.
    m_contents->objects.SetNotifier([this](int code, int param, void* data) { SendAppMessage(code, param, data); });
    m_contents->objects.SetRedrawer(
        [this](const std::vector<AnaObject*>& objects)
        {
            // The view object can exist before or after its window does; without a window there is
            // nothing to redraw.
            if (auto* view = dynamic_cast<ThermoView*>(GetView()); view && view->m_hWnd)
                ThermoView::RedrawObjects(view, std::list<AnaObject*>(objects.begin(), objects.end()), false);
        });
    HearCoordinateSystem(true);

    // From here on GetPicture and GetThermo have the placeholder to give while no frame is on
    // show.
    LoadPlaceholder();

    int sortOrder = 0;
    if (CWinApp* app = AfxGetApp())
        sortOrder = static_cast<int>(app->GetProfileInt("CONFIG", "DefaultSequenceSortOrder", 0));
    m_contents->imageSet.SetSortOrder(sortOrder);

    // The rate is read before the timer is armed, so the timer follows the setting in force.
    g_updateRate = AppConfig::GetInt("RealtimeSupply", "MeasurementUpdateRateMs", g_updateRate);
    // Twice the update rate: a rate of 250 ms gives a tick every 500 ms.
    m_timerPeriod = static_cast<UINT>(2 * g_updateRate);
    // With no window the system chooses the timer's id. An id of 0 means the timer could not be
    // made; it is then not entered in the map, and no tick catches up on skipped filters.
    m_contents->timerId = ::SetTimer(nullptr, 0, m_timerPeriod, TimerProc);
    if (m_contents->timerId)
        TimerMap()[m_contents->timerId] = this;

    // Makes the clock look one full period old, so the first frame played is already due for a
    // full filter pass.
    m_filterClock.MoveStartBack(g_updateRate);
    g_lastCreated = this;
    SetThermoDocumentLookup(&LookupDocument);
    InstallKernelPreviewSource();
    SetSubtractionDialogRunner(&RunFilterSubtractionDialog);
}

// Takes the document apart from the outside in: whatever can still call into it (the supply, the
// timer, messages, the object callbacks) is cut off before the contents are released.
ThermoDoc::~ThermoDoc()
{
    if (g_lastCreated == this)
    {
        g_lastCreated = nullptr;
        SetThermoDocumentLookup(nullptr);
    }
    // Stops a running acquisition and announces the detaching while the contents still exist for
    // anyone who asks.
    SetRealtimeSupply(nullptr);
    if (m_contents->timerId)
    {
        ::KillTimer(nullptr, m_contents->timerId);
        // The entry leaves the map along with the timer, so a tick already on its way finds no
        // document and does nothing.
        TimerMap().erase(m_contents->timerId);
    }
    // OnAppMessage reads m_contents without a test, so messages must stop before the contents go.
    EnableReceiving(0);
    HearCoordinateSystem(false);
    m_contents->objects.SetNotifier(nullptr);
    m_contents->objects.SetRedrawer(nullptr);
    m_contents.reset();
    m_image = nullptr;
    m_picture = nullptr;
    // Counted down after the picture is released, so that its pixel memory, if nobody else holds
    // it, is back with the allocator when the trim is requested.
    --g_liveDocuments;
    TrimDocumentPictureMemoryWhenUnused();
}

PalScale* ThermoDoc::GetPalScale()
{
    return GetPalScaleFrontEnd()->GetPalScale();
}

// Makes the sequence front end on first request, so the result is not null. Use
// GetSequencePalScaleFrontEnd to look without making one.
PalScaleFrontEnd* ThermoDoc::GetPalScaleFrontEnd()
{
    ThermoDocContents& c = *m_contents;
    if (!c.frontEnd)
    {
        CRefcountPtr<SequencePalScaleFrontEnd> sequence(new SequencePalScaleFrontEnd(this));
        // Stored before AssignToPicture runs, so a request for the front end during that call
        // finds this one instead of making a second.
        c.frontEnd = static_cast<SequencePalScaleFrontEnd*>(sequence);
        sequence->AssignToPicture(m_picture, 1, 1);
    }
    return c.frontEnd;
}

// Null when no front end has been made yet, and also when SetPalScaleFrontEnd installed one of
// another kind.
SequencePalScaleFrontEnd* ThermoDoc::GetSequencePalScaleFrontEnd()
{
    return dynamic_cast<SequencePalScaleFrontEnd*>(static_cast<PalScaleFrontEnd*>(m_contents->frontEnd));
}

// Passing null drops the present front end; the next GetPalScaleFrontEnd then makes a sequence
// front end again. The thermogram handed on is that of the real picture, never the placeholder.
void ThermoDoc::SetPalScaleFrontEnd(PalScaleFrontEnd* frontEnd)
{
    m_contents->frontEnd = frontEnd;
    if (frontEnd)
        frontEnd->SetThermo(m_picture ? m_picture->GetThermo() : nullptr, nullptr);
}

// Without a visual layer info is left as it was, so callers must look at the result before using
// it.
bool ThermoDoc::GetVisualLayerInfo(CKaloVisualLayerInfo& info) const
{
    if (m_contents->hasVisualLayer)
        info = m_contents->visualLayer;
    return m_contents->hasVisualLayer != 0;
}

namespace
{
// Compares field by field and exactly. A field added to the structure has to be added here too, or
// SetVisualLayerInfo would take a change of it alone for no change.
bool SameVisualLayer(const CKaloVisualLayerInfo& a, const CKaloVisualLayerInfo& b)
{
    return a.m_sourceWidth == b.m_sourceWidth && a.m_sourceHeight == b.m_sourceHeight &&
           a.m_kaloRectLeft == b.m_kaloRectLeft && a.m_kaloRectTop == b.m_kaloRectTop &&
           a.m_kaloRectRight == b.m_kaloRectRight && a.m_kaloRectBottom == b.m_kaloRectBottom &&
           a.m_extraOffsetX == b.m_extraOffsetX && a.m_extraOffsetY == b.m_extraOffsetY &&
           a.m_extraZoom == b.m_extraZoom && a.m_alphaLevel == b.m_alphaLevel && a.m_msxAlpha == b.m_msxAlpha &&
           a.m_opaqueRangeType == b.m_opaqueRangeType && a.m_opaqueRangeMin == b.m_opaqueRangeMin &&
           a.m_opaqueRangeMax == b.m_opaqueRangeMax && a.m_oneKaloColor == b.m_oneKaloColor;
}
} // namespace

void ThermoDoc::SetVisualLayerInfo(const CKaloVisualLayerInfo& info, bool markModified)
{
    ThermoDocContents& c = *m_contents;
    // Only a call that does not mark the document may be skipped as unchanged. With markModified
    // the layer is stored and announced even when it is equal.
    if (!markModified && c.hasVisualLayer && SameVisualLayer(c.visualLayer, info))
        return;
    c.visualLayer = info;
    c.hasVisualLayer = 1;
    if (markModified)
        SetModifiedFlag(TRUE);
    SendAppMessage(AppMsg::VisualLayerChanged, 0, nullptr);
    UpdateViews(5);
}

// Tells nobody: unlike SetVisualLayerInfo it sends no message and refreshes no view, so the caller
// sees to that where it matters.
void ThermoDoc::ClearVisualLayerInfo()
{
    m_contents->hasVisualLayer = 0;
    m_contents->visualLayer = CKaloVisualLayerInfo();
}

// The shown picture's state counts only while it is processing a frame; otherwise the state comes
// from the last frame of the set. Without either the answer rests on that last lookup.
KaloAutomationState* ThermoDoc::GetAutomationState() const
{
    if (KaloAutomationState* state = GetThermoAutomationState(m_picture ? m_picture->GetThermo() : nullptr))
        if (state->IsProcessingFrame())
            return state;
    return GetThermoAutomationState(m_contents->imageSet.GetLastFrameThermo());
}

// Looks at the image-wide filters first and then at each object's own list. An object may have no
// list, and an empty list does not count as a filter.
bool ThermoDoc::HasAnyFilter()
{
    if (!m_contents->filters.IsEmpty())
        return true;
    AnalysisObjects& objects = m_contents->objects;
    for (int i = 0; i < objects.GetCount(); ++i)
        if (AnaFilterList* own = objects.GetAt(i)->GetFilterList(); own && !own->IsEmpty())
            return true;
    return false;
}

// An object's own emissivity filter wins. An object without a list, or with a list that lacks this
// filter, falls back to the image-wide correction; null means that there is none either.
CCorrectParameterSet* ThermoDoc::GetCorrectParameterSet(AnaObject* object)
{
    if (AnaFilterList* own = object ? object->GetFilterList() : nullptr)
        if (AnaFilter* filter = own->GetEmissivityFilter())
            return filter->GetCorrectParameterSet();
    AnaFilter* filter = m_contents->filters.GetEmissivityFilter();
    return filter ? filter->GetCorrectParameterSet() : nullptr;
}

// A missing frame, or one without a file name, leaves the title as it is.
void ThermoDoc::UpdateTitleForFrame(int n)
{
    CPreloadImage* frame = m_contents->imageSet.GetFrame(n);
    if (frame && !frame->GetFileName().IsEmpty())
        UpdateTitle(frame);
}

size_t ThermoDoc::GetKeptPictureBytes()
{
    return DocumentPictureAllocator().GetKeptBytes();
}

ThermoDoc* ThermoDoc::GetLastCreated()
{
    return g_lastCreated;
}

int ThermoDoc::GetUpdateRate()
{
    return g_updateRate;
}

// Brings a living document back to the state of a new one without destroying it. A member added to
// the document or its contents that belongs to one image set needs its reset here, or it leaks
// into the next set.
void ThermoDoc::ResetForNextImageSet()
{
    // What a closing document does first: every listener hears the set go and the objects leave.
    m_closing = true;
    m_contents->imageSet.Clear();
    m_closing = false;
    SetRealtimeSupply(nullptr);
    ThermoDocContents& c = *m_contents;
    m_image = nullptr;
    m_picture = nullptr;
    m_currentFrame = -1;
    m_frameAfterRemoval = -1;
    // The palette front end of the old set goes; the next one is made on first request, as in a
    // new document (the scale pane takes it when the first frame is presented).
    c.frontEnd = nullptr;
    c.collection->ResetForNewImageSet();
    c.objectFilters.clear();
    c.objects.ForgetGroupNumbers();
    c.extrema.ForgetParameters();
    *c.objectOwner.GetCoordinateSystem() = CCoordinateSystem();
    c.selectedImage = -1;
    c.imageMask = 0;
    c.lastRefreshed = DirtyArea();
    c.referenceTemperature = CReferenceTemperature();
    ClearVisualLayerInfo();
    c.ownTransform = ImageTransform();
    // A transform lent through SetTransform may still be active, so the pointer goes back to the
    // document's own, which has just been reset.
    c.activeTransform = &c.ownTransform;
    c.timerSuspended = 0;
    c.userData.ClearAllData();
    if (c.subtrahends)
        c.subtrahends->Purge();
    m_legacyNotations.reset();
    m_composite.reset();
    m_autoScroll = false;
    m_soundPath.Empty();
    m_pathOpen = 0;
    m_filtersCurrent = 1;
    // Same start as in the constructor: the clock looks one period old, so the first frame played
    // gets a full pass.
    m_filterClock.Reset();
    m_filterClock.MoveStartBack(g_updateRate);
    // Lets the workflow's first-frame step run again for the next set.
    m_firstFrame = 1;
    m_playing = 0;
    m_collectionResetting = 0;
    m_skipClose = 0;
    int sortOrder = 0;
    // The ImageSetClearing handler writes the sort order of the set being cleared to this same
    // setting, so the next set starts with the order used last.
    if (CWinApp* app = AfxGetApp())
        sortOrder = static_cast<int>(app->GetProfileInt("CONFIG", "DefaultSequenceSortOrder", 0));
    c.imageSet.SetSortOrder(sortOrder);
    m_strPathName.Empty();
    // Comes after the steps above so that none of them can leave the emptied document marked as
    // modified.
    SetModifiedFlag(FALSE);
    SetTitle("");
    if (auto* frame = dynamic_cast<ThermoFrame*>(GetFrame()))
        frame->ForgetPlace();
}

void ThermoDoc::LoadPlaceholder()
{
    // A small grey picture that stands in while no image is on show.
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = 160;
    thermo->m_height = 120;
    std::strncpy(thermo->m_fileTitle, "Placeholder", sizeof(thermo->m_fileTitle) - 1);
    thermo->m_presence |= CThermo::pfFileTitle;
    m_placeholder = ThermoPicture::CreateFromThermo(thermo);
}

// Brings n into the range 0 to count - 1 and returns 1: with 5 frames, -1 becomes 0 and 9 becomes
// 4. For an empty set it returns 0 and leaves n alone, so n must not be used then.
int ThermoDoc::ClampFrameIndex(int& n) const
{
    const int count = m_contents->imageSet.GetFrameCount();
    if (count == 0)
        return 0;
    if (n < 0)
        n = 0;
    if (n >= count)
        n = count - 1;
    return 1;
}

// Pictures made here draw on the process-wide allocator, which lets the next frame of the same
// size take over the memory of the one before. The overload with a load context uses the caller's
// allocator instead.
CRefcountPtr<ThermoPicture> ThermoDoc::CreatePicture(CPreloadImage* image)
{
    return ThermoPicture::Create(image, &DocumentPictureAllocator());
}

// Takes a picture that was already made for an image, so that LoadFramePicture need not make it
// again. If either argument is null, both members become null, so a half offer never stays behind.
void ThermoDoc::OfferFramePicture(CPreloadImage* image, CRefcountPtr<ThermoPicture> picture)
{
    m_offeredImage = picture ? image : nullptr;
    m_offeredPicture = image ? static_cast<ThermoPicture*>(picture) : nullptr;
}

CRefcountPtr<ThermoPicture> ThermoDoc::CreateFramePicture(int n)
{
    CPreloadImage* frame = m_contents->imageSet.GetFrame(n);
    return frame ? CreatePicture(frame) : nullptr;
}

CRefcountPtr<ThermoPicture> ThermoDoc::CreateFramePicture(int n, const FrameLoadContext& context)
{
    // Frames are read whole: the region only tells which part the caller needs.
    CPreloadImage* frame = m_contents->imageSet.GetFrame(n);
    return frame ? ThermoPicture::Create(frame, context.allocator) : nullptr;
}

CRefcountPtr<ThermoDocAllocator> ThermoDoc::GetSharedAllocator()
{
    if (!m_sharedAllocator)
        m_sharedAllocator = CRefcountPtr<ThermoDocAllocator>(new ThermoDocAllocator);
    return m_sharedAllocator;
}

// Finds a frame that can be shown, starting at n, and drops unreadable ones on the way. With 3
// frames and a bad frame 2, that frame is removed, n is clamped to 1 and frame 1 is tried. On
// success n, image and picture belong together; on failure image and picture are untouched, but n
// and the set may have changed.
bool ThermoDoc::LoadFramePicture(int& n, CRefcountPtr<CPreloadImage>& image, CRefcountPtr<ThermoPicture>& picture)
{
    ImageSequence& set = m_contents->imageSet;
    for (;;)
    {
        CRefcountPtr<CPreloadImage> frame = set.GetFrame(n);
        CRefcountPtr<ThermoPicture> made;
        // Matched by the image object itself, not by its name. An offer is used once and then
        // forgotten.
        if (frame && frame == m_offeredImage)
        {
            made = m_offeredPicture;
            m_offeredPicture = nullptr;
            m_offeredImage = nullptr;
        }
        else if (frame)
            made = CreatePicture(frame);
        if (made)
        {
            image = frame;
            picture = made;
            return true;
        }
        // The last remaining frame is never removed, even if it cannot be shown.
        if (set.GetFrameCount() < 2)
            return false;
        // A frame that cannot be shown is kept while the collection of the set is unsaved (a
        // sequence collection would otherwise be saved against a set that silently lost frames).
        if (set.GetWorkflow()->GetType() == 1 && IsModified())
            return false;
        // After the removal n already names the frame that followed, so it is not advanced;
        // clamping matters only when the removed frame was the last one.
        set.RemoveFrames(n, n);
        if (!ClampFrameIndex(n))
            return false;
    }
}

// A full value of -1 lets the clock decide; 0 and 1 are passed on as they are. With a rate of 250
// ms and a frame every 40 ms, the six frames up to 240 ms go without the filter pass and the
// seventh, at 280 ms, gets it.
int ThermoDoc::SelectFramePlaying(int n, int full)
{
    if (full == -1)
        full = m_filterClock.GetElapsed() >= g_updateRate ? 1 : 0;
    return DoSelectFrame(n, 0, 1, full);
}

namespace
{
// Clears the flag on every way out. It sets 0 instead of restoring an earlier value, so callers
// must test the flag first and never nest two guards.
struct BusyGuard
{
    explicit BusyGuard(int& flag) : m_flag(flag) { m_flag = 1; }
    ~BusyGuard() { m_flag = 0; }
    int& m_flag;
};
} // namespace

// Shows frame n of the set and returns 1, or returns 0 and keeps the present picture. A silent
// change skips the leaving messages and the workflow's entry steps.
int ThermoDoc::DoSelectFrame(int n, int silent, int playing, int full)
{
    // A listener that selects a frame in answer to one of the messages below ends up here and is
    // turned away, instead of replacing the picture halfway through the change.
    if (m_busy)
        return 0;
    BusyGuard busy(m_busy);
    if (!ClampFrameIndex(n) || n < 0)
        return 0;
    CRefcountPtr<CPreloadImage> image;
    CRefcountPtr<ThermoPicture> picture;
    // The new picture is loaded before the old frame is left, so a failed load leaves the old one
    // on show.
    if (!LoadFramePicture(n, image, picture))
        return 0;
    if (!silent)
        NotifyLeaveFrame();
    // Even in quick playback a picture that is not like the one before needs the full pass.
    const int refresh = (full || !PicturesAlike(m_picture, picture)) ? 1 : 0;
    m_image = image;
    m_picture = picture;
    // Must follow NotifyLeaveFrame, which ends with the frame number at -1.
    m_currentFrame = n;
    ApplyFilters(refresh);
    m_soundPath = image->GetPath();
    // OnAppMessage raises this counter for each collection read with a param of 0; comparing it
    // afterwards shows whether entering the frame read one.
    const int collectionsRead = m_collectionsRead;
    OnPictureChanged(silent, playing, refresh);
    if (refresh)
        UpdateTitle();
    // The frame brought its own analysis collection on entering: its objects and filters came
    // after the filter pass, which runs again so that they show the frame's values.
    if (m_collectionsRead != collectionsRead)
        RunPendingFilters();
    return 1;
}

// Repeats the workflow's entry step for the frame already on show, without loading it again or
// sending the leaving messages. Returns 0 when no image is shown or a change is under way.
int ThermoDoc::EnterShownFrame()
{
    if (m_busy || !m_image || !m_picture)
        return 0;
    BusyGuard busy(m_busy);
    const int collectionsRead = m_collectionsRead;
    GetWorkflow()->OnEnterFrame(this, m_image, 0);
    if (m_collectionsRead != collectionsRead)
        RunPendingFilters();
    return 1;
}

void ThermoDoc::ApplyFilters(int run)
{
    // Every picture change runs this first: the palette scale hears no range changes until the
    // new picture is on show.
    if (SequencePalScaleFrontEnd* sequence = GetSequencePalScaleFrontEnd())
        sequence->SuspendEvents();
    // Messages of the refresh are dropped: the picture change announces itself.
    BlockSending(1);
    CThermo* thermo = m_picture ? m_picture->GetThermo() : nullptr;
    AnaFilterEmissivity* correction = m_contents->filters.GetEmissivityFilterEx();
    // Existing corrections are kept for the new picture only if they suit its thermogram;
    // otherwise the other branch starts over from the image's own parameters, whatever run says.
    if (correction && correction->GetCorrectParameters().IsCompatible(thermo))
    {
        if (run)
        {
            FilterOutsideAccessDoc access(this, thermo);
            m_picture->ApplyAllFilters(m_contents->objects.GetObjects(), &m_contents->filters, &access, run, run);
            m_filtersCurrent = 1;
            m_filterClock.Reset();
        }
        else
            m_filtersCurrent = 0;
    }
    else
    {
        // The image's own parameters become the document's corrections.
        if (thermo)
        {
            CCorrectParameterSet own(thermo, CString());
            m_filtersCurrent = 1;
            CorrectionTarget(this, nullptr).SetCorrectParameters(own, 0);
        }
        m_filtersCurrent = 1;
        m_filterClock.Reset();
    }
    BlockSending(0);
}

// Makes up for a skipped or outdated filter pass on the picture already shown. It announces the
// picture silently, so the workflow does not enter the frame a second time.
void ThermoDoc::RunPendingFilters()
{
    ApplyFilters(1);
    OnPictureChanged(1, 0, 1);
    UpdateTitle();
}

// Passes a new picture on. The transform gets its size first because the views map their points
// through it, and the views are refreshed last, when palette and listeners have caught up.
void ThermoDoc::OnPictureChanged(int silent, int playing, int full)
{
    m_playing = playing;
    if (const CThermo* thermo = GetThermo())
        m_contents->activeTransform->SetImageSize(thermo->m_width, thermo->m_height);
    if (m_picture)
        m_picture->SetPlaying(playing != 0);
    HandleFirstFrame(silent);
    if (!silent)
        GetWorkflow()->OnEnterFrame(this, m_image, full ? 0 : 1);
    if (m_contents->frontEnd)
        m_contents->frontEnd->SetThermo(m_picture ? m_picture->GetThermo() : nullptr, this);
    if (SequencePalScaleFrontEnd* sequence = GetSequencePalScaleFrontEnd())
        sequence->OnNewPicture(m_picture, playing, full);
    SendAppMessage(AppMsg::PictureReplaced, 0, nullptr);
    // Sent only after a full pass, so listeners of this message are spared the quick frames, whose
    // filters have not run.
    if (full)
        SendAppMessage(AppMsg::FramePresented, playing, nullptr);
    SendAppMessage(AppMsg::FrameIndexChanged, m_currentFrame, nullptr);
    UpdateViews(full ? 3 : 4);
}

void ThermoDoc::HandleFirstFrame(int silent)
{
    // A silent first frame sends both messages but keeps the flag, so the workflow step still runs
    // with the first frame that is not silent.
    if (!m_firstFrame)
        return;
    SendAppMessage(AppMsg::FirstFramePresenting, 0, nullptr);
    if (!silent)
    {
        // Cleared before the workflow is called, so a picture change during that call does not
        // start the step again.
        m_firstFrame = 0;
        GetWorkflow()->OnFirstFrame(this);
    }
    SendAppMessage(AppMsg::FirstFramePresented, 0, nullptr);
}

void ThermoDoc::NotifyLeaveFrame()
{
    if (!m_image)
        return;
    // OnAppMessageSent sets m_currentFrame to -1 on FrameLeft, so the number has to be read
    // before. An image shown from outside the set has -1 already, and its leaving is not passed to
    // the workflow.
    const int remembered = m_currentFrame;
    SendAppMessage(AppMsg::FrameLeaving, 0, nullptr);
    SendAppMessage(AppMsg::FrameLeft, 0, nullptr);
    if (remembered != -1)
        GetWorkflow()->OnLeaveFrame(this, m_image);
}

void ThermoDoc::RestartImageSet()
{
    // Set even for an empty set, so that the first image put into it later counts as a first
    // frame.
    m_firstFrame = 1;
    if (m_contents->imageSet.GetFrameCount() > 0)
    {
        GetWorkflow()->OnRestart(this);
        SendAppMessage(AppMsg::ImageSetRestarted, 0, nullptr);
        m_currentFrame = -1;
    }
}

// Shows an image from the running supply, which need not belong to the set; hence the frame number
// of -1. With full at -1 the clock thins out the filter passes as in playback.
int ThermoDoc::ShowLiveImage(CPreloadImage* image, int full)
{
    if (m_busy)
        return 0;
    BusyGuard busy(m_busy);
    CRefcountPtr<ThermoPicture> picture = CreatePicture(image);
    if (!picture)
        return 0;
    NotifyLeaveFrame();
    m_image = image;
    m_picture = picture;
    m_currentFrame = -1;
    if (full == -1)
        full = m_filterClock.GetElapsed() >= g_updateRate ? 1 : 0;
    ApplyFilters(full);
    OnPictureChanged(0, 1, full);
    if (full)
        UpdateTitle();
    return 1;
}

// Shows a file without adding it to the set. The picture change is silent, so the workflow neither
// enters this image nor takes it for the first frame.
int ThermoDoc::ShowExternalImage(const CString& path)
{
    if (m_busy || !CKalo::IsThermoPicture(path, 1))
        return 0;
    BusyGuard busy(m_busy);
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    CRefcountPtr<ThermoPicture> picture = image ? CreatePicture(image) : nullptr;
    if (!picture)
        return 0;
    NotifyLeaveFrame();
    m_image = image;
    m_picture = picture;
    m_currentFrame = -1;
    ApplyFilters(1);
    m_soundPath = path;
    OnPictureChanged(1, 0, 1);
    UpdateTitle();
    return 1;
}

// Adds the image to the set and shows it. If the set refuses it, the set may be replaced after a
// question and after saving; a prompt of 0 skips the question. Returns 1 also when the image is
// already on show.
int ThermoDoc::OpenImage(CPreloadImage* image, int prompt, int reason)
{
    if (!image)
        return 0;
    ImageSequence& set = m_contents->imageSet;
    PreloadImageVector list{CRefcountPtr<CPreloadImage>(image)};
    // An image the set already has is taken out of the list; an empty list then means that it only
    // needs selecting.
    set.RemoveKnownImages(list);
    const CString name = image->GetFileName();
    bool replaced = false;
    if (!list.empty() && !set.InsertFrames(set.GetFrameCount(), list, reason))
    {
        if (!(prompt == 0 || IsSilentRun() || ShowImageOpenError(3) == IDYES))
            return 0;
        // The set is cleared only after its unsaved work was saved.
        if (!GetWorkflow()->SaveChanges(this, nullptr, prompt))
            return 0;
        SetModifiedFlag(FALSE);
        set.Clear();
        if (!set.InsertFrames(set.GetFrameCount(), list, reason))
            return 0;
        replaced = true;
    }
    int index = -1;
    // After a replacement the same number stands for another image, so the frame is selected even
    // if the index has not changed.
    if (set.FindFrameByName(name, &index) && (replaced || index != m_currentFrame))
        return SelectFrame(index);
    return 1;
}

// Takes ownership of supply; null just detaches the present one. The same pointer again must do
// nothing, because the code below would stop and delete the supply it is meant to keep.
void ThermoDoc::SetRealtimeSupply(RealtimeSupply* supply)
{
    if (supply == m_supply.get())
        return;
    if (m_supply)
    {
        m_supply->StopAcquisition();
        // Sent while m_supply still points at the old supply, so listeners can take their leave of
        // it.
        SendAppMessage(AppMsg::LiveSupplyDetaching, 0, nullptr);
    }
    // The old supply is destroyed only after the new one is in place, so code that runs during its
    // destruction does not meet a dying supply in m_supply.
    std::unique_ptr<RealtimeSupply> old = std::move(m_supply);
    m_supply.reset(supply);
    old.reset();
    if (m_supply)
        SendAppMessage(AppMsg::LiveSupplyAttached, 0, nullptr);
}

// The transform is borrowed, not owned: the caller keeps it alive while it is active and can hand
// the returned one back to restore the state before. Null returns to the document's own.
ImageTransform* ThermoDoc::SetTransform(ImageTransform* transform)
{
    ImageTransform* previous = m_contents->activeTransform;
    m_contents->activeTransform = transform ? transform : &m_contents->ownTransform;
    return previous;
}

// The four mappings go through the active transform, so they follow a transform lent by
// SetTransform and not just the document's own.
void ThermoDoc::ImageToViewPoint(CPoint& out, const POINT& in) const
{
    out = m_contents->activeTransform->ImageToView(in, ImageTransform::kMapAll);
}

void ThermoDoc::ViewToImagePoint(CPoint& out, const POINT& in) const
{
    out = m_contents->activeTransform->ViewToImage(in, ImageTransform::kMapAll);
}

void ThermoDoc::ImageToViewRect(CRect& out, const RECT& in) const
{
    out = m_contents->activeTransform->ImageToView(in, ImageTransform::kMapAll);
}

void ThermoDoc::ViewToImageRect(CRect& out, const RECT& in) const
{
    out = m_contents->activeTransform->ViewToImage(in, ImageTransform::kMapAll);
}

CRect ThermoDoc::GetImageRect() const
{
    const CThermo* thermo = GetThermo();
    return thermo ? CRect(0, 0, thermo->m_width, thermo->m_height) : CRect();
}

// Falls back to the placeholder, so a result does not mean that an image is on show; code that
// needs to know must test m_picture.
ThermoPicture* ThermoDoc::GetPicture() const
{
    return m_picture ? static_cast<ThermoPicture*>(m_picture) : static_cast<ThermoPicture*>(m_placeholder);
}

CThermo* ThermoDoc::GetThermo() const
{
    ThermoPicture* picture = GetPicture();
    return picture ? picture->GetThermo() : nullptr;
}

// Live and external images have no frame number and are held back unless evenWithoutFrame is set.
CPreloadImage* ThermoDoc::GetFramePreloadImage(bool evenWithoutFrame) const
{
    return (m_currentFrame != -1 || evenWithoutFrame) ? static_cast<CPreloadImage*>(m_image) : nullptr;
}

bool ThermoDoc::IsUnsavedImage() const
{
    if (m_currentFrame == -1 || !m_picture || !m_image)
        return true;
    // A frame held only in memory (a live frame, a frame made by aggregation) has no path at all:
    // it is as unsaved as one whose path is marked with '*'.
    const CString path = m_image->GetPath();
    return path.IsEmpty() || path.GetString()[0] == '*';
}

CString ThermoDoc::GetImagePath() const
{
    if (m_image)
        return m_image->GetPath();
    ThermoPicture* picture = GetPicture();
    return picture ? picture->GetPath() : CString();
}

CString ThermoDoc::GetImageFileName() const
{
    if (m_image)
        return m_image->GetFileName();
    const CString path = GetImagePath();
    // ReverseFind gives -1 for a missing separator, so the larger value is the last separator of
    // either kind. For "a/b\c.x" that is 3, which leaves "c.x"; with -1 the whole path is the
    // name.
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return slash < 0 ? path : path.Mid(slash + 1);
}

void ThermoDoc::OnUpdateTimer(UINT_PTR timerId)
{
    auto it = TimerMap().find(timerId);
    if (it == TimerMap().end())
        return;
    ThermoDoc* document = it->second;
    // Nothing to do while the timer is suspended or the values on show are up to date.
    if (document->m_contents->timerSuspended || document->m_filtersCurrent)
        return;
    // Waits for two periods, 500 ms at a rate of 250. Running playback makes a full pass more
    // often than that, so this takes effect once frames stop coming.
    if (document->m_filterClock.GetElapsed() >= 2 * static_cast<int64_t>(g_updateRate))
        document->RunPendingFilters();
}

bool ThermoDoc::IsImageSetEmpty() const
{
    return m_contents->imageSet.GetFrameCount() == 0;
}

bool ThermoDoc::HasImagesInMemory() const
{
    const ImageSequence& set = m_contents->imageSet;
    for (int i = 0; i < set.GetFrameCount(); ++i)
        if (set.GetFrame(i)->GetPreImageClassId() == "memory")
            return true;
    return false;
}

CString ThermoDoc::GetWorkflowKindText() const
{
    return WorkflowKindText(m_contents->imageSet.GetWorkflow()->GetType());
}

CView* ThermoDoc::GetView() const
{
    POSITION pos = GetFirstViewPosition();
    return pos ? GetNextView(pos) : nullptr;
}

CFrameWnd* ThermoDoc::GetFrame() const
{
    CView* view = GetView();
    return view ? view->GetParentFrame() : nullptr;
}

void ThermoDoc::UpdateViews(int hint)
{
    UpdateAllViews(nullptr, hint);
}

void ThermoDoc::UpdateTitle()
{
    UpdateTitle(nullptr);
}

// Null stands for the image on show. If there is none either, the name of the current picture is
// used, or "Empty" when that has no name.
CString ThermoDoc::GetImageTitle(CPreloadImage* image)
{
    if (!image)
        image = m_image;
    if (!image)
    {
        const CString name = GetImageFileName();
        return name.IsEmpty() ? CString("Empty") : name;
    }
    if (m_contents->imageSet.IsFileBased())
        return image->GetFileName();
    // Frames of the acquisition project carry the project's name.
    return ProjectManager::Instance().AppendProjectToTitle(CString(), false) + image->GetFileName();
}

// Builds the window title in one of three forms: embedded in another document, with the state of a
// running acquisition, or plain, as in "name - [Image]". The embedded form goes first, so it hides
// the acquisition state.
void ThermoDoc::SetTitleText(const CString& imageTitle)
{
    CString caption = "Image";
    if (AnaObject* active = m_contents->objects.GetActiveObject())
        caption = GetObjectTypeCaption(active->GetType());
    CString title;
    RealtimeSupply* supply = m_supply.get();
    if (IsEmbedded() && !m_strHostObj.IsEmpty())
        title.Format("%s in %s - [%s]", imageTitle.GetString(), m_strHostObj.GetString(), caption.GetString());
    else if (supply && supply->IsAcquiring())
    {
        // A lost connection outranks the live and hold states, since the supply may still call
        // itself live then.
        const CString state = !supply->IsHealthy() ? TranslateText("QV002056A", "CONNECTION LOST")
                              : supply->IsLive()   ? TranslateText("QV002056", "LIVE")
                                                   : TranslateText("QV002057", "HOLD");
        title.Format("<%s> - %s - [%s]", state.GetString(), imageTitle.GetString(), caption.GetString());
    }
    else
        title.Format("%s - [%s]", imageTitle.GetString(), caption.GetString());
    SetTitle(title);
}

void ThermoDoc::UpdateTitle(CPreloadImage* image)
{
    if (!image)
        image = m_image;
    SetTitleText(GetImageTitle(image));
}

// Keeps the document in step with its image set, collection and objects. Messages of other senders
// can arrive too, so the cases that change the frame number first check that the source is this
// document's own set.
void ThermoDoc::OnAppMessage(const AppMessage& message)
{
    ImageSequence& set = m_contents->imageSet;
    switch (message.code)
    {
    case AppMsg::ImagesInserted:
        if (message.source == &set)
        {
            const int before = m_currentFrame;
            // Works if the changed indices are the final positions in rising order. With frame 3
            // on show and insertions at 1 and 3, the number goes to 4 and then to 5, where the old
            // frame now stands.
            if (m_currentFrame >= 0)
                for (int index : set.GetChangedIndices())
                    if (m_currentFrame >= index)
                        ++m_currentFrame;
            if (m_currentFrame != before)
                SendAppMessage(AppMsg::FrameIndexChanged, m_currentFrame, nullptr);
        }
        break;
    case AppMsg::ImagesRemoving:
        if (message.source == &set)
        {
            // Worked out before the frames go and applied on ImagesRemoved. With frame 5 on show
            // and 1 and 3 removed, the result is 3; if the shown frame itself goes, this is the
            // place of its successor.
            int smaller = 0;
            for (int index : set.GetChangedIndices())
                if (index < m_currentFrame)
                    ++smaller;
            m_frameAfterRemoval = m_currentFrame - smaller;
        }
        break;
    case AppMsg::ImagesRemoved:
        if (message.source == &set && m_currentFrame >= 0 && m_currentFrame != m_frameAfterRemoval)
        {
            m_currentFrame = m_frameAfterRemoval;
            SendAppMessage(AppMsg::FrameIndexChanged, m_currentFrame, nullptr);
        }
        break;
    // The same number may stand for another image after sorting, so the frame at that place is
    // loaded anew.
    case AppMsg::SortOrderChanged:
        if (message.source == &set)
            SelectFrame(m_currentFrame);
        break;
    case AppMsg::TrendCursorPlaced:
        // While a live supply runs the trend cursor must not pull the display away from it.
        if (!(m_supply && m_supply->IsAcquiring() && m_supply->IsLive()) && message.data)
        {
            int index = -1;
            if (set.FindFrameByTime(*static_cast<const DATE*>(message.data), &index))
                SelectFrame(index);
        }
        break;
    case AppMsg::ImageSetClearing:
        if (message.source == &set)
        {
            if (CWinApp* app = AfxGetApp())
                app->WriteProfileInt("CONFIG", "DefaultSequenceSortOrder", set.GetSortOrder());
            NotifyLeaveFrame();
            RestartImageSet();
            AnalysisObjects& all = m_contents->objects;
            // A copy of the list is handed over, because removing objects changes the original;
            // the copy runs from the last object to the first.
            all.RemoveObjects(std::vector<AnaObject*>(all.GetObjects().rbegin(), all.GetObjects().rend()), true);
        }
        break;
    case AppMsg::CollectionReadBegin:
    case AppMsg::CollectionRead:
    case AppMsg::CollectionResetting:
    case AppMsg::CollectionReset:
        if (message.source == static_cast<AppMessageSender*>(m_contents->collection.get()))
        {
            // Set from the start of a read or reset until its end, so that the object cases below
            // leave the reference temperature alone meanwhile.
            m_collectionResetting =
                (message.code == AppMsg::CollectionReadBegin || message.code == AppMsg::CollectionResetting) ? 1 : 0;
            if (message.code == AppMsg::CollectionRead && message.param == 0)
                ++m_collectionsRead;
        }
        break;
    case AppMsg::ModeChanged:
    case AppMsg::CurrentObjectChanged:
        UpdateTitle();
        break;
    case AppMsg::ObjectAdded:
    case AppMsg::ObjectRemoved:
        if (message.code == AppMsg::ObjectRemoved && message.source == static_cast<AppMessageSender*>(this) &&
            message.data)
        {
            const auto* removed = static_cast<const AnaObject*>(message.data);
            // The address is used as a key only. Dropping the entry keeps a later object at the
            // same address from inheriting these filters.
            m_contents->objectFilters.erase(removed);
        }
        // The reference-temperature object and the reference temperature stay in step (reading or
        // resetting the analysis sets the reference temperature itself).
        if (!m_collectionResetting && message.data &&
            static_cast<const AnaObject*>(message.data)->GetType() == kReferenceTemperatureObjectType)
        {
            CReferenceTemperature copy = m_contents->referenceTemperature;
            copy.SetEnabled(message.code == AppMsg::ObjectAdded ? 1 : 0);
            SetReferenceTemperature(copy);
        }
        break;
    case AppMsg::PreviewPictureShown:
        SendAppMessage(AppMsg::VisualLayerChanged, 0, nullptr);
        UpdateViews(5);
        break;
    default:
        break;
    }
}

// The number is dropped here and not in NotifyLeaveFrame itself, which therefore saves it before
// sending.
void ThermoDoc::OnAppMessageSent(const AppMessage& message)
{
    if (message.code == AppMsg::FrameLeft)
        m_currentFrame = -1;
}

// Returns one byte per pixel, row by row, with 1 where the image has valid data; it is empty when
// there is no thermogram with a size. At a width of 160, pixel (3, 2) is byte 2 * 160 + 3 = 323.
std::vector<BYTE> ThermoDoc::GetCompositeMask() const
{
    const CThermo* thermo = GetThermo();
    if (!thermo || thermo->m_width <= 0 || thermo->m_height <= 0)
        return {};
    const int w = thermo->m_width;
    const int h = thermo->m_height;
    // Without a composite every pixel counts. With one the mask starts at 0, and only pixels that
    // come from a part in use are set.
    std::vector<BYTE> mask(size_t(w) * size_t(h), m_composite ? 0 : 1);
    if (!m_composite)
        return mask;
    const auto& parts = m_composite->Images();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int part = m_composite->GetImageSource(x, y);
            // The source index is checked at both ends, so a pixel that no part covers stays 0.
            if (part >= 0 && size_t(part) < parts.size() && parts[size_t(part)].inUse)
                mask[size_t(y) * size_t(w) + size_t(x)] = 1;
        }
    return mask;
}
} // namespace quarnet
