#pragma once
// The languages of the user interface. English is built in (".English", without a folder); every
// other language is a folder below "Languages" beside this library, holding "language.ini"
// (section "settings": "locale", the Windows locale id, and optionally "hieroglyphic") and the
// translated texts in "strings.csv". The folders are read once, when the manager is first used.

#include "win/String.h"
#include "win/Types.h"

#include <map>
#include <memory>
#include <set>

namespace quarnet
{

class CUiLanguage
{
public:
    virtual ~CUiLanguage() = default;
    // The language's name, the key under which the manager keeps it.
    virtual CString GetName() const = 0;
    // The folder of the language's files; 0 (folder untouched) for a language without one.
    virtual int GetFolder(CString& folder) const = 0;
    // The Windows locale id.
    virtual int GetLocale() const = 0;
    // Non-zero for languages written in ideographic scripts.
    virtual int IsHieroglyphic() const = 0;
    // The ANSI code page of the language; 0 when it cannot be determined.
    virtual int GetCodePage(int* codePage) const = 0;
    // 1 when this system can show the language's texts; otherwise tells the user so and answers 0.
    int CheckSystemCompatibility() const;
};

class CLanguageManager
{
public:
    class ITranslator
    {
    public:
        virtual ~ITranslator() = default;
        // Replaces the translator's texts by those of the language.
        virtual int LoadLanguage(CUiLanguage* language) = 0;
    };

    class CUiLanguageEnglish : public CUiLanguage
    {
    public:
        CString GetName() const override { return ".English"; }
        int GetFolder(CString&) const override { return 0; }
        int GetLocale() const override { return 1033; }
        int IsHieroglyphic() const override { return 0; }
        // The system's code page.
        int GetCodePage(int* codePage) const override;
    };

    class CUiLanguageCustom : public CUiLanguage
    {
    public:
        // Reads <languagesFolder>/<name>/language.ini. Throws CFileException: accessDenied
        // (naming the file) when it cannot be opened, from ERROR_BAD_FORMAT when it has no
        // "settings"/"locale".
        CUiLanguageCustom(const CString& languagesFolder, const CString& name);

        CString GetName() const override { return m_name; }
        int GetFolder(CString& folder) const override;
        int GetLocale() const override { return static_cast<int>(m_locale); }
        int IsHieroglyphic() const override { return m_hieroglyphic; }
        // The locale's default ANSI code page.
        int GetCodePage(int* codePage) const override;

    private:
        CString m_name;
        CString m_folder;
        LCID m_locale = 0;
        int m_hieroglyphic = 0;
    };

    // The process's manager, built on first use over the languages folder.
    static CLanguageManager& Instance();
    // "<folder of this library>/Languages", or the folder set below.
    static CString GetLanguagesFolder();
    // Reads the languages from another folder (an empty text restores the default). Takes
    // effect only when called before the first use of Instance; tests point it at folders of
    // their own.
    static void SetLanguagesFolder(const CString& folder);

    // A manager over the given languages folder (a missing folder gives English alone).
    explicit CLanguageManager(const CString& languagesFolder);
    ~CLanguageManager();
    CLanguageManager(const CLanguageManager&) = delete;
    CLanguageManager& operator=(const CLanguageManager&) = delete;

    // The languages by name, English included.
    const std::map<CString, std::unique_ptr<CUiLanguage>>& GetLanguages() const { return m_languages; }
    // The language of that name, or null.
    CUiLanguage* FindLanguage(const CString& name) const;
    // Adds a language and takes it over; 0 (and the language destroyed) when one of that name
    // is already there.
    int AddLanguage(CUiLanguage* language);

    CUiLanguage* GetDefaultLanguage() const { return m_default; }
    CUiLanguage* GetActiveLanguage() const { return m_active; }
    // Makes the named language active and has every registered translator load it; 0 (nothing
    // changed) for an unknown name. The programs choose the language before they translate.
    int SetActiveLanguage(const CString& name);

    // Translators register while they live; the manager does not own them.
    bool RegisterTranslator(ITranslator* translator);
    void UnregisterTranslator(ITranslator* translator);

private:
    std::map<CString, std::unique_ptr<CUiLanguage>> m_languages;
    CUiLanguage* m_default = nullptr;
    CUiLanguage* m_active = nullptr;
    std::set<ITranslator*> m_translators;
};

} // namespace quarnet
