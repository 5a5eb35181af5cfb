/*
 * Fills a combo box from the palette library and turns palette names into rows and back.
 * Unreadable files get no row, so row numbers and library indices can differ. The item data
 * therefore carries the library index, which SelectPalette needs to find the default palette.
 */
#include "kalo/core/PaletteComboBox.h"

#include "basalt/OutputWindow.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/PaletteLoader.h"

namespace quarnet
{
void PaletteComboBox::LoadPalettes()
{
    LoadPalettes(KaloPaletteLoader::Instance());
}

void PaletteComboBox::LoadPalettes(KaloPaletteLoader& library)
{
    ResetContent();
    for (size_t i = 0; i < library.GetCount(); ++i)
    {
        // This check loads the whole file into a scratch palette, so filling the box reads each
        // palette file from disk.
        if (!library.IsReadable(i))
        {
            // Offering it would show another palette under its name.
            if (OutputWindow* log = OutputWindow::GetCurrent())
            {
                log->AddLine(TranslateText("KP001", "A palette file cannot be read and is not offered:") + " " +
                                 library.GetPalettePath(i),
                             OutputWindow::lineWarning);
            }
            continue;
        }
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
    // The default palette has no row if its file was skipped; the first row is taken then.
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
    // CB_ERR, which is negative, means no selection and leaves the text empty.
    if (item >= 0)
        GetLBText(item, text);
    return text;
}
} // namespace quarnet
