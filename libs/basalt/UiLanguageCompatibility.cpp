#include "afx/MessageBox.h"
#include "basalt/LanguageManager.h"
#include "basalt/TranslatorCSV.h"

namespace quarnet
{
int CUiLanguage::CheckSystemCompatibility() const
{
    // Language files are converted from their code page when they are loaded; a language whose
    // code page cannot be told cannot be converted, so its texts would come out garbled.
    int codePage = 0;
    if (GetCodePage(&codePage) && codePage > 0)
        return 1;
    // The name is inserted after translation, so a language file cannot bring format specifiers.
    const CString text =
        FillTextPlaces(TranslateText("The language \"%s\" cannot be shown on this system."), {GetName()});
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}
} // namespace quarnet
