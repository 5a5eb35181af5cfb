#pragma once
// Mouse tools of the analysis view and their manager. A tool handles the mouse and keyboard
// messages of the window it is attached to (the analysis view) while it is the active tool; the
// drawing tools place shapes on the image under the mouse, the selection tool selects, moves and
// deletes them. Tools are grouped (spots, lines, areas, notes): a group's split button runs its
// current tool and offers the others in its menu. Programs register their tools and groups, each
// bound to its command id; the manager owns them.

#include "ovlogic/OvShape.h"
#include "win/Geometry.h"
#include "win/Types.h"

#include <memory>
#include <vector>

class CCmdUI;
class CMenu;
class CWnd;

namespace quarnet
{
class COvAnalysisView;
class CMeasurement;
class COvToolManager;

// What a tool tells whoever listens about the shapes it makes or changes.
class IOvShapeEventSink
{
public:
    // kind: 1 a shape was placed, 2 changed, 3 the tool was cancelled.
    virtual int OnToolShapeEvent(COvShape* /*shape*/, int /*kind*/) { return 1; }

protected:
    ~IOvShapeEventSink() = default;
};

class COvTool
{
public:
    COvTool();
    virtual ~COvTool();
    COvTool(const COvTool&) = delete;
    COvTool& operator=(const COvTool&) = delete;

    // The command that selects the tool.
    virtual UINT GetCommandId() const = 0;

    // Attached by the manager to the view it works in (null: detached).
    void Attach(COvAnalysisView* view) { m_view = view; }
    COvAnalysisView* GetView() const { return m_view; }
    COvToolManager* GetManager() const { return m_manager; }

    // The tool became active or stops being active (a placement in progress is dropped).
    virtual void Activate() {}
    virtual void Deactivate() { Cancel(); }
    virtual void Cancel();

    // Messages of the view, window coordinates; TRUE when the tool handled them (the view's default
    // handling then stays out). handled is set when a menu or command was shown or run.
    virtual BOOL OnLButtonDown(UINT flags, CPoint point);
    virtual BOOL OnMouseMove(UINT flags, CPoint point);
    virtual BOOL OnLButtonUp(UINT flags, CPoint point);
    virtual BOOL OnLButtonDblClk(UINT flags, CPoint point);
    virtual BOOL OnRButtonDown(UINT flags, CPoint point);
    virtual BOOL OnKeyDown(UINT key, UINT repeat, UINT flags);
    // point (-1, -1): asked from the keyboard.
    virtual BOOL OnContextMenu(CWnd* window, CPoint point);
    virtual BOOL OnCommand(UINT id);
    virtual BOOL OnUpdateCommand(UINT id, CCmdUI* cmdUI);
    // The cursor's resource id over the point (IDC_ARROW style ids of platform/afx).
    virtual LPCTSTR GetCursor(CPoint point) const;

    // Whether the last message made the tool show a menu or run a command.
    BOOL WasMenuShown() const { return m_menuShown; }
    void SetMenuShown(BOOL shown) { m_menuShown = shown; }

    // The shape being placed (null when none).
    const COvShapePtr& GetPending() const { return m_pending; }

protected:
    friend class COvToolManager;
    // The measurement the point lies on and the point in its image (false when none).
    bool FindImagePoint(CPoint client, CMeasurement*& measurement, CPoint& image) const;
    // Places a finished shape on the measurement (undoable), selects and focuses it.
    void Place(CMeasurement* measurement, COvShapePtr shape);
    // Moves the last point of the shape being placed to the client point, kept on its image.
    BOOL MovePendingEnd(CPoint point);

