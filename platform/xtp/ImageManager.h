#pragma once
// Icons of commands by command id and size, shared by command bars and docking panes.

#include "afx/Resource.h"
#include "win/Geometry.h"
#include "xtp/Defines.h"

#include <map>
#include <vector>

class CDC;

class CXTPImageManager
{
public:
    CXTPImageManager();
    ~CXTPImageManager();
    CXTPImageManager(const CXTPImageManager&) = delete;
    CXTPImageManager& operator=(const CXTPImageManager&) = delete;

    // Shared ownership: the creator holds the first reference.
    void InternalAddRef();
    void InternalRelease();

    // Cuts a bitmap resource into cells of `size` from the left, cell i for ids[i] (0 skips a cell).
    // FALSE when the bitmap is missing or narrower than the cells asked for.
    BOOL SetIcons(UINT bitmapId, const UINT* ids, int count, CSize size, XTPImageState state = xtpImageNormal);
    BOOL SetIcon(const quarnet::afx::ImageResource& image, UINT id, XTPImageState state = xtpImageNormal);
    // Whether the command has an icon of that width (any width for 0).
    BOOL Lookup(UINT id, int width = 0, XTPImageState state = xtpImageNormal) const;
    // The icon of the command nearest to the width (an exact width first, else the next larger,
    // else the largest); null when the command has none.
    const quarnet::afx::ImageResource* GetImage(UINT id, int width, XTPImageState state = xtpImageNormal) const;
    void RemoveIcon(UINT id);
    void RemoveAll();
    int GetCount() const;

    // Draws the icon scaled to size over a known background colour.
    static void DrawImage(CDC* dc, const quarnet::afx::ImageResource& image, int x, int y, int width, int height,
                          COLORREF background, bool disabled);

private:
    long m_refs = 1;
    // id -> state -> width -> image
    std::map<UINT, std::map<int, std::map<int, quarnet::afx::ImageResource>>> m_icons;
};

// The process's shared image manager.
CXTPImageManager* XTPImageManager();
