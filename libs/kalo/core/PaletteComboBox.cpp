#include "kalo/core/PaletteComboBox.h"

#include "kalo/core/PaletteLoader.h"

namespace quarnet
{
void PaletteComboBox::LoadPalettes()
{
    ResetContent();
    KaloPaletteLoader& library = KaloPaletteLoader::Instance();
    for (size_t i = 0; i < library.GetCount(); ++i)
    {
        const int item = AddString(library.GetPaletteName(i));
        if (item >= 0)
            SetItemData(item, static_cast<DWORD_PTR>(i));
    }
}

bool PaletteComboBox::SelectPalette(const CString& name)
{
    if (GetCount() <= 0)
        return false;
    for (int i = 0; i < GetCount(); ++i)
    {
        CString text;
        GetLBText(i, text);
        if (text.CompareNoCase(name) == 0)
        {
            SetCurSel(i);
            return true;
        }
    }
    const size_t fallback = KaloPaletteLoader::Instance().GetDefaultIndex();
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemData(i) == static_cast<DWORD_PTR>(fallback))
        {
            SetCurSel(i);
            return true;
        }
    SetCurSel(0);
    return true;
}

CString PaletteComboBox::GetSelectedPalette() const
{
    CString text;
    const int item = GetCurSel();
    if (item >= 0)
        GetLBText(item, text);
    return text;
}
} // namespace quarnet
