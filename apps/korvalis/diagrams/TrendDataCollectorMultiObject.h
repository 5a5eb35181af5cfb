#pragma once
// The values of spots, lines and areas over the frames of the document: each frame is evaluated on
// private clones of the objects, placed on a picture of that frame, and its values stay on the frame
// until something invalidates them. Statistics, names, curve styles and the table of values come
// from here, and one data source draws one value of one object as one curve.

#include "basalt/RefCount.h"
#include "korvalis/diagrams/ZpTrend.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace quarnet
{
class AnaFilterList;
class AnaObjectOwner;
class CZpTrendSelectedObjects;
class FilterOutsideAccess;
class ThermoDocAllocator;
class ThermoPicture;

// For each object position, the value indexes a trend shows.
using TrendValueMap = std::map<int, std::vector<int>>;

struct TrendCurveStyle
{
    COLORREF color = 0;
    double width = 1.0;
    int dash = 0;
};

// The curve colours: one per object position (modulo 6), one per area value (modulo 3).
COLORREF TrendObjectColor(int position);
COLORREF TrendValueColor(int valueIndex);

// One trended object with its private clone.
class TrendDataObject
{
public:
    explicit TrendDataObject(AnaObject* object) : m_object(object) {}
    virtual ~TrendDataObject();
    TrendDataObject(const TrendDataObject&) = delete;
    TrendDataObject& operator=(const TrendDataObject&) = delete;

    // Whether the document object is an automatic hot or cold spot, which kind and its place.
    virtual bool GetAutoSpotKind(bool& hot, int& place) const;
    virtual void SetPosition(const POINT& /*point*/) {}
    virtual int GetValueCount() const = 0;
    virtual CString GetName(int valueIndex, int form) const = 0;
    virtual TrendCurveStyle GetCurveStyle(int position, int valueIndex) const = 0;
    // A fresh clone of the document object in the owner.
    virtual void CloneFor(AnaObjectOwner* owner);
    // The values of the object on the picture, written from values[0] on.
    virtual void Evaluate(ThermoPicture& picture, AnaFilterList* imageFilters, FilterOutsideAccess* access,
                          double* values, int frame) = 0;

    AnaObject* GetObject() const { return m_object; }
    AnaObject* GetClone() const { return m_clone.get(); }

protected:
    AnaObject* m_object;
    std::unique_ptr<AnaObject> m_clone;
};

class TrendDataObjectPoint : public TrendDataObject
{
public:
    using TrendDataObject::TrendDataObject;
    bool GetAutoSpotKind(bool& hot, int& place) const override;
    void SetPosition(const POINT& point) override;
    int GetValueCount() const override { return 1; }
    CString GetName(int valueIndex, int form) const override;
    TrendCurveStyle GetCurveStyle(int position, int valueIndex) const override;
    void Evaluate(ThermoPicture& picture, AnaFilterList* imageFilters, FilterOutsideAccess* access, double* values,
                  int frame) override;
};

// An area or a line: minimum (value index 0), maximum (1) and average (2).
class TrendDataObjectArea : public TrendDataObject
{
public:
    using TrendDataObject::TrendDataObject;
    int GetValueCount() const override { return 3; }
    CString GetName(int valueIndex, int form) const override;
    TrendCurveStyle GetCurveStyle(int position, int valueIndex) const override;
    void Evaluate(ThermoPicture& picture, AnaFilterList* imageFilters, FilterOutsideAccess* access, double* values,
                  int frame) override;
};

// The trended objects by position: spots first, then lines, then areas, each by index. A removed
// object leaves its position empty; offsets and the total do not change.
class TrendDataObjectList
{
public:
    void Build(const std::vector<AnaObject*>& objects);
    void Remove(AnaObject* object);
    int GetCount() const { return static_cast<int>(m_objects.size()); }
    TrendDataObject* GetTrended(int position) const;
    AnaObject* GetObject(int position) const;
    int GetOffset(int position) const;
    int GetTotal() const { return m_total; }

private:
    std::vector<std::unique_ptr<TrendDataObject>> m_objects;
    std::vector<AnaObject*> m_documentObjects;
    std::vector<int> m_offsets;
    int m_total = 0;
};

class TrendDataCollectorMultiObject : public TrendDataCollector
{
public:
    // The record of one frame.
    class data_object : public IDestroyable
    {
    public:
        std::vector<double> values;
        // Set for frames passed over after the user cancelled a collection.
        int invalid = 0;
    };

    // What a frame has.
    enum FrameState
    {
        FrameValues = 0,     // values computed
        FrameUnreadable = 1, // its picture could not be made: no values, tried again next time
        FrameInvalid = 2,    // passed over after a cancel: curves, statistics and table end here
    };

    TrendDataCollectorMultiObject(ThermoDoc* document, const std::vector<AnaObject*>& objects);
    TrendDataCollectorMultiObject(ThermoDoc* document, const CZpTrendSelectedObjects& selection);
    ~TrendDataCollectorMultiObject() override;

    void OnAppMessage(const AppMessage& message) override;
    IDestroyable* CreateFrameData() override { return new data_object; }

    // Kind 1 invalidates every value, kind 2 the statistics; both answer 1. Other kinds pass.
    int Invalidate(int kind);
    // Evaluates every sampled frame that needs it, with a cancellable progress display.
    void CollectAll();
    // The frame's values (none unless the state is FrameValues).
    const std::vector<double>* GetFrameValues(int frame, FrameState* state = nullptr);
    bool GetValue(int frame, int position, int valueIndex, double& value, FrameState* state = nullptr);
    void ComputeStatistics();
    bool GetStatistics(int position, int valueIndex, double& min, double& max, double& avg);
    bool GetOverallStatistics(const TrendValueMap& map, double& min, double& max, double& avg);

    AnaObject* GetObject(int position) const { return m_list.GetObject(position); }
    const TrendDataObjectList& GetList() const { return m_list; }
    CString GetValueName(int position, int valueIndex, bool withUnit) const;
    TrendCurveStyle GetCurveStyle(int position, int valueIndex) const;
    void GetObjectNames(std::vector<CString>& captions, std::vector<CString>& names) const;
    void WriteCsv(CCSVBase& csv);

    // Moves every automatic spot to the pixel at its place in the list of its kind; a spot whose
    // place is not in the list keeps its position.
    void PlaceAutomaticSpots(const std::vector<CPoint>& hot, const std::vector<CPoint>& cold);

    bool IsCollected() const { return m_collected != 0; }
    // How many frame pictures were made (for tests of the caching).
    int GetEvaluationCount() const { return m_evaluations; }

private:
    struct Statistic
    {
        double min, max, sum;
        int64_t count;
    };
    bool HasAutoSpots() const;
    CRect LoadRegion() const;
    // Makes the frame's picture and evaluates it into the record; false when no picture was made.
    bool EvaluateFrame(int frame, data_object& record);

    TrendDataObjectList m_list;
    CRefcountPtr<ThermoDocAllocator> m_allocator;
    int m_collected = 0;
    int m_statistics = 0;
    std::vector<std::vector<Statistic>> m_table;
    int m_evaluations = 0;
};

// One value of one trended object as one curve.
class CZpTrendSourceObjectValue : public CZpTrendSource
{
public:
    CZpTrendSourceObjectValue(TrendDataCollectorMultiObject* collector, int position, int valueIndex,
                              const TrendValueMap& map);

    bool GetAxisRange(double& min, double& max, int axis) override;
    void NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high) override;
    bool GetInfoLine(int index, CString& caption, CString& value, COLORREF& color, int group) override;
    int OnAppMessage(const AppMessage& message) override;
    bool GetValueAt(int frame, CString& value, CString& name, COLORREF& color) override;

    int GetPosition() const { return m_position; }
    int GetValueIndex() const { return m_valueIndex; }
    TrendDataCollectorMultiObject* GetMultiCollector() const { return m_multi; }

private:
    TrendDataCollectorMultiObject* m_multi;
    int m_position;
    int m_valueIndex;
    TrendValueMap m_map;
};
} // namespace quarnet
