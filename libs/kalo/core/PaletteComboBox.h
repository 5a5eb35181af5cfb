#pragma once
// A combo box of the palettes of the palette library, by their display names.

#include "afx/Controls.h"

namespace quarnet
{
class KaloPaletteLoader;

class PaletteComboBox : public CComboBox
{
public:
    // Lists every palette of the library in its order; the item data is the library index. A
    // file that cannot be read as a palette is left out, with a warning in the messages window.
    void LoadPalettes();
    void LoadPalettes(KaloPaletteLoader& library);
    // Selects the palette of that name (without regard to case), else the library's default
    // palette, else the first; false when the list is empty.
    bool SelectPalette(const CString& name);
    // The selected palette's name; empty without a selection.
    CString GetSelectedPalette() const;
};
} // namespace quarnet
