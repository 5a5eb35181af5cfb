/*
 * Looks up "KEY_default" texts in the active language's table and puts the results into windows
 * and menus. LoadLanguage fills m_texts from the table, converting its cells to system text, and
 * Lookup reads that map for every kind of translation. The one-text Translate first cuts out the
 * "**(...)" parts, then splits key from default and goes through Lookup; TranslateWindow and
 * TranslateMenu walk their trees and call it for each text found. The window walk works through
 * the hooks, so they have to be set before it is used.
 */
#include "basalt/TranslatorCSV.h"

#include "afx/Menu.h"
#include "basalt/CSV.h"
#include "basalt/detail/OpenFile.h"
#include "win/CodePage.h"
#include "win/Exception.h"
#include "win/Locale.h"

#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace quarnet
{

namespace
{
WindowTranslationHooks& Hooks()
{
    // Built on the first call, so the hooks can be set during start-up whatever the order in which
    // other statics are initialised.
    static WindowTranslationHooks hooks;
    return hooks;
}

constexpr int kLanguageJapanese = 0x11;

// Whether the whole file is valid UTF-8 (so it is read as written); false when it cannot be read,
// the table then reports why.
bool IsUtf8File(const CString& path)
{
    std::fstream file;
    if (detail::OpenFileStream(file, path, std::ios::in | std::ios::binary) != 0)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return quarnet::win::IsValidUtf8(bytes);
}

// A cell of strings.csv as system text: a file that is valid UTF-8 is taken as it is; any other
// was written in the language's code page (Windows-1252 when that is not known).
CString ToSystemText(const CString& cell, bool utf8, int codePage)
{
    if (utf8)
        return cell;
    // An unknown code page (0) and a failed conversion both end at the Windows-1252 reading below.
    // UTF-8 is left out because the file did not pass as valid UTF-8.
    if (codePage > 0 && codePage != static_cast<int>(CP_UTF8))
        if (auto text = quarnet::win::CodePageToUtf8(cell.str(), static_cast<UINT>(codePage)))
            return CString(std::move(*text));
    return quarnet::win::FileTextToString(cell.str(), 1252);
}

// The translation is usable when each "%" of the default, left to right, meets a "%" of the
// translation followed by the same character; the translation may have more "%" signs.
bool PlaceholdersMatch(const std::string& defaultText, const std::string& translation)
{
    // The two positions advance together, one "%" pair at a time. "%d of %s" accepts "%d / %s
    // (100%)", since the search ends when the default has no more "%", but refuses "%s: %d" at the
    // first pair. An extra "%" is therefore accepted only after the last pair of the default.
    size_t d = 0;
    size_t t = 0;
    for (;;)
    {
        d = defaultText.find('%', d);
        if (d == std::string::npos)
            return true;
        t = translation.find('%', t);
        if (t == std::string::npos)
            return false;
        // compare stops at the end of a string, so a "%" that ends the default matches only one
        // that ends the translation. The positions may then lie past the end, where find reports
        // npos.
        if (defaultText.compare(d, 2, translation, t, 2) != 0)
            return false;
        d += 2;
        t += 2;
    }
}

// "\n", "\r", "\t" and "\\" in one pass, so no other text in the string can be taken for an
// escape.
CString UndoEscapes(const CString& text)
{
    const std::string& in = text.str();
    if (in.find('\\') == std::string::npos)
        return text;
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const char c = in[i];
        // A backslash that ends the text has nothing to escape and is copied as it is.
        if (c == '\\' && i + 1 < in.size())
        {
            char replacement = '\0';
            switch (in[i + 1])
            {
            case 'n':
                replacement = '\n';
                break;
            case 'r':
                replacement = '\r';
                break;
            case 't':
                replacement = '\t';
                break;
            case '\\':
                replacement = '\\';
                break;
            }
            // '\0' means no known escape: the backslash is copied below and the character after it
            // on the next round.
            if (replacement != '\0')
            {
                out += replacement;
                // Skips the escaped character, so a doubled backslash followed by "n" yields a
                // backslash and an "n", not a line break.
                ++i;
                continue;
            }
        }
        out += c;
    }
    return CString(std::move(out));
}
} // namespace

// Replaces all four hooks together. A null text hook turns TranslateWindow off; a null child or
// sibling hook limits it to the window itself.
void SetWindowTranslationHooks(const WindowTranslationHooks& hooks)
{
    Hooks() = hooks;
}

CTranslatorCSV& CTranslatorCSV::Instance()
{
    static CTranslatorCSV translator(CLanguageManager::Instance());
    return translator;
}

