#pragma once
// The annotations of TC2-family images: categories with a selection mode and a list of values,
// read from a small XML text without an XML parser, plus a comment text. The tags are matched as
// literal bytes, so the cameras' texts are read exactly as the cameras write them. The comment
// text is the notations' source text (GetSource, GetText).

#include "kalo/types/KaloNotationsLoader.h"
#include "win/String.h"

#include <memory>
#include <vector>

class CFile;

namespace quarnet::tcr
{

// Reads the file one byte at a time until the gathered text ends in one of the tags (the first
// in list order wins). Answers the tag matched (a pointer from the list) or null at the end of
// the data; the text is what was read without the tag, trimmed, or untrimmed when nothing
// matched. The file is left just behind the matched tag.
const char* ScanToTag(CFile& file, const std::vector<const char*>& tags, CString* text);

class CTCRNotations : public IKaloNotationsLoader
{
public:
    struct Category
    {
        CString name;
        std::vector<CString> values;
        int multiple = 1; // 1 = several values may be chosen, 0 = one
    };

    // Appends the categories of the "<annotations>" element. 1 when its end was reached. The file
    // position is the same afterwards.
    int LoadCategories(CFile& file);
    // Fills one category from the current position; 1 when its "</anncat>" was reached.
    int LoadCategory(Category& category, CFile& file);
    // Builds the comment text from the two property keys; 1 when a non-empty text was stored.
    // The file position is the same afterwards.
    int LoadPropertyValues(CFile& file);

    BOOL IsEmpty() override;
    // Kind 1 for a category of several values, 2 for one of one value.
    BOOL GetItem(size_t index, CString* name, int* kind) override;
    BOOL GetItemValue(size_t index, size_t valueIndex, CString* value, int* kind) override;

    CString GetText() const { return m_source; }
    void SetText(const CString& text) { m_source = text; }
    const std::vector<std::unique_ptr<Category>>& GetCategories() const { return m_categories; }

    static constexpr const char* kLabelKey = "4f0a615d-d113-460f-8f0f-15e86ad808b9";
    static constexpr const char* kContentKey = "a1a8f6e9-7f79-4463-85e7-e957a19662f8";

private:
    std::vector<std::unique_ptr<Category>> m_categories;
    int m_valueKind = 1;
};

} // namespace quarnet::tcr
