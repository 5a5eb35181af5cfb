/*
 * Extracts categories and comment text from a file by scanning for literal tags, one byte at a
 * time. ScanToTag does all the reading; LoadCategories finds each category and hands over to
 * LoadCategory, which goes on from the same file position. LoadPropertyValues joins the values
 * that follow two known keys into the source text. LoadCategories and LoadPropertyValues put the
 * file position back at the end, LoadCategory does not. The index getters then serve the
 * categories from memory.
 */
#include "kalo/formats/tcr/TCRNotations.h"

#include "basalt/Utils.h"
#include "win/File.h"

#include <cstring>
#include <string>

namespace quarnet::tcr
{
namespace
{
const char* const kAnnotations = "<annotations>";
const char* const kAnnotationsEnd = "</annotations>";
const char* const kCategory = "<anncat>";
const char* const kCategoryEnd = "</anncat>";
const char* const kName = "<name>";
const char* const kNameEnd = "</name>";
const char* const kSelect = "<select>";
const char* const kSelectEnd = "</select>";
const char* const kItem = "<it>";
const char* const kItemEnd = "</it>";
const char* const kValue = "<PropertyValueNode>";
const char* const kValueEnd = "</PropertyValueNode>";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Both loops stop when first meets last, so a text of blanks only becomes an empty string.
CString Trimmed(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return CString(text.data() + first, static_cast<int>(last - first));
}

CString Converted(const CString& utf8)
{
    return Utf8ToString(utf8);
}

// Scans and restores the file position on every way out, errors of the file included.
class PositionGuard
{
public:
    explicit PositionGuard(CFile& file) : m_file(file), m_position(file.GetPosition()) {}
    ~PositionGuard()
    {
        // The destructor may run while another exception unwinds, so a failed seek must not throw
        // out of it; the exception object is freed here.
        try
        {
            m_file.Seek(static_cast<LONGLONG>(m_position), CFile::begin);
        }
        catch (CException* e)
        {
            e->Delete();
        }
    }
    PositionGuard(const PositionGuard&) = delete;
    PositionGuard& operator=(const PositionGuard&) = delete;

private:
    CFile& m_file;
    ULONGLONG m_position;
};
} // namespace

const char* ScanToTag(CFile& file, const std::vector<const char*>& tags, CString* text)
{
    // A tag is contained in the gathered text for the first time when it ends at the byte just
    // read, so comparing the end of the text finds the same tag as searching all of it.
    std::string gathered;
    for (;;)
    {
        char byte;
        if (file.Read(&byte, 1) != 1)
        {
            if (text)
                *text = CString(gathered.data(), static_cast<int>(gathered.size()));
            return nullptr;
        }
        gathered.push_back(byte);
        for (const char* tag : tags)
        {
            const size_t length = std::strlen(tag);
            // The length tests skip an empty tag and keep the unsigned subtraction from wrapping
            // while less text than the tag has been gathered.
            if (length && gathered.size() >= length && gathered.compare(gathered.size() - length, length, tag) == 0)
            {
                // With "abc</it>" gathered, the last 5 bytes go and "abc" remains as the text.
                gathered.erase(gathered.size() - length);
                if (text)
                    *text = Trimmed(gathered);
                return tag;
            }
        }
    }
}

int CTCRNotations::LoadCategories(CFile& file)
{
    PositionGuard restore(file);
    CString text;
    if (!ScanToTag(file, {kAnnotations}, &text))
        return 0;
    for (;;)
    {
        const char* tag = ScanToTag(file, {kAnnotationsEnd, kCategory}, &text);
        if (!tag)
            return 0;
        // Comparing pointers is enough, because ScanToTag returns the very pointer that was passed
        // in the list.
        if (tag == kAnnotationsEnd)
            return 1;
        auto category = std::make_unique<Category>();
        // The result is not looked at: a category that ended early is kept with what it had
        // gathered. At the end of the data the next scan finds no tag and the method answers 0.
        LoadCategory(*category, file);
        m_categories.push_back(std::move(category));
    }
}

// Name, select and item elements may come in any order and number. A later name replaces an
// earlier one, and each item adds a value.
int CTCRNotations::LoadCategory(Category& category, CFile& file)
{
    for (;;)
    {
        CString text;
        const char* tag = ScanToTag(file, {kName, kSelect, kItem, kCategoryEnd}, &text);
        if (!tag)
            return 0;
        if (tag == kCategoryEnd)
            return 1;
        if (tag == kName)
        {
            if (!ScanToTag(file, {kNameEnd}, &text))
                return 0;
            category.name = Converted(text);
        }
        else if (tag == kSelect)
        {
            if (!ScanToTag(file, {kSelectEnd}, &text))
                return 0;
            // "many" matches in any letter case and "1" exactly; another text ends the category
            // with 0. Without a select element the default of 1 stays.
            if (text.CompareNoCase("many") == 0)
                category.multiple = 1;
            else if (text == "1")
                category.multiple = 0;
            else
                return 0;
        }
        else
        {
            if (!ScanToTag(file, {kItemEnd}, &text))
                return 0;
            category.values.push_back(Converted(text));
        }
    }
}

// A label value "Spot" followed by a content value "12" gives "Spot: 12". An empty value adds
// nothing, not even the colon.
int CTCRNotations::LoadPropertyValues(CFile& file)
{
    PositionGuard restore(file);
    CString accumulated;
    CString text;
    const char* key = ScanToTag(file, {kLabelKey, kContentKey}, &text);
    while (key)
    {
        if (ScanToTag(file, {kValue}, &text))
        {
            CString value;
            ScanToTag(file, {kValueEnd}, &value);
            if (!value.IsEmpty())
            {
                accumulated += value;
                if (key == kLabelKey)
                    accumulated += ": ";
            }
        }
        key = ScanToTag(file, {kLabelKey, kContentKey}, &text);
    }
    if (accumulated.IsEmpty())
        return 0;
    // Reached only with some text, so an earlier source text survives a file without the keys.
    m_source = Converted(accumulated);
    return 1;
}

// A first category counts as content even when it has no name and no values.
BOOL CTCRNotations::IsEmpty()
{
    if (!m_categories.empty() && m_categories.front())
        return FALSE;
    return m_source.IsEmpty() ? TRUE : FALSE;
}

// Both out parameters may be null, which lets a caller such as BuildNotationsMessage probe whether
// an index exists.
BOOL CTCRNotations::GetItem(size_t index, CString* name, int* kind)
{
    if (index >= m_categories.size() || !m_categories[index])
        return FALSE;
    if (name)
        *name = m_categories[index]->name;
    if (kind)
        *kind = m_categories[index]->multiple ? 1 : 2;
    return TRUE;
}

BOOL CTCRNotations::GetItemValue(size_t index, size_t valueIndex, CString* value, int* kind)
{
    if (index >= m_categories.size() || !m_categories[index] || valueIndex >= m_categories[index]->values.size())
        return FALSE;
    if (value)
        *value = m_categories[index]->values[valueIndex];
    if (kind)
        *kind = m_valueKind;
    return TRUE;
}

} // namespace quarnet::tcr