CTranslatorCSV::CTranslatorCSV(CLanguageManager& manager) : m_manager(manager)
{
    // For the default language the map stays empty, because Lookup then answers from the default
    // text without reading it.
    if (m_manager.RegisterTranslator(this) && m_manager.GetActiveLanguage() != m_manager.GetDefaultLanguage())
        LoadLanguage(m_manager.GetActiveLanguage());
}

CTranslatorCSV::~CTranslatorCSV()
{
    m_manager.UnregisterTranslator(this);
}

int CTranslatorCSV::LoadLanguage(CUiLanguage* language)
{
    // Cleared before anything can fail, so no text of the previous language remains after a return
    // of 0.
    m_texts.clear();
    CString folder;
    if (!language || !language->GetFolder(folder))
        return 0;
    int codePage = 0;
    if (!language->GetCodePage(&codePage))
        codePage = 0;
    try
    {
        const CString path = folder + "/strings.csv";
        CCSV table(",");
        table.Open(path);
        const bool utf8 = IsUtf8File(path);
        std::vector<CString> cells;
        bool first = true;
        while (!table.Eof())
        {
            cells.clear();
            table.ReadLine(cells);
            // A byte-order mark in front of the first key is no part of it.
            if (first && utf8 && !cells.empty() && cells[0].str().rfind("\xEF\xBB\xBF", 0) == 0)
                cells[0] = CString(cells[0].str().substr(3));
            first = false;
            // A row with an empty key or text is dropped, so Lookup falls back to the default for
            // it. Cells after the second are ignored, and a repeated key keeps its last text.
            if (cells.size() >= 2 && !cells[0].IsEmpty() && !cells[1].IsEmpty())
                m_texts[ToSystemText(cells[0], utf8, codePage)] = ToSystemText(cells[1], utf8, codePage);
        }
    }
    catch (CException* e)
    {
        // The exception arrives as a pointer and is released through Delete. Rows read before the
        // failure are dropped too, so a table is loaded whole or not at all.
        e->Delete();
        m_texts.clear();
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        m_texts.clear();
        return 0;
    }
    return 1;
}

bool CTranslatorCSV::IsSystemJapanese()
{
    // PRIMARYLANGID keeps the low ten bits, so 0x0411 gives 0x11 and no result can equal the -1
    // that means "not asked yet".
    if (m_systemLanguage < 0)
        m_systemLanguage = PRIMARYLANGID(GetSystemDefaultLangID());
    return m_systemLanguage == kLanguageJapanese;
}

// Sets result on every path; the return value only tells whether the default had to stand in for a
// missing or unusable translation.
int CTranslatorCSV::Lookup(const CString& key, const CString& defaultText, CString& result)
{
    int outcome = 1;
    if (m_manager.GetActiveLanguage() == m_manager.GetDefaultLanguage())
    {
        result = defaultText;
        // Japanese systems show the degree sign of their own code page in these texts.
        if (IsSystemJapanese())
        {
            const CString degree = quarnet::win::DegreeSign();
            if (key == "ID002")
                result = degree + "C";
            else if (key == "ID003")
                result = degree + "F";
            else if (key == "S0004")
                result = degree;
        }
    }
    else
    {
        const auto it = m_texts.find(key);
        if (it == m_texts.end())
        {
            result = defaultText;
            outcome = 0;
        }
        else if (PlaceholdersMatch(defaultText.str(), it->second.str()))
        {
            result = it->second;
        }
        else
        {
            result = defaultText;
            outcome = 0;
        }
    }
    // Done last, for defaults and translations alike: the map holds the texts with their escapes
    // as written in the table, and the placeholders are compared in that form.
    result = UndoEscapes(result);
    return outcome;
}

CString CTranslatorCSV::Translate(const CString& key, const CString& defaultText)
{
    CString result;
    Lookup(key, defaultText, result);
    return result;
}

// Splits at the first underscore, so "K1_Save_as" has the key "K1" and the default "Save_as"; a
// key can therefore hold no underscore. A text without one comes back unchanged, its escapes
// included.
CString CTranslatorCSV::TranslateKeyDefault(const CString& text)
{
    const int underscore = text.Find('_');
    if (underscore < 0)
        return text;
    CString result;
    Lookup(text.Left(underscore), text.Mid(underscore + 1), result);
    return result;
}

