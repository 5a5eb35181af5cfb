#pragma once
// Measurements of the organiser: a thermogram file of a folder, and the list of them that the
// folder keeps. A measurement is named by its file's path; whether a file is one is the caller's
// test (the imaging library's type registry). Opened for analysis, a measurement loads its
// thermogram through the imaging library and keeps the shapes placed on it, with the undo
// history of their changes.

#include "basalt/UndoSuperviser.h"
#include "win/String.h"
#include "win/Types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
class CThermo;
struct CKaloVisualLayerInfo;
class CLegacyNotations;
class COvKaloImageInfo;
class COvShapeCollection;
class CMeasurement;
class MeasurementList;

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
    // The measurement's image was loaded, reloaded or saved.
    virtual int OnMeasurementEvent(CMeasurement* source, int kind) = 0;
    virtual int OnShapeEvent(CMeasurement* source, const MeasurementShapeEvent& event) = 0;
    // The palette scale changed: 1 its range, 2 its colours, 3 both.
    virtual int OnPaletteEvent(CMeasurement* source, int kind) = 0;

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
    void SetModified(BOOL modified) { m_modified = modified; }

    // --- the image, loaded on first use ---
    // Loads the thermogram with its pixels when not loaded yet; false (with the reason in
    // GetLoadError) for a file the imaging library cannot read. A failure is remembered until
    // Reload, so a damaged file is not read again on every paint.
    BOOL LoadImage();
    BOOL Reload();
    BOOL IsLoaded() const;
    const CString& GetLoadError() const { return m_loadError; }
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
    // The image's own notations (empty when it has none).
    CLegacyNotations& GetNotations();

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
    // ("<file>.ovrotation") and written with the analysis.
    int GetRotation() const;
    // Turns the image a quarter turn; the measurement is then modified.
    void Rotate(BOOL counterClockwise);

    // Drops the shapes and notations changed since the last save, and the undo history.
    void CancelChanges();
    // Writes the analysis beside the image ("<file>.ovshapes"); true when written.
    BOOL Save();

    void AddSink(PersistMeasurementEventSink* sink);
    void RemoveSink(PersistMeasurementEventSink* sink);
    void SignalPalette(int kind);

private:
    friend class CMeasurementShapeSignal;
    void SignalShapes(const MeasurementShapeEvent& event);
    BOOL LoadShapes();

    struct Data;
    CString m_path;
    BOOL m_modified = FALSE;
    std::unique_ptr<Data> m_data;
    std::unique_ptr<COvShapeCollection> m_shapes;
    CUndoManager m_undo;
    CString m_loadError;
    std::vector<PersistMeasurementEventSink*> m_sinks;
};

using CMeasurementPtr = std::shared_ptr<CMeasurement>;
// The image entry of a folder and its analysis are one object here: the file's measurement. The
// analysis side counts only while its image loads (see CMeasurement::LoadImage).
using PersistMeasurement = CMeasurement;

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

// The measurements of one folder, in the order they were added.
class MeasurementList
{
public:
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
    void SignalChanged();

private:
    void Reindex();
    std::vector<CMeasurementPtr> m_items;
    // Path to position, so that large folders are searched quickly.
    std::map<std::string, size_t> m_index;
    IMeasurementSorterPtr m_sorter;
    CString m_name;
    std::vector<MeasurementListEventSink*> m_sinks;
};
} // namespace quarnet
