#pragma once
// The values behind the sequence statistics grid: every chosen object is evaluated on demand, frame
// by frame, on a clone that belongs to a read-only owner, so neither the document's objects nor
// the frame on show are touched. All values of an object in a frame are computed at once and kept
// with the frame (they move with it when the sequence is sorted and go with it when it is
// removed); the picture of the current frame is loaded once and serves every object of that frame.
// CEStatsTextProvider turns the kept values into the text of one grid column.

#include "basalt/EntryGrid.h"
#include "basalt/RefCount.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "win/String.h"

#include <map>
#include <memory>
#include <vector>

namespace quarnet
{
class AnaObjectOwnerThermoDoc;
class ThermoDoc;
class ThermoDocAllocator;
class ThermoPicture;

class CEStatsDataSource : public AppMessageSubscriber
{
public:
    // The values of one object in one frame.
    class data_object : public IDestroyable
    {
    public:
        std::vector<AnaObjectPropertyInfo> records;
    };

    class Entry
    {
    public:
        Entry(CEStatsDataSource* source, AnaObject* object, int kind);
        ~Entry();
        // The values in the data source's current frame, computed when the frame has none yet; an
        // empty list when the frame cannot be read.
        std::vector<AnaObjectPropertyInfo>& GetValues();
        int GetKind() const { return m_kind; }
        AnaObject* GetObject() const { return m_object; }
        AnaObject* GetClone() const { return m_clone.get(); }
        void DeleteClone() { m_clone.reset(); }

    private:
        int m_kind;
        CEStatsDataSource* m_source;
        AnaObject* m_object;
        std::unique_ptr<AnaObject> m_clone;
        std::vector<AnaObjectPropertyInfo> m_none;
    };

    explicit CEStatsDataSource(ThermoDoc* doc);
    ~CEStatsDataSource() override;
    CEStatsDataSource(const CEStatsDataSource&) = delete;
    CEStatsDataSource& operator=(const CEStatsDataSource&) = delete;

    ThermoDoc* GetDocument() const { return m_doc; }
    // A new index drops the kept picture.
    void SetFrame(int frameIndex);
    int GetFrame() const { return m_frame; }
    // The current frame's picture, loaded on first need; null when the frame cannot be read.
    ThermoPicture* GetFramePicture();
    Entry* GetEntry(AnaObject* object, bool create);
    // The object's entry goes with its values on every frame.
    void ForgetObject(AnaObject* object);
    // The object's values are computed anew on every frame (after it changed).
    void ClearObject(AnaObject* object);
    void ClearAll();
    // How often an object was evaluated on a frame.
    int GetEvaluationCount() const { return m_evaluations; }

    // A frame index may name another frame, or the frame another state of the image, once frames
    // are inserted, removed or sorted or the composite image or mask changes: the kept picture goes.
    void OnAppMessage(const AppMessage& message) override;

private:
    friend class Entry;
    void ForEachFrameData(int kind, bool remove);

    ThermoDoc* m_doc;
    std::unique_ptr<AnaObjectOwnerThermoDoc> m_owner;
    int m_frame = 0;
    CRefcountPtr<ThermoDocAllocator> m_allocator;
    CRefcountPtr<ThermoPicture> m_picture;
    std::map<AnaObject*, std::unique_ptr<Entry>> m_entries;
    int m_evaluations = 0;
};

// The text of one grid column: one property of one object, row 0 the caption row and row k the
// frame k - 1.
class CEStatsTextProvider : public CEntryItemText::IDataProvider
{
public:
    CEStatsTextProvider(AnaObject* object, const CString& propertyId, CEStatsDataSource* source);

    // An empty text for a negative row, a frame that cannot be read or an id the object does not offer.
    CString GetText(int row) override;
    // The property's caption as the object names it.
    CString GetCaption();
    AnaObject* GetObject() const { return m_object; }
    const CString& GetPropertyId() const { return m_propertyId; }

private:
    AnaObject* m_object;
    CString m_propertyId;
    CEStatsDataSource* m_source;
    int m_lastPosition = -1;
};
} // namespace quarnet
