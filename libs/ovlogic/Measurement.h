#pragma once
// Measurements of the organiser: a thermogram file of a folder, and the list of them that the
// folder keeps. A measurement is named by its file's path; whether a file is one is the caller's
// test (the imaging library's type registry). Opened for analysis, a measurement loads its
// thermogram through the imaging library and keeps the shapes placed on it, with the undo
// history of their changes.

#include "basalt/UndoSuperviser.h"
#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
class CThermo;
class CDIBWrapper;
struct CKaloVisualLayerInfo;
class CLegacyNotations;
class COvKaloImageInfo;
class COvShapeCollection;
class CMeasurement;
class MeasurementList;
class PalScale;
class PalScaleFrontEnd;

// What a measurement tells its listeners (PersistMeasurementEventSink).
struct MeasurementShapeEvent
{
    enum EKind
    {
        kindChanged = 1,  // shapes[0] changed; detail: the shape's change bits
        kindAdded = 2,    // shapes were added
        kindReplaced = 4, // shapes were replaced by changed copies
        kindRemoved = 5,  // shapes were removed
        kindReset = 6     // the shapes were replaced as a whole
    };
    int kind = 0;
    int detail = 0;
    std::vector<std::shared_ptr<class COvShape>> shapes;
};

class PersistMeasurementEventSink
{
public:
    // OnMeasurementEvent kinds.
    enum EMeasurementEvent
    {
        eventLoaded = 1,           // the image was loaded or reloaded
        eventSaved = 2,            // the analysis was written
        eventLookChanged = 3,      // the image looks different now (a turn, a finished palette change)
        eventNotationsChanged = 4, // the image's own notations were edited, or the edit undone or redone
        eventNotice = 5            // the measurement has something to tell the user (GetNotice)
    };
    virtual int OnMeasurementEvent(CMeasurement* source, int kind) = 0;
    virtual int OnShapeEvent(CMeasurement* source, const MeasurementShapeEvent& event) = 0;
    // The palette scale changed: 1 its range, 2 its colours, 3 both.
    virtual int OnPaletteEvent(CMeasurement* source, int kind) = 0;
    // Whether the image must stay read while the sink listens (it shows it now); a sink that only
    // follows what happens to the measurement answers false.
    virtual bool NeedsImage(const CMeasurement& /*image*/) const { return true; }

protected:
    ~PersistMeasurementEventSink() = default;
};

class CMeasurement
{
public:
    explicit CMeasurement(const CString& path);
    ~CMeasurement();
    CMeasurement(const CMeasurement&) = delete;
    CMeasurement& operator=(const CMeasurement&) = delete;

    const CString& GetPath() const { return m_path; }
    // The file name without its folder.
    CString GetDisplayName() const;
    // Unsaved changes (notations, rotation, shapes ...) of the measurement.
    BOOL IsModified() const { return m_modified; }
    // A change of what the organiser's files do not compare (kept until saved or cancelled).
    void SetModified(BOOL modified);

    // --- the image, loaded on first use ---
    // Loads the thermogram with its pixels when not loaded yet; false (with the reason in
    // GetLoadError) for a file the imaging library cannot read. A failure is remembered until
    // Reload or until another file stands under the path (a copy finished, permissions given
    // back), so a damaged file is not read again on every paint.
    BOOL LoadImage();
    BOOL Reload();
    BOOL IsLoaded() const;
    // Lets the thermogram go with what was made of it (its pixels, the image information, the
    // photos); the next use reads the file again. Only an image read from its file is let go, only
    // while no sink but the caller needs it, and never while the thermogram itself holds a change
    // (its parameters edited: nothing else keeps them). What was changed on the image otherwise
    // (shapes, turn, palette, notations, their undo history) stays with the measurement, unsaved
    // as it was; its pixels are read again only from the file its changes were made on. The answer
    // says whether it was let go.
    BOOL ReleaseImage(const PersistMeasurementEventSink* caller = nullptr);
    BOOL CanReleaseImage(const PersistMeasurementEventSink* caller = nullptr) const;
    // The image's size in pixels as it lies (not turned), without reading its pixels: the
    // thermogram's while it is read, else the size it had when read, else what the file's header
    // says. The shapes beside the image are read with it (they are placed by the size), so that
    // shapes can be added to an image whose pixels are not read. False for a file that cannot be
    // read.
    BOOL GetImageSize(CSize& size);
    // The names the image's shapes carry, with those of the lines kept for a larger image: read
    // from its shape file when its shapes are not read yet (nothing else is read for it).
    std::vector<CString> GetShapeNames() const;
    // A number that changes whenever what the image's shapes read may have changed (shapes added,
    // removed or changed, undone or redone; the image read anew), so that values taken from it can
    // tell whether they are still current.
    unsigned GetValuesVersion() const { return m_valuesVersion; }
    const CString& GetLoadError() const { return m_loadError; }
    // What could not be read of the organiser's files beside the image (a damaged shape, turn,
    // palette or notations file, or one that cannot be read at all, with the system's reason), for
    // the user; empty when all read well.
    const CString& GetDataWarning() const { return m_dataWarning; }

