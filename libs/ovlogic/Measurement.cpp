#include "ovlogic/Measurement.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/FileIdentity.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/VisualImage.h"
#include "ovlogic/CarriedPhotoCache.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/MeasurementFiles.h"
#include "ovlogic/MeasurementPalScaleFrontEnd.h"
#include "ovlogic/OvKaloImageInfo.h"
#include "ovlogic/OvShape.h"
#include "ovlogic/OvShapeFile.h"
#include "win/Exception.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <malloc.h>
#include <string>
#include <sys/stat.h>

namespace quarnet
{
namespace
{
// What an organiser file beside the image was when the measurement read it (or found it missing):
// a save that finds another file there keeps that one aside before it writes, and a measurement
// without changes reads it again.
struct CompanionState
{
    explicit CompanionState(const char* suffix) : suffix(suffix) {}
    const char* suffix;
    bool read = false; // looked at: read, or found missing, damaged or unreadable
    bool present = false;
    FileIdentity identity;
    bool unreadable = false;
    // What was said of it (damaged, cannot be read) until it is written whole.
    CString warning;
};
} // namespace

struct CMeasurement::Data
{
    CRefcountPtr<CThermo> thermo;
    // Whether loading was tried since the last Reload (a damaged file is not read on every paint).
    bool tried = false;
    // Whether the thermogram is the file's (not one put in place of it), so it can be read again.
    bool fromFile = false;
    // The image's size as it lies, once known (from the thermogram or the file's header): it stays
    // known while the pixels are let go.
    CSize size{0, 0};
    bool sizeKnown = false;
    // The thermogram itself was changed (its parameters edited): it is not let go, as nothing else
    // keeps that change (and the undo history points into what was made of it).
    bool thermoEdited = false;
    std::unique_ptr<COvKaloImageInfo> info;
    CLegacyNotations notations;
    // The shapes as last saved or loaded (CancelChanges goes back to them).
    std::vector<COvShapePtr> saved;
    bool shapesLoaded = false;
    // How the photo lies over the infrared image, for images that bring one.
    CKaloVisualLayerInfo visual;
    // Quarter turns clockwise: as shown, and as last saved (-1: not read yet).
    int rotation = 0;
    int savedRotation = -1;
    // Whether the shape file had lines that could not be read: its old text is kept aside before
    // the next save writes over it, so what could not be read is not lost (once: a save that
    // failed after keeping it does not keep it twice).
    bool shapesDamaged = false;
    bool damagedKept = false;
    // Whether the shapes were changed here (added, deleted, edited), loaded or not.
    bool shapesTouched = false;

    // The palette: a host over the thermogram and its scale (made on first use); whether the
    // adjustment file was read, whether the palette is adjusted (now and as saved), the record as
    // saved, the record no live scale holds yet (read from the file, or set while the image was
    // not loaded), and which default palette an unadjusted scale took.
    CRefcountPtr<PalScaleHostSingleThermo> host;
    std::unique_ptr<PalScale> scale;
    bool paletteRead = false;
    bool adjusted = false;
    bool savedAdjusted = false;
    std::string savedPalette;
    std::string pendingPalette;
    int defaults = -1;

    // The connected photo, once looked up.
    bool photoLooked = false;
    std::unique_ptr<CVisualImage> photo;

    // The image's own notations as last saved or read (the record's text), once read.
    bool notesRead = false;
    std::string savedNotes;

    // A change marked from outside (SetModified), which no saved state tells apart.
    bool otherChange = false;

    // The organiser's files beside the image, as read.
    CompanionState shapesFile{kShapeFileSuffix};
    CompanionState rotationFile{kRotationFileSuffix};
    CompanionState settingsFile{kSettingsFileSuffix};
    CompanionState notesFile{kImageNotesFileSuffix};
    // Whole lines of the shape file for a larger image that stood under the name: kept in the file.
    std::vector<OutsideShapeLine> outside;

    // The image file the measurement stands for: its identity when first read, and the hash of its
    // bytes taken at the first change (a copy of the same bytes put back is still the image).
    bool imageKnown = false;
    FileIdentity image;
    bool hashKnown = false;
    uint64_t hash = 0;
    // The file under the path is another image now: nothing of this measurement is written there.
    bool replaced = false;
    // The file as it was when loading failed: it is tried again once it is another.
    bool failedPresent = false;
    FileIdentity failed;
    // Whether the user was told that the image's name is too long for its analysis files.
    bool nameTold = false;
    // What the measurement has to tell the user (eventNotice).
    CString notice;
};

namespace
{
// Files beside an image larger than these are not the organiser's.
constexpr size_t kMaxMeasurementRotationFileSize = 64;
constexpr size_t kMaxMeasurementSettingsFileSize = 64u << 10;
constexpr size_t kMaxMeasurementNotesFileSize = 4u << 20;

CMeasurement::PaletteDefaults& MeasurementPaletteDefaults()
{
    static CMeasurement::PaletteDefaults defaults = nullptr;
    return defaults;
}

CMeasurement::VisualPhotoFinder& MeasurementVisualPhotoFinder()
{
    static CMeasurement::VisualPhotoFinder finder = nullptr;
    return finder;
}

std::atomic<int>& MeasurementDefaultsGeneration()
{
    static std::atomic<int> generation{0};
    return generation;
}

CString MeasurementFileName(const CString& path)
{
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return slash < 0 ? path : path.Mid(slash + 1);
}

// A damaged file beside the image, in the user's words.
CString MeasurementDamagedText(const CString& file)
{
    return FillTextPlaces(TranslateText("OVL0301", "\"%s\" is damaged: what could not be read was left out."),
                          {MeasurementFileName(file)});
}

// Whether two identities name the same image file: a rename (away and back) changes only the
// time of the last status change.
bool SameImageFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs;
}

// Whether the file at the path is still the one the state noted.
bool CompanionUnchanged(const CompanionState& state, const CString& file)
{
    FileIdentity now;
    const bool present = StatFileIdentity(file, now);
    return present == state.present && (!present || now == state.identity);
}

// Reads an organiser file of the image, noting what it was; warning receives what to tell of a file
// that is there but cannot be read, or is too large to be one of ours.
CompanionRead ReadMeasurementCompanion(const CString& file, size_t limit, std::string& text, CompanionState& state,
                                       CString& warning)
{
    FileIdentity identity;
    CString reason;
    const CompanionRead result = ReadCompanionFile(file, limit, text, identity, reason);
    state.read = true;
    state.unreadable = result == CompanionRead::unreadable;
    if (result == CompanionRead::unreadable)
        state.present = StatFileIdentity(file, identity);
    else
        state.present = result != CompanionRead::missing;
    state.identity = state.present ? identity : FileIdentity();
    if (result == CompanionRead::unreadable)
        warning = FormatFileReadError(MeasurementFileName(file), reason);
    else if (result == CompanionRead::tooLarge)
        warning = MeasurementDamagedText(file);
    return result;
}

// The quarter turns stored beside an image: 0 when there is no such file or it holds no turn
// (warning then says why).
int ReadMeasurementRotation(const CString& imagePath, CompanionState& state, CString& warning)
{
    std::string text;
    const CString file = imagePath + kRotationFileSuffix;
    if (ReadMeasurementCompanion(file, kMaxMeasurementRotationFileSize, text, state, warning) != CompanionRead::read)
        return 0;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.size() != 1 || text[0] < '0' || text[0] > '3')
    {
        warning = MeasurementDamagedText(file);
        return 0;
    }
    return text[0] - '0';
}

