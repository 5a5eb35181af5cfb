#pragma once
// The tools that put new analysis objects on the thermogram: spots, lines and polylines, the cross
// line, areas, the clip rectangle, rulers, measures and drawings. Each is the selection tool while
// it is not making an object; it hears the application messages so that it forgets an object
// removed under it, and some keep document state in step with their objects.

#include "korvalis/document/AnaToolSelect.h"
#include "korvalis/document/DirtyArea.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <vector>

namespace quarnet
{
class AnaObject;
class ThermoFrame;

class AnaToolObject : public AnaToolSelect, public AppMessageSubscriber
{
public:
    // objectType: the type id of the objects the tool makes.
    explicit AnaToolObject(int objectType);
    ~AnaToolObject() override;

    int GetObjectType() const { return m_objectType; }
    // The object under construction and its label (none when the tool makes nothing now).
    AnaObject* GetObject() const { return m_object; }
    AnaObject* GetLabel() const { return m_label; }

    // --- virtual operations added to the tools' own, in their fixed order ---
    // The new object at the view point (degenerate: the point itself); none where the tool makes
    // nothing.
    virtual AnaObject* CreateObject(CPoint viewPoint);

    void OnAppMessage(const AppMessage& message) override;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnContextMenu(CWnd* window, CPoint point);

    // The image point under a view point, and whether it lies on the thermogram on show.
    CPoint ViewToImage(CPoint viewPoint) const;
    bool IsInsideImage(CPoint imagePoint) const;
    // Drops the object and label pointers when the document no longer holds them.
    bool CheckObject();
    void Forget();
    // The object is told it was added, and 26 announces it.
    void Announce(AnaObject* object);
    // The label the label defaults ask for on every new object; the area becomes its region.
    void AutoLabel(DirtyArea* area = nullptr);
    // The object (with its label) is one undo step; the document is modified; both are forgotten.
    void Record();
    // The object goes into the container, refreshed, selected alone and active.
    void Place();
    void Redraw(AnaObject* object, bool now);
    void RedrawSelection(bool now);
    ThermoFrame* GetFrame() const;

    AnaObject* m_object = nullptr;
    AnaObject* m_label = nullptr;
    int m_objectType;
};

// Spots: a press makes the spot, a drag moves it, the release records it.
class AnaToolPoint : public AnaToolObject
{
public:
    static constexpr UINT kKind = 33518;
    AnaToolPoint();
    UINT GetKind() const override { return kKind; }
    AnaObject* CreateObject(CPoint viewPoint) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
};

// The cross line: a press makes it, a drag moves its crossing, the release records it.
class AnaToolLineCross : public AnaToolObject
{
public:
    static constexpr UINT kKind = 34;
    AnaToolLineCross();
    UINT GetKind() const override { return kKind; }
    AnaObject* CreateObject(CPoint viewPoint) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnAppMessage(const AppMessage& message) override;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);

    DirtyArea m_region;
};

// The tools that make their object point by point: lines and polylines, and (derived) areas,
// rulers, measures and arrows. A two-point object is made by a press, a drag and a release, or by
// two clicks; an open polyline gains a point per press and ends when the tool stops being current.
class AnaToolPolyline : public AnaToolObject
{
public:
    // Point modes: a two-point line, an open polyline, a horizontal and a vertical line.
    enum PointMode : int
    {
        e_TwoPoints = 3,
        e_Open = 4,
        e_Horizontal = 5,
        e_Vertical = 6
    };

    AnaToolPolyline(int objectType, int pointMode);
    UINT GetKind() const override;
    AnaObject* CreateObject(CPoint viewPoint) override;
    void OnActivate(bool active) override;
    void CancelTracking() override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    // --- added in this order ---
    // Whether the object is complete after a release.
    virtual bool CanFinish() const;
    // The construction ends: a degenerate object is taken away.
    virtual void FinishObject();

    int GetPointMode() const { return m_pointMode; }
    int GetHandle() const { return m_handle; }
    bool IsAdded() const { return m_added != 0; }
    // New profile lines show their profile on the image (the profile group's flag).
    bool GetOnImageProfiles() const { return m_onImageProfiles != 0; }
    void SetOnImageProfiles(bool on) { m_onImageProfiles = on ? 1 : 0; }

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    // The object's vertex at the view point; the new vertex becomes the dragged handle.
    virtual void AddPointAt(CPoint viewPoint);
    // After a press that left an object: the handle the drag moves may change (areas).
    virtual void AfterPress() {}

    int m_handle = 0;
    CPoint m_handlePoint;
    int m_onImageProfiles = 0;
    int m_pointMode;
    int m_added = 0;
    DirtyArea m_region;
};

// Areas of one area type (rectangle, ellipse, circle, polygon).
class AnaToolAreaImpl : public AnaToolPolyline
{
public:
    explicit AnaToolAreaImpl(int areaType);
    UINT GetKind() const override;
    AnaObject* CreateObject(CPoint viewPoint) override;
    int GetAreaType() const { return m_areaType; }

protected:
    // Rectangle kinds drag the corner the view shows at the bottom right.
    void AfterPress() override;

    int m_areaType;
};

class AnaToolArea : public AnaToolAreaImpl
{
public:
    using AnaToolAreaImpl::AnaToolAreaImpl;
};

// The clip rectangle: at most one exists, so a new one replaces the last.
class AnaToolClipRect : public AnaToolAreaImpl
{
public:
    static constexpr UINT kKind = 33517;
    AnaToolClipRect();
    UINT GetKind() const override { return kKind; }
    AnaObject* CreateObject(CPoint viewPoint) override;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
};

// Rulers of one ruler type (free, horizontal, vertical). The rulers of the document make its
// coordinate system; after a ruler is drawn the tool hands over to the one that draws the next.
class AnaToolRuler : public AnaToolPolyline
{
public:
    explicit AnaToolRuler(int rulerType);
    UINT GetKind() const override;
    AnaObject* CreateObject(CPoint viewPoint) override;
    void UpdateToolButton(CCmdUI* item, bool current) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnAppMessage(const AppMessage& message) override;
    int GetRulerType() const { return m_rulerType; }

private:
    // The document's coordinate system from its rulers; the message is about the ruler given,
    // which with removing is left out.
    void RebuildCoordinateSystem(AnaObject* about, bool removing, bool shareUnit);

    int m_rulerType;
};

// Measure lines and angles; they follow the document's coordinate system.
class AnaToolMeasure : public AnaToolPolyline
{
public:
    explicit AnaToolMeasure(int measureType);
    UINT GetKind() const override { return m_measureType == e_MeasureAngleType ? 47 : 46; }
    AnaObject* CreateObject(CPoint viewPoint) override;
    bool CanFinish() const override;
    void OnAppMessage(const AppMessage& message) override;
    int GetMeasureType() const { return m_measureType; }

protected:
    void AddPointAt(CPoint viewPoint) override;

private:
    static constexpr int e_MeasureAngleType = 16;
    int m_measureType;
};

// Arrows: an open polyline drawn point by point.
class AnaToolDrawArrow : public AnaToolPolyline
{
public:
    AnaToolDrawArrow();
    UINT GetKind() const override { return 222; }
    AnaObject* CreateObject(CPoint viewPoint) override;
};

// Drawn rectangles, ellipses and notes.
class AnaToolDrawBox : public AnaToolAreaImpl
{
public:
    explicit AnaToolDrawBox(int boxType);
    UINT GetKind() const override;
    AnaObject* CreateObject(CPoint viewPoint) override;
    int GetBoxType() const { return m_boxType; }

private:
    int m_boxType;
};
} // namespace quarnet