    // --- the files on disk ---
    // What became of the image's file and of the organiser's files read beside it since the
    // measurement read them. An image another program removed or renamed counts as the same here
    // (the folder tells of it).
    enum EDiskChange
    {
        diskSame = 0,
        diskChanged = 1, // an organiser file beside the image was written, added or removed by another
        diskReplaced = 2 // another file stands under the image's path: this measurement is not its
    };
    // A measurement with unsaved changes whose image was written anew with the very bytes its
    // changes were made on stays the image's.
    EDiskChange CheckDisk();
    // Whether another file stands under the path now (found by CheckDisk, Save or the first change,
    // which then tells the sinks with eventNotice): the measurement is kept only for its unsaved
    // changes, which cannot be saved beside that file.
    BOOL IsReplaced() const;
    void MarkReplaced();
    // What the measurement told its sinks last with eventNotice: the files another program wrote,
    // kept aside by Save; that the image's name is too long for its analysis files; that another
    // file took the image's name before its first change.
    const CString& GetNotice() const;
    // The loaded thermogram (null when not loaded or damaged).
    CThermo* GetThermo() const;
    // Puts a thermogram in place of the file's (generated images, tests).
    void SetThermo(CThermo* thermo);
    int GetWidth() const;
    int GetHeight() const;
    // The temperature the imaging library gives for a pixel (current unit); false outside the
    // image or without a thermogram.
    bool GetTemperatureAt(int x, int y, double& value) const;

    // The image information as properties (the inspector's root for the image); null without an
    // image.
    COvKaloImageInfo* KaloImageInfo();
    // The visual layer of the image (fusion and picture in picture); null when it has none.
    CKaloVisualLayerInfo* GetVisualLayerInfo() const;
    // The photo shown beside the infrared image: a photo file connected to the image (the
    // organiser's connection groups name it, through the finder), else the photo the infrared file
    // carries; null without one.
    CDIBWrapper* GetVisualPhoto() const;
    // The connected photo file the visual photo comes from; empty when the photo is the one the
    // file carries, or there is none.
    CString GetVisualPhotoPath() const;
    // The image's connections changed: the photo is looked up again, and the sinks hear that the
    // image looks different.
    void VisualPhotoChanged();
    using VisualPhotoFinder = CString (*)(const CString& imagePath);
    static void SetVisualPhotoFinder(VisualPhotoFinder finder);
    // The image's own notations (empty when it has none).
    CLegacyNotations& GetNotations();
    // The user edited the image's own notations: they become these, as a change of the measurement
    // that can be undone (undone, the measurement is modified only while it differs from what was
    // saved).
    void EditNotations(const CLegacyNotations& notations);

    // --- the analysis ---
    COvShapeCollection& ShapeCollection() { return *m_shapes; }
    const COvShapeCollection& ShapeCollection() const { return *m_shapes; }
    CUndoManager& GetUndoManager() { return m_undo; }