    COvAnalysisView* m_view = nullptr;
    COvToolManager* m_manager = nullptr;
    CMeasurement* m_target = nullptr;
    COvShapePtr m_pending;
    BOOL m_menuShown = FALSE;
};

// Selects shapes by click or frame, moves them by drag, deletes them with Delete.
class COvToolSelect : public COvTool
{
public:
    COvToolSelect();
    BOOL OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void Cancel() override;

private:
    COvShapePtr m_moving;
    COvShapePtr m_before;
    CPoint m_start{0, 0};
    CPoint m_lastImage{0, 0};
    bool m_moved = false;
};

// Connects one place of all images the view shows (a click on one of them): each image the pixel
// lies on gets a spot there, all with one name, the lowest that none of them carries yet. The
// clicked image and the images in memory get theirs at once; the others in steps between the
// user's input (the view's pending work), with only their size and shapes read, never their pixels.
class COvToolConnect : public COvTool
{
public:
    COvToolConnect();
    BOOL OnLButtonDown(UINT flags, CPoint point) override;
};

// Places a spot where the left button goes down.
class COvToolSpot : public COvTool
{
public:
    COvToolSpot();
    BOOL OnLButtonDown(UINT flags, CPoint point) override;
};

// Lines: poly 1 a polyline (a click for each point, a double click or Enter ends it), else a
// line dragged from the press to the release, kept horizontal (horizontal 1) or vertical
// (vertical 1) when asked.
class COvToolLine : public COvTool
{
public:
    COvToolLine(int poly, int horizontal, int vertical);
    BOOL OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    int GetLineKind() const;

private:
    int m_poly, m_horizontal, m_vertical;
};

// Rectangles (ellipse 0) and ellipses (1), dragged corner to corner.
class COvToolAreaRect : public COvTool
{
public:
    explicit COvToolAreaRect(int ellipse);
    BOOL OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnLButtonUp(UINT flags, CPoint point) override;

private:
    int m_ellipse;
};

// Polygons: a click for each corner; a double click or Enter closes it (three corners at least).
class COvToolAreaPolygon : public COvTool
{
public:
    COvToolAreaPolygon();
    BOOL OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL OnKeyDown(UINT key, UINT repeat, UINT flags) override;
};

// Notes (withText 1: a text at the click, "Note" until edited) and arrows (0: dragged from the
// head to the tail).
class COvToolNote : public COvTool
{
public:
    explicit COvToolNote(int withText);
    BOOL OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnLButtonUp(UINT flags, CPoint point) override;

private:
    int m_withText;
};

// A group of tools behind one split button.
class COvToolGroup
{
public:
    explicit COvToolGroup(UINT defaultTool) : m_current(defaultTool) {}
    virtual ~COvToolGroup() = default;

    virtual UINT GetCommandId() const = 0;
    virtual BOOL ContainsTool(UINT id) const = 0;
    // The group's menu: a menu resource and the index of its submenu.
    virtual void GetMenu(UINT& resource, int& submenu) const = 0;
    // Prepares the loaded submenu before it is shown; the base changes nothing.
    virtual void PrepareMenu(CMenu* /*menu*/) {}
    // The icon-strip position of a tool of the group, -1 for none.
    virtual int GetIconIndex(UINT id) const = 0;

    UINT GetCurrentTool() const { return m_current; }
    void SetCurrentTool(UINT id)
    {
        if (ContainsTool(id))
            m_current = id;
    }

private:
    UINT m_current;
};

class COvToolManager
{
public:
    COvToolManager();
    virtual ~COvToolManager();
    COvToolManager(const COvToolManager&) = delete;
    COvToolManager& operator=(const COvToolManager&) = delete;

    // The manager owns what it is given; the first tool registered is the active one until
    // another is chosen.
    void RegisterTool(COvTool* tool);
    void RegisterGroup(COvToolGroup* group);

    COvTool* GetTool(UINT id) const;
    // The group of a group command or of one of its tools; null for none.
    COvToolGroup* GetGroup(UINT id) const;
    const std::vector<std::unique_ptr<COvTool>>& GetTools() const { return m_tools; }
    const std::vector<std::unique_ptr<COvToolGroup>>& GetGroups() const { return m_groups; }

    COvTool* GetActiveTool() const { return m_active; }
    UINT GetActiveToolId() const { return m_active ? m_active->GetCommandId() : 0; }
    // Makes the tool of the id active (and the current one of its group); false for an unknown
    // id.
    BOOL SetActiveTool(UINT id);

    // Attaches every tool to the view, and the view to the manager (null detaches both).
    void AttachView(COvAnalysisView* view);
    COvAnalysisView* GetView() const { return m_view; }

    // Checks the active tool and enables the tools' items of a menu that holds them.
    void PrepareAnalysisMenu(CMenu* menu) const;

private:
    std::vector<std::unique_ptr<COvTool>> m_tools;
    std::vector<std::unique_ptr<COvToolGroup>> m_groups;
    COvTool* m_active = nullptr;
    COvAnalysisView* m_view = nullptr;
};
} // namespace quarnet
