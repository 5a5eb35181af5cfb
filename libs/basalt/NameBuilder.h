#pragma once
// File names made from patterns: plain text with tags in angle brackets, filled for every file.
//
//   <counter>, <counter:N>   the file index (N: zero-padded to N digits, at most 16)
//   <date>                   the file's date, YYYYMMDD
//   <hour>                   its hour, HH
//   <time>                   its time of day, HHMMSS
//   <tag>                    the text given with the frame (its frame tag)
//   <anything else>          asked of the builder's external replacer (empty without one)
//
// A name made with a repeat count above 0 gets "_<count>" at its end; a per-frame name gets the
// count as "_NNNNNN" (six digits) so the frames of one folder sort in their order. A "<" without
// a closing ">" is plain text.
//
// Dialogs edit a pattern in a simplified form (name text, unique-name mode, counter digits and
// the frame-tag flag); MakeNameWithTags and ConvertToSimplifiedTags convert between the two, and
// converting back gives the same pattern.

#include "win/String.h"

#include <functional>

namespace quarnet
{
// How the names of one pattern are told apart.
enum e_UniqueNameMode
{
    e_UniqueCounter = 0,         // name_<counter>
    e_UniqueDateCounter = 1,     // name_<date>_<counter>
    e_UniqueDateHourCounter = 2, // name_<date>_<hour>_<counter>
    e_UniqueDateTime = 3,        // name_<date>_<time>
    e_UniqueCustomTags = 4       // the name text is the pattern
};

struct SimplifiedNameBuilderTags
{
    CString nameText;
    int mode = e_UniqueCounter;
    int digits = 4;
    bool frameTag = false; // "_<tag>" at the end
};

// What one file name is made of.
struct NameBuilderData
{
    double time = 0.0;     // local date and time as a day number (days since 30 December 1899)
    bool perFrame = false; // a frame file inside a recording's folder
    int count = 0;         // repeat count of the name
    int index = 1;         // the counter's value
    int reserved = 0;
    CString text; // the frame's text for <tag>
};

// Values of the tags the builder does not know itself, in this order of slots.
class NameTagReplacer
{
public:
    virtual ~NameTagReplacer() = default;
    virtual CString GetTagValue(const CString& tag) = 0;
    // A regular expression matching every value the tag may take: the common syntax of
    // ECMAScript and RE2, without back-references or look-around (names are matched without
    // backtracking, in time linear in their length).
    virtual CString GetTagRegexp(const CString& tag) = 0;
    virtual CString GetTagSampleValue(const CString& tag) = 0;
};

class CNameBuilder
{
public:
    CNameBuilder() = default;
    explicit CNameBuilder(NameTagReplacer* replacer) : m_replacer(replacer) {}
    void SetExternalReplacer(NameTagReplacer* replacer) { m_replacer = replacer; }

    // The pattern with its tags filled (not yet made a valid file name).
    CString MakeName(const CString& pattern, const NameBuilderData& data) const;
    // A name the pattern makes now, with index 1 and sample values for the frame tag and the
    // external tags.
    CString MakeSampleName(const CString& pattern) const;
    // A regular expression matching every file or folder name the pattern makes after the names
    // were made valid file names (with or without an extension, letter case aside);
    // counterGroup receives the number of the group holding the counter (0 when the pattern has
    // none). Adjacent frame tags give one ".*".
    CString MakeRegexp(const CString& pattern, int& counterGroup) const;

    static CString MakeNameWithTags(const SimplifiedNameBuilderTags& tags);
    static void ConvertToSimplifiedTags(const CString& pattern, SimplifiedNameBuilderTags& tags);
    // The pattern's plain text, every tag removed.
    static CString ClearTags(const CString& pattern);
    // Whether a tag of the pattern satisfies the test (given the tag's name without brackets).
    static bool TestTags(const CString& pattern, const std::function<bool(const CString&)>& test);
    static bool IsTimeTag(const CString& tag);
    static bool IsFrameTagTag(const CString& tag);
    // Whether names made from the text can differ from each other: it holds a counter or the
    // time of day.
    static bool IsUnique(const CString& text);

private:
    NameTagReplacer* m_replacer = nullptr;
};

// The index above every counter that names in a folder carry, found through the regular
// expression of a pattern (CNameBuilder::MakeRegexp) and its counter group. Each name is matched
// in time linear in its length, so a folder of many long names is looked through quickly.
class FileNameNextIndexFinder
{
public:
    FileNameNextIndexFinder(const CString& regexp, int counterGroup, const CString& mask);
    // One above the highest counter of the names in the folder that match the expression and the
    // mask ("*" or "*.ext"), letter case aside; 1 when none does, the folder is missing, the
    // expression is unusable or there is no counter group. Counters that no int holds are
    // ignored.
    int FindNextIndex(const CString& folder) const;

private:
    CString m_regexp;
    int m_group;
    CString m_mask;
};

// The text with every character that has a meaning in a regular expression escaped.
CString RegExScreen(const CString& text);
} // namespace quarnet