// The notations' record as the image's notations file holds it (empty notations: none).
std::string FormatMeasurementNotesRecord(const CLegacyNotations& notes)
{
    if (notes.IsEmpty())
        return std::string();
    COStreamText stream;
    stream.BeginRecordOut("ovnotations");
    notes.Save(&stream);
    return stream.GetString().GetString();
}

// Reads a record of the text into the reader; false when the text holds no such record, it is
// malformed or something follows it.
template <class Reader>
bool ParseMeasurementRecord(const std::string& text, const char* record, const CString& source, Reader&& read)
{
    // The reader takes a cut-off text as if it ended there: a file is whole only when every brace
    // it opens is closed (values carry theirs escaped).
    int depth = 0;
    for (const char c : text)
        if ((c == '{' && ++depth > 64) || (c == '}' && --depth < 0))
            return false;
    if (depth != 0)
        return false;
    try
    {
        CIStreamText stream;
        stream.OpenFromString(CString(text.c_str()), source);
        CString name;
        while (stream.BeginRecordIn(name))
        {
            if (name == record)
            {
                read(stream);
                // A file of ours holds the one record and nothing after it.
                CString after;
                return !stream.BeginRecordIn(after);
            }
            stream.SkipRecord();
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::exception&)
    {
    }
    return false;
}
} // namespace

CMeasurement::CMeasurement(const CString& path)
    : m_path(path), m_data(std::make_unique<Data>()), m_shapes(std::make_unique<COvShapeCollection>())
{
}

CMeasurement::~CMeasurement()
{
    CCarriedPhotoCache::Instance().Forget(this);
}

CString CMeasurement::GetDisplayName() const
{
    const int slash = std::max(m_path.ReverseFind('/'), m_path.ReverseFind('\\'));
    return slash < 0 ? m_path : m_path.Mid(slash + 1);
}

BOOL CMeasurement::LoadImage()
{
    Data& d = *m_data;
    if (d.thermo)
        return TRUE;
    if (d.tried)
    {
        // A file that failed is not read on every paint, but again once it is another (copied in
        // whole at last, given back its permissions).
        FileIdentity now;
        const bool present = StatFileIdentity(m_path, now);
        if (present == d.failedPresent && (!present || now == d.failed))
            return FALSE;
    }
    // Changes made on the image, whose pixels were let go, belong to the file they were made on:
    // another file under the name is not read for them.
    if (m_modified && d.imageKnown && !IsImageStillThere())
    {
        m_loadError = FormatImageGoneError(m_path);
        return FALSE;
    }
    d.tried = true;
    d.failedPresent = StatFileIdentity(m_path, d.failed);
    if (d.failedPresent && !d.imageKnown)
    {
        d.image = d.failed;
        d.imageKnown = true;
    }
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    CString error;
    if (m_path.IsEmpty() || !CKalo::Load(thermo, m_path, CKalo::lfPixels, &error, nullptr) || !thermo->IsValidImage())
    {
        m_loadError = error.IsEmpty() ? CString("The image cannot be read.") : error;
        return FALSE;
    }
    m_loadError.Empty();
    m_data->thermo = thermo;
    m_data->fromFile = true;
    m_data->size = CSize(thermo->m_width, thermo->m_height);
    m_data->sizeKnown = true;
    if (m_data->host)
        m_data->host->SetThermo(thermo, this);
    LoadShapes();
    SignalMeasurement(PersistMeasurementEventSink::eventLoaded);
    return TRUE;
}

BOOL CMeasurement::Reload()
{
    ++m_valuesVersion;
    m_data->thermo = nullptr;
    m_data->tried = false;
    m_data->info.reset();
    CCarriedPhotoCache::Instance().Forget(this);
    if (m_data->host)
        m_data->host->SetThermo(nullptr, this);
    return LoadImage();
}

void CMeasurement::NoteImage() const
{
    Data& d = *m_data;
    if (!d.imageKnown && !m_path.IsEmpty())
        d.imageKnown = StatFileIdentity(m_path, d.image);
}

void CMeasurement::Changing(const char* suffix)
{
    Data& d = *m_data;
    if (m_path.IsEmpty())
        return;
    // The image the change is made on, by its bytes: a copy of the same bytes put back later is
    // still this image; another file under the name is not. Another file may have come under the
    // name since the image was read, before the folder's next look at the disk: the change then
    // belongs to the image read, which is no longer there to keep it.
    if (!d.hashKnown && !d.replaced)
    {
        FileIdentity now;
        uint64_t hash = 0;
        const bool present = StatFileIdentity(m_path, now);
        if (present && d.imageKnown && !SameImageFile(now, d.image))
        {
            d.replaced = true;
            d.notice = FormatImageReplacedError(m_path);
            SignalMeasurement(PersistMeasurementEventSink::eventNotice);
        }
        else if (present && HashFileContent(m_path, hash))
        {
            d.image = now;
            d.imageKnown = true;
            d.hash = hash;
            d.hashKnown = true;
        }
    }
    // Told at once, not first when a save fails: nothing of it can be kept under this name.
    if (!d.nameTold && IsCompanionNameTooLong(m_path, suffix))
    {
        d.nameTold = true;
        d.notice = FormatNameTooLongNotice(m_path);
        SignalMeasurement(PersistMeasurementEventSink::eventNotice);
    }
}