CString CTranslatorCSV::Translate(const CString& text)
{
    if (text.Find("**(") < 0)
        return TranslateKeyDefault(text);

    std::string work = text.str();
    size_t from = 0;
    for (int expansions = 0;; ++expansions)
    {
        const size_t start = work.find("**(", from);
        if (start == std::string::npos)
            break;
        // Starts behind "**(", whose parenthesis is the depth of 1. Counting pairs lets a default
        // hold its own: "**(K_Size (mm))" ends at the last ")".
        size_t end = start + 3;
        int depth = 1;
        for (; end < work.size(); ++end)
        {
            if (work[end] == '(')
                ++depth;
            else if (work[end] == ')' && --depth == 0)
                break;
        }
        // Without a closing parenthesis the part stays as written, as does the text after it.
        if (depth != 0 || expansions >= kMaxExpansions)
            break;
        // In "A **(K_b) c" start is 2 and end is 8: the inside is the 3 characters "K_b", and the
        // whole part to replace is 7 long.
        const CString translated = TranslateKeyDefault(CString(work.substr(start + 3, end - start - 3)));
        const size_t macroLength = end + 1 - start;
        // Computes the length after the replacement and stops before making it, so an expansion
        // never leaves the text longer than the limit.
        if (work.size() - macroLength + static_cast<size_t>(translated.GetLength()) >
            static_cast<size_t>(kMaxExpandedLength))
            break;
        work.replace(start, macroLength, translated.str());
        // The text before the macro held no "**(", so only one starting in its last two
        // characters can have appeared; searching from there finds what a search from the
        // beginning would.
        from = start >= 2 ? start - 2 : 0;
    }
    return CString(std::move(work));
}

void CTranslatorCSV::TranslateWindow(CWnd* window)
{
    const WindowTranslationHooks& hooks = Hooks();
    if (!window || !hooks.getWindowText || !hooks.setWindowText)
        return;
    const CString text = hooks.getWindowText(window);
    if (!text.IsEmpty())
    {
        const CString translated = Translate(text);
        // The window is written to only when its text changes.
        if (translated != text)
            hooks.setWindowText(window, translated);
    }
    if (!hooks.getFirstChild || !hooks.getNextSibling)
        return;
    // Goes depth first: each child handles its own children before its next sibling is asked for.
    for (CWnd* child = hooks.getFirstChild(window); child; child = hooks.getNextSibling(child))
        TranslateWindow(child);
}

void CTranslatorCSV::TranslateMenu(CMenu* menu)
{
    if (!menu)
        return;
    const int count = static_cast<int>(menu->GetMenuItemCount());
    for (int i = 0; i < count; ++i)
    {
        const UINT position = static_cast<UINT>(i);
        const UINT state = menu->GetMenuState(position, MF_BYPOSITION);
        // Separators have no text, and a state of -1 means that there is no item at this position.
        if (state == static_cast<UINT>(-1) || (state & MF_SEPARATOR))
            continue;
        CMenu* sub = (state & MF_POPUP) ? menu->GetSubMenu(i) : nullptr;
        // Sub-menus are translated before their caption; for a plain item sub is null and the call
        // returns at once.
        TranslateMenu(sub);
        CString text;
        menu->GetMenuString(position, text, MF_BYPOSITION);
        const CString translated = Translate(text);
        if (translated == text)
            continue;
        // ModifyMenu sets the item anew, so its state, and its sub-menu handle or command below,
        // must be handed back. The mask is needed because for a sub-menu the state also carries
        // the number of its items in the high byte.
        const UINT kept = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK | MF_MENUBARBREAK);
        if (sub)
            menu->ModifyMenu(position, MF_BYPOSITION | MF_POPUP | kept, reinterpret_cast<UINT_PTR>(sub->m_hMenu),
                             translated);
        else
            menu->ModifyMenu(position, MF_BYPOSITION | MF_STRING | kept, menu->GetMenuItemID(i), translated);
    }
}

CString TranslateText(const CString& key, const CString& defaultText)
{
    return CTranslatorCSV::Instance().Translate(key, defaultText);
}

CString TranslateText(const CString& text)
{
    return CTranslatorCSV::Instance().Translate(text);
}

CString FillTextPlaces(const CString& text, std::initializer_list<CString> values)
{
    CString result = text;
    int from = 0;
    for (const CString& value : values)
    {
        const int at = result.Find("%s", from);
        // Surplus values are dropped; surplus places keep their "%s".
        if (at < 0)
            break;
        result = result.Left(at) + value + result.Mid(at + 2);
        // Continues behind the inserted value: "%s in %s" filled with "%s" and "x" gives "%s in
        // x".
        from = at + value.GetLength();
    }
    return result;
}

} // namespace quarnet
