#pragma once
// The 3D view window: the temperatures of a thermogram as a surface, lattice or cloud of dots in the
// colours of a palette scale, turned by dragging with the left mouse button. It tells its parent
// about every change of the scene the user made (message 1171), and copies, prints and exports
// what it shows.

#include "afx/Wnd.h"
#include "basalt/RefCount.h"
#include "kalo/core/PalScale.h"
#include "kalo3d/Kalo3dRenderer.h"
#include "kalo3d/Kalo3dScene.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class CThermo;

class C3DKaloImageView : public CWnd, public PalScaleEventSink
{
public:
    // Sent to the parent after the user changed the scene (wParam and lParam 0).
    static constexpr UINT WM_KALO3D_SCENE_CHANGED = 1171;
    // Export formats: 1 PNG, 2 JPEG.
    enum : int
    {
        e_ExportPng = 1,
        e_ExportJpeg = 2
    };

    C3DKaloImageView();
    ~C3DKaloImageView() override;

    BOOL Create(CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_VISIBLE);

    // The scale whose palette and range colour and lift the mesh; with follow 1 the view repaints
    // when the scale changes. Null shows grey. The scale must outlive the view or be replaced first.
    void SetPalScale(PalScale* scale, int follow);
    // The thermogram to show (shared, may be null); flags are reserved (0).
    void SetThermo(CThermo* thermo, int flags);
    CThermo* GetThermo() const { return m_thermo; }

    void SetDisplayMode(e_Kalo3dDisplayMode mode);
    e_Kalo3dDisplayMode GetDisplayMode() const { return m_mode; }
    const Kalo3dSceneOrientation& GetSceneOrientation() const { return m_orientation; }
    void SetSceneOrientation(const Kalo3dSceneOrientation& orientation);

    // The picture at a size, rows top-down as 0x00RRGGBB; false when the size is refused.
    bool RenderPicture(int width, int height, std::vector<uint32_t>& pixels) const;
    // The picture at the window's size on the clipboard as a bitmap.
    bool CopyImage();
    // Prints one page: the title and the image path above the picture. False when the user
    // cancelled or printing failed.
    bool PrintImage(const CString& title, const CString& imagePath);
    // Writes the picture at the window's size (640 x 480 while it has none) to the file in the
    // format; false (nothing left behind) for another format or when writing failed.
    bool ExportImage(const CString& path, int format);

    // The mesh built from the thermogram (for tests and benchmarks).
    const Kalo3dHeightField& GetField() const { return m_field; }
    // A field of at most kKalo3dMaxMeshSide points a side from the thermogram's displayed values.
    static Kalo3dHeightField BuildField(const CThermo* thermo);

    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale& scale) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();
    void DetachScale();
    // The field with the scale's current palette and range.
    Kalo3dHeightField Coloured() const;

    CRefcountPtr<CThermo> m_thermo;
    PalScale* m_scale = nullptr;
    bool m_following = false;
    e_Kalo3dDisplayMode m_mode = e_Kalo3dSurface;
    Kalo3dSceneOrientation m_orientation;
    Kalo3dHeightField m_field;
    bool m_dragging = false;
    CPoint m_dragFrom;
};
} // namespace quarnet