bool CMeasurement::IsImageStillThere()
{
    Data& d = *m_data;
    FileIdentity now;
    if (d.replaced || m_path.IsEmpty() || !StatFileIdentity(m_path, now))
        return false;
    if (!d.imageKnown || SameImageFile(now, d.image))
        return true;
    // Written anew: still the image only when its bytes are the ones changes were made on.
    uint64_t hash = 0;
    if (d.hashKnown && HashFileContent(m_path, hash) && hash == d.hash)
    {
        d.image = now;
        return true;
    }
    d.replaced = true;
    return false;
}

CMeasurement::EDiskChange CMeasurement::CheckDisk()
{
    Data& d = *m_data;
    if (d.replaced)
        return diskReplaced;
    if (!d.imageKnown || m_path.IsEmpty())
        return diskSame;
    FileIdentity now;
    // Gone: whoever lists the folder tells.
    if (!StatFileIdentity(m_path, now))
        return diskSame;
    if (!SameImageFile(now, d.image))
    {
        // Without changes nothing is lost by reading the file anew, whatever it holds.
        if (!m_modified || !IsImageStillThere())
            return diskReplaced;
    }
    for (const CompanionState* state : {&d.shapesFile, &d.rotationFile, &d.settingsFile, &d.notesFile})
        if (state->read && !CompanionUnchanged(*state, m_path + state->suffix))
            return diskChanged;
    return diskSame;
}

BOOL CMeasurement::IsReplaced() const
{
    return m_data->replaced ? TRUE : FALSE;
}

void CMeasurement::MarkReplaced()
{
    m_data->replaced = true;
}

const CString& CMeasurement::GetNotice() const
{
    return m_data->notice;
}

BOOL CMeasurement::IsLoaded() const
{
    return m_data->thermo != nullptr;
}

BOOL CMeasurement::CanReleaseImage(const PersistMeasurementEventSink* caller) const
{
    const Data& d = *m_data;
    if (!d.thermo || !d.fromFile || d.thermoEdited)
        return FALSE;
    // Someone else showing the image (a pane, another view) keeps it.
    for (const PersistMeasurementEventSink* sink : m_sinks)
        if (sink != caller && sink->NeedsImage(*this))
            return FALSE;
    return m_shapes->HasSinks() ? FALSE : TRUE;
}

BOOL CMeasurement::ReleaseImage(const PersistMeasurementEventSink* caller)
{
    Data& d = *m_data;
    if (!CanReleaseImage(caller))
        return FALSE;
    // A palette adjusted on the image lives in its scale while the image is read: it is kept as a
    // record until the image is read again.
    if (d.adjusted && d.scale && d.pendingPalette.empty())
        d.pendingPalette = FormatPaletteRecord(*d.scale);
    d.thermo = nullptr;
    d.tried = false;
    d.fromFile = false;
    d.info.reset();
    if (d.host)
        d.host->SetThermo(nullptr, this);
    d.photoLooked = false;
    d.photo.reset();
    CCarriedPhotoCache::Instance().Forget(this);
    return TRUE;
}

CThermo* CMeasurement::GetThermo() const
{
    return m_data->thermo;
}

void CMeasurement::SetThermo(CThermo* thermo)
{
    ++m_valuesVersion;
    m_data->thermo = thermo;
    m_data->size = thermo ? CSize(thermo->m_width, thermo->m_height) : CSize(0, 0);
    m_data->sizeKnown = thermo != nullptr;
    m_data->tried = true;
    // The file is not read for it until it changes.
    m_data->failedPresent = StatFileIdentity(m_path, m_data->failed);
    m_data->fromFile = false;
    m_data->info.reset();
    if (m_data->host)
        m_data->host->SetThermo(thermo, this);
    m_loadError = thermo ? CString() : CString("The image cannot be read.");
    // The shapes beside the file belong to the image, whoever gave its thermogram.
    if (thermo)
        LoadShapes();
}

int CMeasurement::GetWidth() const
{
    return m_data->thermo ? m_data->thermo->m_width : 0;
}

int CMeasurement::GetHeight() const
{
    return m_data->thermo ? m_data->thermo->m_height : 0;
}

BOOL CMeasurement::GetImageSize(CSize& size)
{
    Data& d = *m_data;
    if (!d.thermo && !d.sizeKnown)
    {
        // The header only: the pixels are what costs.
        CRefcountPtr<CThermo> header = CThermo::Create();
        if (m_path.IsEmpty() || !CKalo::Load(header, m_path, 0, nullptr, nullptr) || header->m_width <= 0 ||
            header->m_height <= 0)
            return FALSE;
        d.size = CSize(header->m_width, header->m_height);
        d.sizeKnown = true;
    }
    if (!d.sizeKnown)
        return FALSE;
    LoadShapes();
    size = d.size;
    return TRUE;
}

std::vector<CString> CMeasurement::GetShapeNames() const
{
    std::vector<CString> names = m_shapes->GetNames();
    if (m_data->shapesLoaded || m_path.IsEmpty())
        return names;
    // Every line of the file counts, in the image or kept for a larger one.
    std::string text;
    FileIdentity identity;
    CString reason;
    if (ReadCompanionFile(m_path + kShapeFileSuffix, kMaxShapeFileSize, text, identity, reason) != CompanionRead::read)
        return names;
    std::vector<COvShapePtr> shapes;
    ParseShapeText(text, shapes, 0, 0);
    for (const COvShapePtr& shape : shapes)
        if (!shape->GetName().IsEmpty())
            names.push_back(shape->GetName());
    return names;
}

