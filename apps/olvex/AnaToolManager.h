#pragma once
// The analyser's tools: the selection, connection, spot, four line, three area, note and arrow
// tools bound to their commands, in four groups behind split buttons (spots, lines, areas,
// notes) with their drop-down menus and icons. The selection tool adds the analyser's context
// menus of the image and of a shape, the double click that runs a shape's default command or
// opens the image's parameters, and the shape commands.

#include "ovlogic_desk/OvToolManager.h"

#include <initializer_list>

class CWnd;
class CXTPControls;

namespace quarnet
{
// The commands of the tools and groups.
enum EAnaToolCommand : UINT
{
    ID_TOOL_SELECT = 32833,
    ID_TOOL_CONNECT = 32834,
    ID_TOOL_SPOT = 32890,
    ID_TOOL_FREE_LINE = 32850,
    ID_TOOL_HORIZONTAL_LINE = 32851,
    ID_TOOL_VERTICAL_LINE = 32852,
    ID_TOOL_POLYLINE = 32853,
    ID_TOOL_RECTANGLE = 33078,
    ID_TOOL_ELLIPSE = 33079,
    ID_TOOL_POLYGON = 33080,
    ID_TOOL_NOTE = 33053,
    ID_TOOL_ARROW = 33055,
    ID_GROUP_SPOTS = 32862,
    ID_GROUP_LINES = 32860,
    ID_GROUP_AREAS = 32861,
    ID_GROUP_NOTES = 33054,
    ID_IMAGE_PARAMETERS = 32981,
    ID_SHAPE_DELETE = 32883,
    ID_SHAPE_COMMAND_FIRST = 32982,
    ID_SHAPE_COMMAND_LAST = 33011
};

class CAnaToolSelect : public COvToolSelect, public IOvShapeEventSink
{
public:
    // owner: the window of the menus' commands (null: the main window); imagePopup: the image
    // menu's popup in menu 146.
    CAnaToolSelect(CWnd* owner, int imagePopup);
    ~CAnaToolSelect() override;
    UINT GetCommandId() const override { return ID_TOOL_SELECT; }

    BOOL OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL OnContextMenu(CWnd* window, CPoint point) override;
    BOOL OnCommand(UINT id) override;
    BOOL OnUpdateCommand(UINT id, CCmdUI* cmdUI) override;

    // The menus as the tool would show them (the caller owns the loaded menu): the image menu
    // and the shape's menu; null when menu 146 is missing.
    CMenu* BuildImageMenu(CMenu& resource) const;
    CMenu* BuildShapeMenu(CMenu& resource, const COvShape& shape) const;

private:
    CWnd* Owner() const;
    void ShowImageMenu(CPoint screen);
    void ShowShapeMenu(const COvShapePtr& shape, CPoint screen);

    CWnd* m_owner;
    int m_imagePopup;
};

#define QUARNET_ANA_TOOL(Name, Base, Id, ...)                                                                          \
    class Name : public Base, public IOvShapeEventSink                                                                 \
    {                                                                                                                  \
    public:                                                                                                            \
        Name() : Base(__VA_ARGS__) {}                                                                                  \
        ~Name() override = default;                                                                                    \
        UINT GetCommandId() const override { return Id; }                                                              \
    };

QUARNET_ANA_TOOL(CAnaToolConnect, COvToolConnect, ID_TOOL_CONNECT)
QUARNET_ANA_TOOL(CAnaToolSpot, COvToolSpot, ID_TOOL_SPOT)
QUARNET_ANA_TOOL(CAnaToolFreeLine, COvToolLine, ID_TOOL_FREE_LINE, 0, 0, 0)
QUARNET_ANA_TOOL(CAnaToolHorizontalLine, COvToolLine, ID_TOOL_HORIZONTAL_LINE, 0, 1, 0)
QUARNET_ANA_TOOL(CAnaToolVerticalLine, COvToolLine, ID_TOOL_VERTICAL_LINE, 0, 0, 1)
QUARNET_ANA_TOOL(CAnaToolPolyline, COvToolLine, ID_TOOL_POLYLINE, 1, 0, 0)
QUARNET_ANA_TOOL(CAnaToolRectangle, COvToolAreaRect, ID_TOOL_RECTANGLE, 0)
QUARNET_ANA_TOOL(CAnaToolEllipse, COvToolAreaRect, ID_TOOL_ELLIPSE, 1)
QUARNET_ANA_TOOL(CAnaToolPolygon, COvToolAreaPolygon, ID_TOOL_POLYGON)
QUARNET_ANA_TOOL(CAnaToolNote, COvToolNote, ID_TOOL_NOTE, 1)
QUARNET_ANA_TOOL(CAnaToolArrow, COvToolNote, ID_TOOL_ARROW, 0)
#undef QUARNET_ANA_TOOL

class CAnaToolGroupSpots : public COvToolGroup
{
public:
    CAnaToolGroupSpots() : COvToolGroup(ID_TOOL_SPOT) {}
    UINT GetCommandId() const override { return ID_GROUP_SPOTS; }
    BOOL ContainsTool(UINT id) const override { return id == ID_TOOL_SPOT; }
    void GetMenu(UINT& resource, int& submenu) const override;
    int GetIconIndex(UINT) const override { return 3; }
};

class CAnaToolGroupLines : public COvToolGroup
{
public:
    CAnaToolGroupLines() : COvToolGroup(ID_TOOL_FREE_LINE) {}
    UINT GetCommandId() const override { return ID_GROUP_LINES; }
    BOOL ContainsTool(UINT id) const override { return id >= ID_TOOL_FREE_LINE && id <= ID_TOOL_POLYLINE; }
    void GetMenu(UINT& resource, int& submenu) const override;
    void PrepareMenu(CMenu*) override {}
    int GetIconIndex(UINT id) const override { return static_cast<int>(id) - 32844; }
};

class CAnaToolGroupAreas : public COvToolGroup
{
public:
    CAnaToolGroupAreas() : COvToolGroup(ID_TOOL_RECTANGLE) {}
    UINT GetCommandId() const override { return ID_GROUP_AREAS; }
    BOOL ContainsTool(UINT id) const override { return id >= ID_TOOL_RECTANGLE && id <= ID_TOOL_POLYGON; }
    void GetMenu(UINT& resource, int& submenu) const override;
    void PrepareMenu(CMenu*) override {}
    int GetIconIndex(UINT id) const override { return static_cast<int>(id) - 33061; }
};

class CAnaToolGroupNotes : public COvToolGroup
{
public:
    CAnaToolGroupNotes() : COvToolGroup(ID_TOOL_NOTE) {}
    UINT GetCommandId() const override { return ID_GROUP_NOTES; }
    BOOL ContainsTool(UINT id) const override { return id == ID_TOOL_NOTE || id == ID_TOOL_ARROW; }
    void GetMenu(UINT& resource, int& submenu) const override;
    void PrepareMenu(CMenu*) override {}
    int GetIconIndex(UINT id) const override { return id == ID_TOOL_NOTE ? 11 : id == ID_TOOL_ARROW ? 10 : -1; }
};

class CAnaToolManager : public COvToolManager
{
public:
    // owner: the selection tool's command window (null: the main window); imagePopup: 0 in the
    // analyser view, 1 in the in-place image editor.
    CAnaToolManager(CWnd* owner, int imagePopup);

    // Adds a split button per tool group to a tool bar's controls: its menu is the group's, its
    // icon the group's current tool. False when the bar refused a button.
    bool AddGroupButtons(CXTPControls* controls, std::initializer_list<UINT> groups);
};
} // namespace quarnet
