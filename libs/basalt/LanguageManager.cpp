/*
 * Collects the user interface languages, a built-in English and one for each subfolder with a
 * usable language.ini, and tells registered translators when the active one changes. Instance
 * scans the folder once, on first use, so SetLanguagesFolder must be called before that to affect
 * it. The manager owns its languages but not the translators, which have to unregister before they
 * are destroyed.
 */
#include "basalt/LanguageManager.h"

#include "basalt/IniFile.h"
#include "win/CodePage.h"
#include "win/Error.h"
#include "win/Exception.h"
#include "win/FileFind.h"
#include "win/Locale.h"
#include "win/Module.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quarnet
{

namespace
{
CString& LanguagesFolderOverride()
{
    // Built on first use, so the folder can be set even while other static objects are still being
    // initialized.
    static CString folder;
    return folder;
}

// The folder of the file that holds this code (the library, not the program).
CString ModuleFolder()
{
    HMODULE module = quarnet::win::ModuleOfAddress(reinterpret_cast<const void*>(&ModuleFolder));
    if (!module)
        return CString();
    std::vector<char> path(1024);
    for (;;)
    {
        // A path that does not fit returns the full buffer size, so only a smaller length proves
        // it complete. Otherwise the buffer doubles from 1024 bytes up to 1 MiB, after which the
        // folder is given up as empty.
        const DWORD length = GetModuleFileName(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return CString();
        if (length < path.size())
            break;
        if (path.size() >= (1u << 20))
            return CString();
        path.resize(path.size() * 2);
    }
    CString file(path.data());
    // ReverseFind gives -1 for a separator that does not occur, so the maximum is the last
    // separator of either kind.
    const int slash = std::max(file.ReverseFind('/'), file.ReverseFind('\\'));
    return slash < 0 ? CString() : file.Left(slash);
}
} // namespace

int CLanguageManager::CUiLanguageEnglish::GetCodePage(int* codePage) const
{
    *codePage = static_cast<int>(GetACP());
    return 1;
}

CLanguageManager::CUiLanguageCustom::CUiLanguageCustom(const CString& languagesFolder, const CString& name)
    : m_name(name), m_folder(languagesFolder + "/" + name)
{
    CIniFile ini;
    // Throws when the file cannot be opened; the manager's constructor catches this and passes
    // over the folder.
    ini.Read(m_folder + "/language.ini");
    const auto settings = ini.find("settings");
    CString locale;
    // The locale is required, whereas a missing "hieroglyphic" below just leaves that member as it
    // was.
    if (settings == ini.end() || !settings->second.GetValueString("locale", locale))
        CFileException::ThrowOsError(ERROR_BAD_FORMAT);
    // Reads decimal digits only: "1033" gives 1033, but "0x409" would give 0.
    m_locale = static_cast<LCID>(std::atoi(locale));
    CString hieroglyphic;
    if (settings->second.GetValueString("hieroglyphic", hieroglyphic))
        m_hieroglyphic = std::atoi(hieroglyphic);
}

int CLanguageManager::CUiLanguageCustom::GetFolder(CString& folder) const
{
    folder = m_folder;
    return 1;
}

int CLanguageManager::CUiLanguageCustom::GetCodePage(int* codePage) const
{
    // The call without a buffer returns the length needed, ending null included: 5 for "1252".
    const int length = GetLocaleInfo(m_locale, LOCALE_IDEFAULTANSICODEPAGE, nullptr, 0);
    if (length <= 0)
        return 0;
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    if (GetLocaleInfo(m_locale, LOCALE_IDEFAULTANSICODEPAGE, text.data(), length + 1) == 0)
        return 0;
    *codePage = std::atoi(text.data());
    return 1;
}

CLanguageManager& CLanguageManager::Instance()
{
    static CLanguageManager manager(GetLanguagesFolder());
    return manager;
}

CString CLanguageManager::GetLanguagesFolder()
{
    if (!LanguagesFolderOverride().IsEmpty())
        return LanguagesFolderOverride();
    return ModuleFolder() + "/Languages";
}

void CLanguageManager::SetLanguagesFolder(const CString& folder)
{
    LanguagesFolderOverride() = folder;
}

CLanguageManager::CLanguageManager(const CString& languagesFolder)
{
    auto english = std::make_unique<CUiLanguageEnglish>();
    // Both pointers are taken before ownership passes on. As the first language added, English
    // cannot be refused as a duplicate, which would delete it and leave them dangling.
    m_default = m_active = english.get();
    AddLanguage(english.release());

    CFileFind find;
    BOOL more = find.FindFile(languagesFolder + "/*.*");
    while (more)
    {
        // Has to run before the entry is queried. The result tells whether another entry follows,
        // so the last one is still handled when it is FALSE.
        more = find.FindNextFile();
        if (!find.IsDirectory() || find.IsDots())
            continue;
        try
        {
            // If the constructor throws, new frees the memory itself and AddLanguage is not
            // reached.
            AddLanguage(new CUiLanguageCustom(languagesFolder, find.GetFileName()));
        }
        catch (CFileException* e)
        {
            // A folder that is not a language (no readable settings) is left out.
            e->Delete();
        }
    }
}

CLanguageManager::~CLanguageManager()
{
    m_translators.clear();
}

CUiLanguage* CLanguageManager::FindLanguage(const CString& name) const
{
    const auto it = m_languages.find(name);
    return it == m_languages.end() ? nullptr : it->second.get();
}

int CLanguageManager::AddLanguage(CUiLanguage* language)
{
    std::unique_ptr<CUiLanguage> owned(language);
    if (!owned)
        return 0;
    const CString name = owned->GetName();
    // When the name is taken, try_emplace does not move from owned, so the newcomer is deleted on
    // return and the first language stays.
    return m_languages.try_emplace(name, std::move(owned)).second ? 1 : 0;
}

int CLanguageManager::SetActiveLanguage(const CString& name)
{
    CUiLanguage* language = FindLanguage(name);
    if (!language)
        return 0;
    if (language != m_active)
    {
        // Set before the loop, so a translator that asks the manager already sees the new
        // language. A translator must not unregister itself inside LoadLanguage, as that would
        // invalidate the loop's iterator.
        m_active = language;
        for (ITranslator* translator : m_translators)
            translator->LoadLanguage(language);
    }
    return 1;
}

bool CLanguageManager::RegisterTranslator(ITranslator* translator)
{
    // False for null or a translator already registered. A new one is not told the current
    // language here; its first LoadLanguage call comes with the next change.
    return translator && m_translators.insert(translator).second;
}

void CLanguageManager::UnregisterTranslator(ITranslator* translator)
{
    m_translators.erase(translator);
}

} // namespace quarnet