bool CMeasurement::GetTemperatureAt(int x, int y, double& value) const
{
    const CThermo* thermo = m_data->thermo;
    if (!thermo || x < 0 || y < 0 || x >= thermo->m_width || y >= thermo->m_height)
        return false;
    value = thermo->GetPixelValueT_Work(x, y);
    return true;
}

COvKaloImageInfo* CMeasurement::KaloImageInfo()
{
    if (!m_data->thermo)
        return nullptr;
    if (!m_data->info)
        m_data->info = std::make_unique<COvKaloImageInfo>(*this);
    return m_data->info.get();
}

CKaloVisualLayerInfo* CMeasurement::GetVisualLayerInfo() const
{
    // The layer counts only where there is a photo to lay over the infrared image; a photo the file
    // carries is not read for that, only its presence.
    const CThermo* thermo = m_data->thermo;
    if (!thermo)
        return nullptr;
    if (thermo->m_visual || (thermo->m_presence & CThermo::pfVisualImage) ||
        CCarriedPhotoCache::Instance().Carries(this, m_path))
        return &m_data->visual;
    return GetVisualPhoto() ? &m_data->visual : nullptr;
}

void CMeasurement::SetVisualPhotoFinder(VisualPhotoFinder finder)
{
    MeasurementVisualPhotoFinder() = finder;
}

CDIBWrapper* CMeasurement::GetVisualPhoto() const
{
    Data& d = *m_data;
    if (!d.photoLooked)
    {
        d.photoLooked = true;
        d.photo.reset();
        VisualPhotoFinder finder = MeasurementVisualPhotoFinder();
        const CString path = finder && !m_path.IsEmpty() ? finder(m_path) : CString();
        if (!path.IsEmpty())
        {
            auto photo = std::make_unique<CVisualImage>();
            if (photo->Load(path))
                d.photo = std::move(photo);
        }
    }
    if (d.photo && d.photo->GetDIB())
        return d.photo->GetDIB();
    if (!d.thermo)
        return nullptr;
    if (d.thermo->m_visual)
        return d.thermo->m_visual;
    // The photo inside the file (a camera JPEG's), read now that it is drawn.
    return CCarriedPhotoCache::Instance().Get(this, m_path);
}

CString CMeasurement::GetVisualPhotoPath() const
{
    GetVisualPhoto();
    return m_data->photo ? m_data->photo->GetPath() : CString();
}

void CMeasurement::VisualPhotoChanged()
{
    m_data->photoLooked = false;
    ++m_lookVersion;
    SignalMeasurement(PersistMeasurementEventSink::eventLookChanged);
}

CLegacyNotations& CMeasurement::GetNotations()
{
    LoadNotes();
    return m_data->notations;
}

void CMeasurement::EditNotations(const CLegacyNotations& notations)
{
    LoadNotes();
    Changing(kImageNotesFileSuffix);
    const CLegacyNotations before = m_data->notations;
    const CLegacyNotations after = notations;
    // What shows the notations (the image's notations part) draws them anew.
    const auto put = [this](const CLegacyNotations& value, bool follow)
    {
        m_data->notations = value;
        if (follow)
            FollowSavedState();
        else
            m_modified = TRUE;
        SignalMeasurement(PersistMeasurementEventSink::eventNotationsChanged);
    };
    put(after, false);
    // Held by the measurement's own history, so the steps outlive nothing they point to.
    m_undo.Add({"Edit Notations", [put, before] { put(before, true); }, [put, after] { put(after, true); }});
}

void CMeasurement::LoadNotes() const
{
    if (m_data->notesRead)
        return;
    m_data->notesRead = true;
    if (m_path.IsEmpty())
        return;
    NoteImage();
    const CString file = m_path + kImageNotesFileSuffix;
    std::string text;
    CString& warning = m_data->notesFile.warning;
    if (ReadMeasurementCompanion(file, kMaxMeasurementNotesFileSize, text, m_data->notesFile, warning) !=
        CompanionRead::read)
    {
        if (!warning.IsEmpty())
            AddDataWarning(warning);
        return;
    }
    CLegacyNotations read;
    if (!ParseMeasurementRecord(text, "ovnotations", file, [&read](CIStreamText& stream) { read.Load(&stream); }))
    {
        warning = MeasurementDamagedText(file);
        AddDataWarning(warning);
        return;
    }
    read.SetChanged(false);
    m_data->notations = read;
    m_data->savedNotes = FormatMeasurementNotesRecord(read);
}

void CMeasurement::SetModified(BOOL modified)
{
    if (modified)
    {
        Changing(kShapeFileSuffix);
        m_data->thermoEdited = true;
    }
    m_modified = modified;
    m_data->otherChange = modified != FALSE;
}

void CMeasurement::FollowSavedState()
{
    Data& d = *m_data;
    bool differs = d.otherChange || FormatShapeText(m_shapes->GetShapes()) != FormatShapeText(d.saved);
    differs = differs || (d.savedRotation >= 0 && d.rotation != d.savedRotation);
    differs = differs || d.adjusted != d.savedAdjusted || (d.adjusted && GetPaletteRecord() != d.savedPalette);
    differs = differs || (d.notesRead && FormatMeasurementNotesRecord(d.notations) != d.savedNotes);
    m_modified = differs ? TRUE : FALSE;
}

void CMeasurement::SignalShapes(const MeasurementShapeEvent& event)
{
    ++m_valuesVersion;
    for (PersistMeasurementEventSink* sink : std::vector<PersistMeasurementEventSink*>(m_sinks))
        if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnShapeEvent(this, event);
}

void CMeasurement::SignalPalette(int kind)
{
    for (PersistMeasurementEventSink* sink : std::vector<PersistMeasurementEventSink*>(m_sinks))
        if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnPaletteEvent(this, kind);
}

void CMeasurement::AddSink(PersistMeasurementEventSink* sink)
{
    if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
}

