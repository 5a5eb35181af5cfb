#pragma once
// Report tags of Word documents prepared for the program: short texts between percent signs such
// as %IMAGE_DATE% or %SPOT VALUE SP1%, answered from the thermogram document on show (image
// information, values of named spots, lines and areas, a note). Automation clients hand each tag
// over and put the answer in its place; a tag that does not apply comes back as it was.

#include "win/String.h"

#include <memory>
#include <vector>

namespace quarnet
{
class AnaObject;
class ThermoDoc;

class CMsoTagReplacer
{
public:
    // Something that yields the text of the "NOTE" tag.
    class INoteSource
    {
    public:
        virtual ~INoteSource() = default;
        virtual CString GetNote() = 0;
    };

    class tr
    {
    public:
        virtual ~tr() = default;
        // Non-zero when the inner text is this replacer's tag; the text is then set.
        virtual int Replace(ThermoDoc* document, const CString& tag, CString& text) = 0;
    };
    class trObject : public tr
    {
    };
    class trSpot : public trObject
    {
    public:
        int Replace(ThermoDoc* document, const CString& tag, CString& text) override;
    };
    // Minimum, maximum, average and emissivity of a named line or area.
    class trMinMaxAvrEmis : public trObject
    {
    public:
        int Replace(ThermoDoc* document, const CString& tag, CString& text) override;
        virtual int MatchesTag(const CString& firstWord) = 0;
        virtual AnaObject* FindObject(ThermoDoc* document, const CString& name) = 0;
    };
    class trArea : public trMinMaxAvrEmis
    {
    public:
        int MatchesTag(const CString& firstWord) override;
        AnaObject* FindObject(ThermoDoc* document, const CString& name) override;
    };
    class trLine : public trMinMaxAvrEmis
    {
    public:
        int MatchesTag(const CString& firstWord) override;
        AnaObject* FindObject(ThermoDoc* document, const CString& name) override;
    };
    class trTVSInfo : public tr
    {
    public:
        int Replace(ThermoDoc* document, const CString& tag, CString& text) override;
    };
    class trNote : public tr
    {
    public:
        explicit trNote(INoteSource** source) : m_source(source) {}
        int Replace(ThermoDoc* document, const CString& tag, CString& text) override;

    private:
        INoteSource** m_source;
    };

    // The one replacer, made on first use.
    static CMsoTagReplacer& Instance();

    // The text of one tag, or the tag itself: without a thermogram document, for a text that is
    // not "%...%" (two characters at least), or when no replacer knows it.
    CString ReplaceTags(const CString& tag);

    // The note source (not owned; null for an empty note).
    void SetNoteSource(INoteSource* source) { m_noteSource = source; }

    // The next word of the text, removed from its front with the separators around it (blank,
    // tab, "(", ")", "[", "]", "_"); empty when none is left.
    static CString NextWord(CString& text);
    // The first object of the family that bears the name; when none does, the family's one
    // object, or its first when no name was asked for; else null.
    static AnaObject* FindNamedObject(ThermoDoc* document, int family, const CString& name);

private:
    CMsoTagReplacer();

    std::vector<std::unique_ptr<tr>> m_replacers;
    INoteSource* m_noteSource = nullptr;
};
} // namespace quarnet
