#pragma once
// The layout of the image recomposer of a realtime supply: whether composition is on, how many
// panels go in one row and the panels, each showing one camera of the source frame. It is stored
// in the project section "ImageRecomposer" under "Layout" as a plain record:
//
//     enabled, images_in_row, then one "panel" record per panel in order
//     (name, source_index, update_condition, clear_others)
//
// The actuator pages and the image-subtraction routine list the panels of the live document's
// recomposer through GetRecomposerLayout.

#include "basalt/PlainPersist.h"
#include "win/String.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace quarnet
{
class ThermoDoc;

struct ImageRecomposerPanel
{
    // Shown in the panel's caption; may be empty.
    CString name;
    // The camera: the index of its image among the source frame's component images.
    uint64_t source_index = 0;
    // A condition of the recomposer's set; empty or the constant-true name: every frame.
    CString update_condition;
    // Refreshing this panel blanks every other panel in that frame (while conditions are active).
    bool clear_others = false;

    bool operator==(const ImageRecomposerPanel&) const = default;
};

class ImageRecomposerLayout : public PlainPersist
{
public:
    bool enabled = false;
    // 0: chosen from the source frame.
    uint64_t images_in_row = 0;
    std::vector<ImageRecomposerPanel> panels;

    bool operator==(const ImageRecomposerLayout& other) const
    {
        return enabled == other.enabled && images_in_row == other.images_in_row && panels == other.panels;
    }

    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
};

// "Panel <index + 1>", then " - " and the name when there is one.
CString FormatRecomposerPanelName(int64_t index, const CString& name);

// The layout of the recomposer of the document's supply, fitted to its latest frame; no document,
// no supply: no panels. A query put in place answers for every document.
void GetRecomposerLayout(ThermoDoc* document, ImageRecomposerLayout& layout);
using RecomposerLayoutQuery = std::function<void(ThermoDoc*, ImageRecomposerLayout&)>;
// Null puts the built-in query back.
void SetRecomposerLayoutQuery(RecomposerLayoutQuery query);
} // namespace quarnet