void CMeasurement::RemoveSink(PersistMeasurementEventSink* sink)
{
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

void CMeasurement::ForgetDataWarning(const CString& text) const
{
    CString kept;
    int start = 0;
    while (start <= m_dataWarning.GetLength())
    {
        int end = m_dataWarning.Find('\n', start);
        if (end < 0)
            end = m_dataWarning.GetLength();
        const CString line = m_dataWarning.Mid(start, end - start);
        if (!line.IsEmpty() && line != text)
            kept += (kept.IsEmpty() ? "" : "\n") + line;
        start = end + 1;
    }
    m_dataWarning = kept;
}

void CMeasurement::AddDataWarning(const CString& text) const
{
    if (m_dataWarning.Find(text) >= 0)
        return;
    if (!m_dataWarning.IsEmpty())
        m_dataWarning += "\n";
    m_dataWarning += text;
}

void CMeasurement::SignalMeasurement(int kind)
{
    for (PersistMeasurementEventSink* sink : std::vector<PersistMeasurementEventSink*>(m_sinks))
        if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnMeasurementEvent(this, kind);
}

COvShapePtr CMeasurement::AddShape(COvShapePtr shape)
{
    if (!shape)
        return nullptr;
    Changing(kShapeFileSuffix);
    m_shapes->Add(shape);
    m_modified = TRUE;
    m_data->shapesTouched = true;
    const int position = m_shapes->IndexOf(shape->GetId());
    // The history holds the shape object itself: undo takes it out, redo puts it back.
    m_undo.Add({"Add Shape",
                [this, shape]
                {
                    const bool removed = m_shapes->Remove(shape->GetId()) >= 0;
                    FollowSavedState();
                    if (removed)
                        SignalShapes({MeasurementShapeEvent::kindRemoved, 0, {shape}});
                },
                [this, shape, position]
                {
                    m_shapes->Insert(shape, position);
                    FollowSavedState();
                    SignalShapes({MeasurementShapeEvent::kindAdded, 0, {shape}});
                }});
    SignalShapes({MeasurementShapeEvent::kindAdded, 0, {shape}});
    return shape;
}

BOOL CMeasurement::DeleteShapes(const std::vector<COvShapePtr>& shapes)
{
    std::vector<std::pair<COvShapePtr, int>> removed;
    if (!shapes.empty())
        Changing(kShapeFileSuffix);
    for (const COvShapePtr& shape : shapes)
    {
        if (!shape)
            continue;
        const int position = m_shapes->Remove(shape->GetId());
        if (position >= 0)
            removed.emplace_back(shape, position);
    }
    if (removed.empty())
        return FALSE;
    m_modified = TRUE;
    m_data->shapesTouched = true;
    std::vector<COvShapePtr> gone;
    for (const auto& entry : removed)
        gone.push_back(entry.first);
    m_undo.Add({"Delete Shapes",
                [this, removed, gone]
                {
                    // Back in the reverse order, so each lands at the position it had.
                    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
                        m_shapes->Insert(it->first, it->second);
                    FollowSavedState();
                    SignalShapes({MeasurementShapeEvent::kindAdded, 0, gone});
                },
                [this, gone]
                {
                    for (const COvShapePtr& shape : gone)
                        m_shapes->Remove(shape->GetId());
                    FollowSavedState();
                    SignalShapes({MeasurementShapeEvent::kindRemoved, 0, gone});
                }});
    SignalShapes({MeasurementShapeEvent::kindRemoved, 0, gone});
    return TRUE;
}

void CMeasurement::ShapeChanged(const COvShapePtr& before, const COvShapePtr& after, int detail)
{
    if (!after)
        return;
    Changing(kShapeFileSuffix);
    m_modified = TRUE;
    m_data->shapesTouched = true;
    if (before)
    {
        const COvShapePtr oldCopy = before->Clone();
        const COvShapePtr newCopy = after->Clone();
        m_undo.Add({"Change Shape",
                    [this, oldCopy, detail]
                    {
                        if (COvShapePtr now = m_shapes->Find(oldCopy->GetId()))
                        {
                            now->CopyFrom(*oldCopy);
                            m_shapes->NotifyChanged(now, detail);
                            FollowSavedState();
                            SignalShapes({MeasurementShapeEvent::kindChanged, detail, {now}});
                        }
                    },
                    [this, newCopy, detail]
                    {
                        if (COvShapePtr now = m_shapes->Find(newCopy->GetId()))
                        {
                            now->CopyFrom(*newCopy);
                            m_shapes->NotifyChanged(now, detail);
                            FollowSavedState();
                            SignalShapes({MeasurementShapeEvent::kindChanged, detail, {now}});
                        }
                    }});
    }
    m_shapes->NotifyChanged(after, detail);
    SignalShapes({MeasurementShapeEvent::kindChanged, detail, {after}});
}

int CMeasurement::GetRotation() const
{
    if (m_data->savedRotation < 0)
    {
        CString& warning = m_data->rotationFile.warning;
        NoteImage();
        m_data->savedRotation = m_path.IsEmpty() ? 0 : ReadMeasurementRotation(m_path, m_data->rotationFile, warning);
        m_data->rotation = m_data->savedRotation;
        if (!warning.IsEmpty())
            AddDataWarning(warning);
    }
    return m_data->rotation;
}

void CMeasurement::Rotate(BOOL counterClockwise)
{
    GetRotation();
    Changing(kRotationFileSuffix);
    m_data->rotation = (GetRotation() + (counterClockwise ? 3 : 1)) % 4;
    m_modified = TRUE;
    ++m_lookVersion;
    SignalMeasurement(PersistMeasurementEventSink::eventLookChanged);
}

// --- the palette ---

void CMeasurement::SetPaletteDefaults(PaletteDefaults defaults)
{
    MeasurementPaletteDefaults() = defaults;
    DefaultPaletteChanged();
}

void CMeasurement::DefaultPaletteChanged()
{
    ++MeasurementDefaultsGeneration();
    RefreshMeasurementPalScaleFrontEnds();
}

std::string CMeasurement::FormatPaletteRecord(const PalScale& scale)
{
    COStreamText stream;
    scale.Save(&stream);
    return stream.GetString().GetString();
}

void CMeasurement::ApplyPaletteRecord(PalScale& scale, const std::string& record)
{
    if (!record.empty() && ParseMeasurementRecord(record, "palscale_info", CString(),
                                                  [&scale](CIStreamText& stream) { scale.Load(&stream); }))
        return;
    // Everything the record can hold goes back to its default (the scale's own reset keeps the
    // inversion).
    scale.DefaultInit();
    scale.GetDefinition().SetInverted(0, nullptr);
    if (PaletteDefaults defaults = MeasurementPaletteDefaults())
        defaults(scale);
}

void CMeasurement::ReadPaletteFile()
{
    Data& d = *m_data;
    if (d.paletteRead)
        return;
    d.paletteRead = true;
    if (m_path.IsEmpty())
        return;
    NoteImage();
    const CString file = m_path + kSettingsFileSuffix;
    std::string text;
    if (ReadMeasurementCompanion(file, kMaxMeasurementSettingsFileSize, text, d.settingsFile, d.settingsFile.warning) !=
        CompanionRead::read)
    {
        if (!d.settingsFile.warning.IsEmpty())
            AddDataWarning(d.settingsFile.warning);
        return;
    }
    // Only a record a scale reads counts: a damaged file leaves the default palette.
    CRefcountPtr<PalScaleHostSingleThermo> probeHost(new PalScaleHostSingleThermo());
    PalScale probe(*probeHost);
    if (!ParseMeasurementRecord(text, "palscale_info", file, [&probe](CIStreamText& stream) { probe.Load(&stream); }))
    {
        d.settingsFile.warning = MeasurementDamagedText(file);
        AddDataWarning(d.settingsFile.warning);
        return;
    }
    d.adjusted = d.savedAdjusted = true;
    d.savedPalette = d.pendingPalette = text;
    ++m_lookVersion;
}

void CMeasurement::PreparePalette()
{
    Data& d = *m_data;
    if (!d.scale)
    {
        d.host = new PalScaleHostSingleThermo();
        d.scale = std::make_unique<PalScale>(*d.host);
        if (d.thermo)
            d.host->SetThermo(d.thermo, this);
        d.defaults = -1;
    }
    ReadPaletteFile();
    // A record is taken into the scale once the image is there: its custom range is kept in the
    // image's own values.
    if (d.adjusted && !d.pendingPalette.empty() && d.thermo)
    {
        ApplyPaletteRecord(*d.scale, d.pendingPalette);
        d.pendingPalette.clear();
    }
    const int generation = MeasurementDefaultsGeneration();
    if (!d.adjusted && d.defaults != generation)
    {
        d.defaults = generation;
        ApplyPaletteRecord(*d.scale, std::string());
        ++m_lookVersion;
    }
}

PalScale& CMeasurement::GetPalScale()
{
    PreparePalette();
    return *m_data->scale;
}

std::string CMeasurement::GetPaletteRecord()
{
    Data& d = *m_data;
    ReadPaletteFile();
    if (!d.adjusted)
        return std::string();
    if (!d.pendingPalette.empty() || !d.scale || !d.thermo)
        return d.pendingPalette;
    return FormatPaletteRecord(*d.scale);
}

void CMeasurement::SetPaletteRecord(const std::string& record, int kind)
{
    Data& d = *m_data;
    ReadPaletteFile();
    if (record.empty())
        return;
    Changing(kSettingsFileSuffix);
    d.adjusted = true;
    if (d.scale && d.thermo)
    {
        ApplyPaletteRecord(*d.scale, record);
        d.pendingPalette.clear();
    }
    else
        d.pendingPalette = record;
    m_modified = TRUE;
    ++m_lookVersion;
    SignalPalette(kind);
}

BOOL CMeasurement::IsPaletteAdjusted()
{
    ReadPaletteFile();
    return m_data->adjusted ? TRUE : FALSE;
}

int CMeasurement::GetLookVersion()
{
    ReadPaletteFile();
    // The default palette changed since an unadjusted image last took it.
    if (!m_data->adjusted && m_data->defaults != MeasurementDefaultsGeneration())
    {
        if (m_data->scale)
            PreparePalette();
        else
        {
            m_data->defaults = MeasurementDefaultsGeneration();
            ++m_lookVersion;
        }
    }
    return m_lookVersion;
}

void CMeasurement::CancelChanges()
{
    Data& d = *m_data;
    if (d.savedRotation >= 0 && d.rotation != d.savedRotation)
    {
        d.rotation = d.savedRotation;
        ++m_lookVersion;
    }
    m_shapes->RemoveAll();
    d.shapesTouched = false;
    for (const COvShapePtr& shape : d.saved)
        m_shapes->Insert(shape->Clone(), m_shapes->GetCount());
    if (d.notesRead)
    {
        CLegacyNotations saved;
        if (!d.savedNotes.empty())
            ParseMeasurementRecord(d.savedNotes, "ovnotations", m_path,
                                   [&saved](CIStreamText& stream) { saved.Load(&stream); });
        d.notations = saved;
    }
    // The palette as saved: the saved record, else the default palette.
    const bool paletteBack = d.adjusted != d.savedAdjusted || (d.adjusted && GetPaletteRecord() != d.savedPalette);
    if (paletteBack)
    {
        d.adjusted = d.savedAdjusted;
        d.pendingPalette = d.savedAdjusted ? d.savedPalette : std::string();
        d.defaults = -1;
        if (d.scale)
            PreparePalette();
        ++m_lookVersion;
    }
    m_undo.Clear();
    m_modified = FALSE;
    d.otherChange = false;
    d.thermoEdited = false;
    SignalShapes({MeasurementShapeEvent::kindReset, 0, {}});
    if (paletteBack)
        SignalPalette(3);
    SignalMeasurement(PersistMeasurementEventSink::eventLookChanged);
}

BOOL CMeasurement::LoadShapes()
{
    if (m_data->shapesLoaded)
        return TRUE;
    m_data->shapesLoaded = true;
    if (m_path.IsEmpty())
        return FALSE;
    NoteImage();
    Data& d = *m_data;
    std::vector<COvShapePtr> shapes;
    const CString file = m_path + kShapeFileSuffix;
    std::string text;
    switch (ReadMeasurementCompanion(file, kMaxShapeFileSize, text, d.shapesFile, d.shapesFile.warning))
    {
    case CompanionRead::read:
        break;
    case CompanionRead::tooLarge:
        d.shapesDamaged = true;
        AddDataWarning(d.shapesFile.warning);
        return FALSE;
    case CompanionRead::unreadable:
        // Not damaged: what it holds is unknown, and it is neither read nor written over.
        AddDataWarning(d.shapesFile.warning);
        return FALSE;
    case CompanionRead::missing:
        return FALSE;
    }
    if (ParseShapeText(text, shapes, d.size.cx, d.size.cy, &d.outside) != 0)
    {
        d.shapesDamaged = true;
        d.shapesFile.warning = MeasurementDamagedText(file);
        AddDataWarning(d.shapesFile.warning);
    }
    // The ids and names of the lines kept for a larger image stay theirs.
    for (const OutsideShapeLine& line : d.outside)
    {
        m_shapes->ReserveId(line.id);
        m_shapes->ReserveName(CString(line.name.c_str()));
    }
    m_data->saved.clear();
    for (const COvShapePtr& shape : shapes)
    {
        m_shapes->Insert(shape, m_shapes->GetCount());
        m_data->saved.push_back(shape->Clone());
    }
    if (!shapes.empty())
        SignalShapes({MeasurementShapeEvent::kindReset, 0, {}});
    return TRUE;
}

BOOL CMeasurement::Save(CString* error)
{
    Data& d = *m_data;
    CString reason;
    // Files written by another program since they were read are kept aside, and the user hears
    // of each (also when a later file then fails).
    std::vector<CString> kept;
    const auto tell = [&]
    {
        if (kept.empty())
            return;
        d.notice.Empty();
        for (const CString& line : kept)
            d.notice += (d.notice.IsEmpty() ? "" : " ") + line;
        SignalMeasurement(PersistMeasurementEventSink::eventNotice);
    };
    const auto fail = [&](const CString& file)
    {
        if (error)
            *error = FormatFileWriteError(file, reason);
        tell();
        return FALSE;
    };
    // The analysis of an image that another program deleted, moved or replaced by another file
    // would lie beside nothing, or beside another image.
    if (!IsImageStillThere())
    {
        // Another file under the name is told as such: the user sees that file.
        struct stat image
        {
        };
        if (error)
            *error = d.replaced && ::stat(m_path.GetString(), &image) == 0 ? FormatImageReplacedError(m_path)
                                                                           : FormatImageGoneError(m_path);
        return FALSE;
    }
    // Before a file is written over or removed: one another program wrote since it was read (or
    // that was never read here) is kept aside, so nothing it holds is lost, unless it holds just
    // what ours would (nothing is written then); one that could not be read and still cannot stops
    // the save. ours: what the file is to hold (null: no file); done: it holds that already.
    const auto guard = [&](CompanionState& state, const std::string* ours, bool& done)
    {
        const CString file = m_path + state.suffix;
        FileIdentity now;
        done = false;
        if (!StatFileIdentity(file, now))
        {
            done = ours == nullptr;
            return TRUE;
        }
        if (state.read && !state.unreadable && state.present && now == state.identity)
            return TRUE;
        // What cannot be read cannot be kept: it is not written over either.
        std::string theirs;
        FileIdentity read;
        CString why;
        switch (ReadCompanionFile(file, ours ? ours->size() : 0, theirs, read, why))
        {
        case CompanionRead::missing:
            done = ours == nullptr;
            return TRUE;
        case CompanionRead::unreadable:
            if (error)
                *error = FormatFileReadError(file, why);
            tell();
            return FALSE;
        case CompanionRead::read:
            done = ours && theirs == *ours;
            break;
        case CompanionRead::tooLarge:
            break;
        }
        if (!done)
        {
            CString keptName;
            const CString keptBase = file + kConflictFileTag;
            if (!KeepFileAside(keptBase, file, keptName, reason))
                return fail(keptBase);
            kept.push_back(FormatKeptAsideNotice(file, keptName));
        }
        // That version is safe now (or ours already): writing over it loses nothing, also in a
        // later save.
        state.read = true;
        state.unreadable = false;
        state.present = true;
        state.identity = read;
        return TRUE;
    };
    // After a file was written whole (or removed, or found holding ours): it is the one read from
    // now on, and what was said of it no longer holds.
    const auto written = [&](CompanionState& state)
    {
        state.read = true;
        state.unreadable = false;
        state.present = StatFileIdentity(m_path + state.suffix, state.identity);
        if (!state.warning.IsEmpty())
        {
            ForgetDataWarning(state.warning);
            state.warning.Empty();
        }
    };
    // 1. The shapes, when they were changed here, or read damaged: a file never read holds what
    // was saved earlier, and an empty list in memory says nothing about it; a file read whole
    // whose shapes are still the same is left as it is. A file read as damaged is kept aside first,
    // whatever its size, beside any kept before.
    const CString shapeFile = m_path + kShapeFileSuffix;
    const std::vector<COvShapePtr>& shapes = m_shapes->GetShapes();
    const bool shapesSame =
        d.shapesLoaded && d.shapesFile.read && !d.shapesDamaged && FormatShapeText(shapes) == FormatShapeText(d.saved);
    if ((d.shapesLoaded || d.shapesTouched) && !shapesSame)
    {
        std::string text = FormatShapeText(shapes);
        for (const OutsideShapeLine& line : d.outside)
            text += line.text + "\n";
        const bool none = shapes.empty() && d.outside.empty();
        const bool asRead = CompanionUnchanged(d.shapesFile, shapeFile);
        bool done = false;
        if (!guard(d.shapesFile, none ? nullptr : &text, done))
            return FALSE;
        if (!done && asRead && d.shapesDamaged && !d.damagedKept)
        {
            struct stat old
            {
            };
            if (::stat(shapeFile.GetString(), &old) == 0 && !KeepDamagedShapeFile(m_path, shapeFile, reason))
                return fail(m_path + kDamagedShapeFileSuffix);
            d.damagedKept = true;
        }
        if (!done && !WriteShapeFile(shapeFile, shapes, &reason, d.outside))
            return fail(shapeFile);
        written(d.shapesFile);
        d.shapesDamaged = false;
        d.damagedKept = false;
        d.saved.clear();
        for (const COvShapePtr& shape : shapes)
            d.saved.push_back(shape->Clone());
    }
    // 2. The turn (no turn: no file).
    if (d.savedRotation >= 0 && d.rotation != d.savedRotation)
    {
        const CString file = m_path + kRotationFileSuffix;
        const std::string text = std::to_string(d.rotation) + "\n";
        bool done = false;
        if (!guard(d.rotationFile, d.rotation == 0 ? nullptr : &text, done))
            return FALSE;
        if (!done && !(d.rotation == 0 ? RemoveFileIfPresent(file, reason) : WriteFileReplacing(file, text, reason)))
            return fail(file);
        written(d.rotationFile);
        d.savedRotation = d.rotation;
    }
    // 3. The palette adjustment.
    if (d.adjusted)
    {
        const std::string record = GetPaletteRecord();
        if (!record.empty() && (!d.savedAdjusted || record != d.savedPalette))
        {
            const CString file = m_path + kSettingsFileSuffix;
            bool done = false;
            if (!guard(d.settingsFile, &record, done))
                return FALSE;
            if (!done && !WriteFileReplacing(file, record, reason))
                return fail(file);
            written(d.settingsFile);
            d.savedPalette = record;
            d.savedAdjusted = true;
        }
    }
    // 4. The image's own notations (none: no file).
    if (d.notesRead)
    {
        const std::string record = FormatMeasurementNotesRecord(d.notations);
        if (record != d.savedNotes)
        {
            const CString file = m_path + kImageNotesFileSuffix;
            bool done = false;
            if (!guard(d.notesFile, record.empty() ? nullptr : &record, done))
                return FALSE;
            if (!done &&
                !(record.empty() ? RemoveFileIfPresent(file, reason) : WriteFileReplacing(file, record, reason)))
                return fail(file);
            written(d.notesFile);
            d.savedNotes = record;
        }
    }
    m_modified = FALSE;
    d.otherChange = false;
    SignalMeasurement(PersistMeasurementEventSink::eventSaved);
    tell();
    return TRUE;
}

void GiveBackFreedImageMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// --- the list ---

MeasurementList::MeasurementList() = default;

MeasurementList::~MeasurementList()
{
    if (m_frontEnd)
    {
        m_frontEnd->Detach();
        m_frontEnd->Release();
    }
}

PalScaleFrontEnd* MeasurementList::GetPalScaleFrontEnd()
{
    if (!m_frontEnd)
    {
        m_frontEnd = new MeasurementListPalScaleFrontEnd(this);
        m_frontEnd->AddRef();
    }
    return m_frontEnd;
}

void MeasurementList::Reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_items.size(); ++i)
        m_index.emplace(m_items[i]->GetPath().str(), i);
}

