#pragma once
// Translation of the user interface's texts. Every text is written as "KEY_English default";
// inside a longer text a translatable part is wrapped as "**(KEY_English default)". The
// translator holds the active language's texts (its "strings.csv": key, text) and falls back to
// the English default whenever it has no usable translation, for instance when the translation's
// "%" placeholders differ from the default's. Delivered texts have their escapes undone
// ("\n", "\r", "\t", "\\").

#include "basalt/LanguageManager.h"
#include "win/String.h"

#include <initializer_list>
#include <map>

class CMenu;
class CWnd;

namespace quarnet
{

// How the translator reaches windows; a program's start-up call (InstallBasaltIntoWindowLayer)
// installs these. Without them TranslateWindow does nothing.
struct WindowTranslationHooks
{
    CString (*getWindowText)(CWnd* window) = nullptr;
    void (*setWindowText)(CWnd* window, const CString& text) = nullptr;
    CWnd* (*getFirstChild)(CWnd* window) = nullptr;  // GetWindow(GW_CHILD)
    CWnd* (*getNextSibling)(CWnd* window) = nullptr; // GetWindow(GW_HWNDNEXT)
};
void SetWindowTranslationHooks(const WindowTranslationHooks& hooks);

class CTranslatorCSV : public CLanguageManager::ITranslator
{
public:
    // The process's translator, over the process's language manager.
    static CTranslatorCSV& Instance();

    // Registers with the manager and, when its active language is not the default, loads it.
    explicit CTranslatorCSV(CLanguageManager& manager);
    ~CTranslatorCSV() override;
    CTranslatorCSV(const CTranslatorCSV&) = delete;
    CTranslatorCSV& operator=(const CTranslatorCSV&) = delete;

    // Replaces the texts by those of the language's "strings.csv" (converted from the language's
    // code page). 0 with no texts for a language without folder or a table that cannot be read.
    int LoadLanguage(CUiLanguage* language) override;

    CString Translate(const CString& key, const CString& defaultText);
    // A "KEY_default" text, or a text with "**(KEY_default)" parts.
    CString Translate(const CString& text);
    // 1 when the result is the active language's text (or the active language is the default
    // one), 0 when the default text had to be used.
    int Lookup(const CString& key, const CString& defaultText, CString& result);
    // Translates the window's text and those of all its child windows.
    void TranslateWindow(CWnd* window);
    // Translates the texts of the menu's items written as keys, those of its sub-menus (captions
    // and items) included. An item keeps its command, sub-menu and state (checked, greyed).
    void TranslateMenu(CMenu* menu);

    // Expanding "**(...)" parts stops (leaving the rest of the text as it is) after this many
    // expansions, or when the text has grown past the length below, so a translation that names
    // its own key cannot expand without end.
    static constexpr int kMaxExpansions = 1000;
    static constexpr int kMaxExpandedLength = 1 << 20;

private:
    CString TranslateKeyDefault(const CString& text);
    bool IsSystemJapanese();

    CLanguageManager& m_manager;
    std::map<CString, CString> m_texts;
    int m_systemLanguage = -1; // asked once, -1 until then
};

CString TranslateText(const CString& key, const CString& defaultText);
CString TranslateText(const CString& text);

// Puts the values in the text's "%s" places, left to right. Filled by hand rather than formatted:
// a translation with fewer places (or other specifiers) never reads past the values, and a value
// holding "%s" is never filled itself.
CString FillTextPlaces(const CString& text, std::initializer_list<CString> values);

} // namespace quarnet
