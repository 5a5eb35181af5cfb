#pragma once
// The commands of the analysis view as a frame offers them: tool and tool-group selection with
// their button states, the selection and deletion of shapes, the shape commands of the selected
// shape, sorting, and the image's analysis dialogs (parameters, fusion, enhanced details, dew
// point) and searches (hottest spot, hot and cold spots).

#include "win/Types.h"

class CCmdUI;
class CMenu;
class CWnd;
class CXTPCommandBars;

namespace quarnet
{
class COvAnalysisView;
class COvToolManager;
class CMeasurement;

class COvAnalysisViewUI
{
public:
    // Sort commands of the images (FillSortMenu, Sort).
    enum ESort : UINT
    {
        ID_SORT_BY_NAME = 53304,
        ID_SORT_BY_DATE = 53305
    };
    // The first shape command; a shape numbers its commands from here.
    static constexpr UINT kFirstShapeCommand = 32982;
    static constexpr UINT kLastShapeCommand = 33011;
    // The image parameters command (the image menu's default item).
    static constexpr UINT ID_IMAGE_PARAMETERS = 32981;

    COvAnalysisViewUI(COvAnalysisView& view, COvToolManager& tools);
    ~COvAnalysisViewUI();

    COvAnalysisView& GetView() const { return m_view; }
    COvToolManager& GetToolManager() const { return m_tools; }

    // --- tools ---
    // The tool of the id becomes the active one; the bars (may be null) show it.
    void SelectTool(CXTPCommandBars* bars, UINT id);
    // A tool of a group: it becomes active and its group's current one, and the group's buttons
    // in the bars show its icon.
    void SelectSubTool(CXTPCommandBars* bars, UINT id);
    // The group's current tool becomes active.
    void SelectToolGroup(CXTPCommandBars* bars, UINT groupId);
    // Checked while the tool is active; enabled with a focused measurement.
    void UpdateTool(CCmdUI* cmdUI) const;
    // Checked while a tool of the group is active.
    void UpdateToolGroup(CCmdUI* cmdUI) const;
    // Sets the icon of every control of the group in the bars to its current tool's.
    void UpdateGroupIcons(CXTPCommandBars* bars) const;

    // --- shapes ---
    void SelectAllShapes();
    void DeleteAllShapes();
    void DeleteSelectedShapes();
    // kind: COvShape::EKind.
    void SelectShapes(int kind);
    void DeleteShapes(int kind);
    // Enabled when the focused measurement has shapes (of the kind; 0 any).
    void OnUpdateWhenShapes(CCmdUI* cmdUI, int kind = 0) const;
    void OnUpdateWhenSelected(CCmdUI* cmdUI) const;
    void OnUpdateWhenFocusedMeasurement(CCmdUI* cmdUI) const;
    // Shape commands 32982 .. 33011 on the selected shape of the focused measurement.
    BOOL ExecuteShapeCommand(UINT id);
    void UpdateShapeCommand(CCmdUI* cmdUI) const;

    // --- sorting ---
    void Sort(UINT id);
    void UpdateSort(CCmdUI* cmdUI) const;
    UINT GetSort() const { return m_sort; }
    // Appends the sort commands to the menu (flags 1: a separator before them when the menu is
    // not empty).
    void FillSortMenu(CMenu* menu, int flags) const;

    // --- image analysis ---
    // The image's parameters (emissivity, ambient temperature) in a dialog, undoable.
    void ShowImageParametersUI();
    void OnUpdateImageParametersUI(CCmdUI* cmdUI) const;
    // Fusion with the visual counterpart: switches the visual layer on or off.
    void VisualLayerUI();
    void UpdateVisualLayerUI(CCmdUI* cmdUI) const;
    // Enhanced details (edges of the visual image over the infrared one).
    void VisualMSX();
    void UpdateVisualMSXUI(CCmdUI* cmdUI) const;
    BOOL IsFusionOn() const { return m_fusion; }
    BOOL IsMSXOn() const { return m_msx; }
    // A spot on the hottest pixel of the focused image; answers it (null without an image).
    void FindHottestSpot();
    // Spots on the hottest and the coldest pixel.
    void FindHotSpots();
    // The dew point dialog of the image (air temperature and humidity); spots below the dew
    // point are marked.
    void DewPointUI();

private:
    CMeasurement* Focused() const;

    COvAnalysisView& m_view;
    COvToolManager& m_tools;
    UINT m_sort = ID_SORT_BY_NAME;
    BOOL m_fusion = FALSE;
    BOOL m_msx = FALSE;
};
} // namespace quarnet