void MeasurementList::Clear()
{
    // Listeners hear of the measurements that left, so that nothing goes on with one of them.
    Assign({});
}

void MeasurementList::Assign(std::vector<CMeasurementPtr> items)
{
    // Listeners hear of the measurements that left, so that nothing shows a stale one.
    std::vector<PersistMeasurement*> gone;
    for (const CMeasurementPtr& old : m_items)
        if (std::find(items.begin(), items.end(), old) == items.end())
            gone.push_back(old.get());
    const std::vector<CMeasurementPtr> keep = m_items; // alive until the listeners are told
    m_items = std::move(items);
    if (std::none_of(m_items.begin(), m_items.end(), [this](const CMeasurementPtr& m) { return m.get() == m_shown; }))
        m_shown = nullptr;
    Reindex();
    if (!gone.empty())
        for (MeasurementListEventSink* sink : std::vector<MeasurementListEventSink*>(m_sinks))
            if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
                sink->OnObjectsEvent(this, 1, gone);
    if (!gone.empty() || keep.size() != m_items.size())
        SignalChanged();
}

CMeasurementPtr MeasurementList::Add(const CString& path)
{
    if (CMeasurementPtr found = Find(path))
        return found;
    m_items.push_back(std::make_shared<CMeasurement>(path));
    m_index.emplace(path.str(), m_items.size() - 1);
    return m_items.back();
}