    // Shape changes that can be undone: each announces itself to the sinks and marks the
    // measurement modified.
    std::shared_ptr<COvShape> AddShape(std::shared_ptr<COvShape> shape);
    BOOL DeleteShapes(const std::vector<std::shared_ptr<COvShape>>& shapes);
    // The shape was changed by the caller: before is its copy from before the change.
    void ShapeChanged(const std::shared_ptr<COvShape>& before, const std::shared_ptr<COvShape>& after, int detail);

    // How the image is turned for showing: quarter turns clockwise (0 to 3), kept beside the image
    // ("<file>.ovrotation") and written with the analysis. Shapes keep their image pixels; views
    // turn what they draw.
    int GetRotation() const;
    // Turns the image a quarter turn; the measurement is then modified and its sinks hear that it
    // looks different.
    void Rotate(BOOL counterClockwise);

    // --- the palette ---
    // The image's palette and range as the record of a palette scale ("palscale_info", the text
    // of the adjustment file "<file>.ovsettings"); empty when they were never adjusted: the image
    // then shows the organiser's default palette. Read from the disk without loading the image.
    std::string GetPaletteRecord();
    // The user adjusted the palette or range (the record of the scale he adjusted; kind: 1 the
    // range, 2 the colours, 3 both): the measurement is modified and its sinks hear OnPaletteEvent.
    void SetPaletteRecord(const std::string& record, int kind);
    // The image's palette scale over its thermogram (for drawing the loaded image): the adjustment,
    // else the default palette.
    PalScale& GetPalScale();
    // Whether the palette or the range was ever adjusted (saved or not): such an image keeps its
    // own palette when the default changes.
    BOOL IsPaletteAdjusted();
    // Sets up a scale as the record says (an empty or unreadable record: the default palette).
    static void ApplyPaletteRecord(PalScale& scale, const std::string& record);
    // The record a scale is kept in.
    static std::string FormatPaletteRecord(const PalScale& scale);
    // The organiser's default palette for images never adjusted (the organiser's settings set it
    // up); DefaultPaletteChanged makes every such image take it again on its next use.
    using PaletteDefaults = void (*)(PalScale& scale);
    static void SetPaletteDefaults(PaletteDefaults defaults);
    static void DefaultPaletteChanged();
    // A number that changes whenever the image's look (turn, palette) changes, so that a picture
    // made of it can tell whether it is still current.
    int GetLookVersion();

    // Drops the shapes, notations, turn and palette changed since the last save, and the undo
    // history.
    void CancelChanges();
    // Writes the analysis beside the image: the shapes ("<file>.ovshapes"), the turn, the palette
    // adjustment and the image's own notations, each file whole or not at all, and each only when
    // its content changed here since it was read or saved (what was never read, and what is still
    // as read, stays on the disk as it is). A file another program wrote since it was read is
    // neither merged nor lost: unless it holds just what ours would (then nothing is written), it
    // is kept aside ("<file>.conflict", KeepFileAside) before ours is written, and the sinks hear
    // eventNotice. FALSE when the image is gone (or another image stands under its name) or a file
    // cannot be written or, not read before, cannot be read: error then names the file and gives
    // the system's reason, and the measurement stays modified (what was written stays written).
    BOOL Save(CString* error = nullptr);

    void AddSink(PersistMeasurementEventSink* sink);
    void RemoveSink(PersistMeasurementEventSink* sink);
    void SignalPalette(int kind);
    void SignalMeasurement(int kind);

private:
    friend class CMeasurementShapeSignal;
    void SignalShapes(const MeasurementShapeEvent& event);
    BOOL LoadShapes();
    void LoadNotes() const;
    // Notes the image file's identity when the measurement first reads anything of it.
    void NoteImage() const;
    // A change is being made that is kept in the organiser's file with the suffix.
    void Changing(const char* suffix);
    // Whether the file under the path is still the image the measurement stands for.
    bool IsImageStillThere();
    void AddDataWarning(const CString& text) const;
    void ForgetDataWarning(const CString& text) const;
    void ReadPaletteFile();
    void PreparePalette();
    // After an undo or redo: modified again only while it differs from what was saved.
    void FollowSavedState();

