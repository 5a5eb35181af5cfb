/*
 * Gives live frames their names by counting upwards and, when another document takes over, by
 * going on from the titles already in it. Advance compares the document with the one it remembers,
 * calls Seed if needed and then steps the number. Name only formats the current state, so Advance
 * has to come first for each new name.
 */
#include "korvalis/document/FrameNameCounter.h"

#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace quarnet
{
namespace
{
// The next letter of the same case; 'z' wraps to 'a' and 'Z' to 'A'.
char NextLetter(char letter)
{
    if (letter == 'z')
        return 'a';
    if (letter == 'Z')
        return 'A';
    return static_cast<char>(letter + 1);
}

// The number written after the leading letter of a title, or -1.
int TitleNumber(const char* title)
{
    // Digits are read up to the first other character: "i000123" gives 123 and "i12_a" gives 12.
    // With no digit, or a number above INT_MAX, the title counts as unnumbered.
    long long value = -1;
    for (const char* p = title + 1; *p >= '0' && *p <= '9'; ++p)
    {
        value = (value < 0 ? 0 : value) * 10 + (*p - '0');
        if (value > INT_MAX)
            return -1;
    }
    return static_cast<int>(value);
}
} // namespace

void FrameNameCounter::Seed(ThermoDoc* document)
{
    char letter = 'i';
    ImageSequence* set = document->GetImageSequence();
    for (int i = 0; i < set->GetFrameCount(); ++i)
    {
        const CThermo* header = set->GetFrame(i) ? set->GetFrame(i)->GetHeader() : nullptr;
        const unsigned char first = header ? static_cast<unsigned char>(header->m_fileTitle[0]) : 0;
        if (std::isalpha(first) && static_cast<char>(first) > letter)
            letter = static_cast<char>(first);
    }
    int number = -1;
    for (int i = 0; i < set->GetFrameCount(); ++i)
    {
        const CThermo* header = set->GetFrame(i) ? set->GetFrame(i)->GetHeader() : nullptr;
        if (header && header->m_fileTitle[0] == letter)
        {
            const int n = TitleNumber(header->m_fileTitle);
            if (n > number)
                number = n;
        }
    }
    m_letter = letter;
    m_number = number < INT_MAX ? number + 1 : number;
}

void FrameNameCounter::Advance(ThermoDoc* document)
{
    // The first document passed is not scanned, since none is remembered yet. A null document is
    // remembered too, so the one after it is not scanned either.
    if (document != m_document && m_document && document)
        Seed(document);
    m_document = document;
    if (m_number == INT_MAX)
    {
        m_number = 1;
        m_letter = NextLetter(m_letter);
    }
    else
        ++m_number;
}

CString FrameNameCounter::Name() const
{
    CString name;
    name.Format("%c%06d", m_letter, m_number);
    return name;
}
} // namespace quarnet
