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
    CString text = TranslateText("The language \"%s\" cannot be shown on this system.");
    // The name is inserted after translation, so a language file cannot bring format specifiers.
    const int at = text.Find("%s");
    if (at >= 0)
        text = text.Left(at) + GetName() + text.Mid(at + 2);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}
} // namespace quarnet