    struct Data;
    CString m_path;
    BOOL m_modified = FALSE;
    std::unique_ptr<Data> m_data;
    std::unique_ptr<COvShapeCollection> m_shapes;
    CUndoManager m_undo;
    CString m_loadError;
    mutable CString m_dataWarning;
    int m_lookVersion = 0;
    unsigned m_valuesVersion = 0;
    std::vector<PersistMeasurementEventSink*> m_sinks;
};

using CMeasurementPtr = std::shared_ptr<CMeasurement>;
// The image entry of a folder and its analysis are one object here: the file's measurement. The
// analysis side counts only while its image loads (see CMeasurement::LoadImage).
using PersistMeasurement = CMeasurement;

// Gives the memory of images let go back to the system: the allocator keeps freed blocks of the
// heap for itself otherwise, and a folder's worth of images is hundreds of megabytes. For the end
// of work that read many images.
void GiveBackFreedImageMemory();

// Puts a list's measurements into the order a view shows them in.
class IMeasurementSorter
{
public:
    virtual ~IMeasurementSorter() = default;
    virtual void Sort(std::vector<CMeasurementPtr>& items) const = 0;
};
using IMeasurementSorterPtr = std::shared_ptr<IMeasurementSorter>;

// Listeners of a measurement list (all answer true to go on).
class MeasurementListEventSink
{
public:
    // The list's content or order changed.
    virtual int OnListChanged(MeasurementList* list) = 0;
    // A view shows image and measurement now (flag 0), or previews them (flag 1).
    virtual int OnMeasurementShown(MeasurementList* list, PersistMeasurement* image, CMeasurement* measurement,
                                   int flag) = 0;
    // kind 1: the objects were removed from the list.
    virtual int OnObjectsEvent(MeasurementList* list, int kind, const std::vector<PersistMeasurement*>& objects) = 0;

protected:
    ~MeasurementListEventSink() = default;
};

class MeasurementListPalScaleFrontEnd;

// The measurements of one folder, in the order they were added.
class MeasurementList
{
public:
    MeasurementList();
    ~MeasurementList();
    MeasurementList(const MeasurementList&) = delete;
    MeasurementList& operator=(const MeasurementList&) = delete;

    // The measurement of the path (the one already listed when there is one).
    CMeasurementPtr Add(const CString& path);
    // Null when the path has none (file names compared exactly).
    CMeasurementPtr Find(const CString& path) const;
    BOOL Remove(const CString& path);
    void Clear();
    void Assign(std::vector<CMeasurementPtr> items);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<CMeasurementPtr>& GetItems() const { return m_items; }
    BOOL IsModified() const;
    // Whether the measurement is one of the list's.
    BOOL Contains(const CMeasurement* measurement) const;

    // The sorter of GetSortedList (null: the order they were added in).
    void SetSorter(IMeasurementSorterPtr sorter);
    const IMeasurementSorterPtr& GetSorter() const { return m_sorter; }
    std::vector<CMeasurementPtr> GetSortedList() const;

    // The list's name as views show it (its folder's name).
    const CString& GetDisplayName() const { return m_name; }
    void SetDisplayName(const CString& name) { m_name = name; }

    void AddSink(MeasurementListEventSink* sink);
    void RemoveSink(MeasurementListEventSink* sink);
    void SignalShown(PersistMeasurement* image, CMeasurement* measurement, int flag);
    // The image the list's views showed last (SignalShown), while it is one of the list's.
    CMeasurementPtr GetShown() const;
    void SignalChanged();

    // The front end that temperature-scale panes bind to: the palette scale of the image the
    // list's views show now; the user's changes through it go to that image.
    PalScaleFrontEnd* GetPalScaleFrontEnd();

private:
    void Reindex();
    std::vector<CMeasurementPtr> m_items;
    // Path to position, so that large folders are searched quickly.
    std::map<std::string, size_t> m_index;
    IMeasurementSorterPtr m_sorter;
    CString m_name;
    std::vector<MeasurementListEventSink*> m_sinks;
    MeasurementListPalScaleFrontEnd* m_frontEnd = nullptr; // counted
    const CMeasurement* m_shown = nullptr;
};
} // namespace quarnet