CMeasurementPtr MeasurementList::Find(const CString& path) const
{
    const auto it = m_index.find(path.str());
    return it == m_index.end() ? nullptr : m_items[it->second];
}

BOOL MeasurementList::Remove(const CString& path)
{
    const auto it = m_index.find(path.str());
    if (it == m_index.end())
        return FALSE;
    const CMeasurementPtr gone = m_items[it->second];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(it->second));
    if (gone.get() == m_shown)
        m_shown = nullptr;
    Reindex();
    for (MeasurementListEventSink* sink : std::vector<MeasurementListEventSink*>(m_sinks))
        if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnObjectsEvent(this, 1, {gone.get()});
    SignalChanged();
    return TRUE;
}

BOOL MeasurementList::Contains(const CMeasurement* measurement) const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [measurement](const CMeasurementPtr& m) { return m.get() == measurement; });
}

void MeasurementList::SetSorter(IMeasurementSorterPtr sorter)
{
    m_sorter = std::move(sorter);
}

std::vector<CMeasurementPtr> MeasurementList::GetSortedList() const
{
    std::vector<CMeasurementPtr> sorted = m_items;
    if (m_sorter)
        m_sorter->Sort(sorted);
    return sorted;
}

BOOL MeasurementList::IsModified() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const CMeasurementPtr& m) { return m->IsModified(); });
}

void MeasurementList::AddSink(MeasurementListEventSink* sink)
{
    if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
}

void MeasurementList::RemoveSink(MeasurementListEventSink* sink)
{
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

CMeasurementPtr MeasurementList::GetShown() const
{
    for (const CMeasurementPtr& m : m_items)
        if (m.get() == m_shown)
            return m;
    return nullptr;
}

void MeasurementList::SignalShown(PersistMeasurement* image, CMeasurement* measurement, int flag)
{
    m_shown = measurement ? measurement : image;
    for (MeasurementListEventSink* sink : std::vector<MeasurementListEventSink*>(m_sinks))
        if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnMeasurementShown(this, image, measurement, flag);
}

void MeasurementList::SignalChanged()
{
    for (MeasurementListEventSink* sink : std::vector<MeasurementListEventSink*>(m_sinks))
        if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnListChanged(this);
}
} // namespace quarnet
