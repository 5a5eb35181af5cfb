#pragma once
// The tags of an HTML report template: each handler fills its tags from the thermogram document on
// show (spot names and values, the thermogram's header values, the thermogram and visual pictures,
// histogram and profile diagrams) and states a weight, which the report generator sums to judge
// how well a template fits the image. Texts that come from files (names, messages) are inserted
// HTML-escaped, so the page shows them as text.

#include "win/String.h"

#include <vector>

namespace quarnet
{
class AnaObject;
class ThermoDoc;

// What a handler is asked with: the tag's name, its index (the tag's number - 1; -1 without a
// number) and where pictures go (the data folder's path, and its name as the page links it). A
// picture that the file system refuses (a full disk, a folder that takes no files) is told in
// refused, when given: the system's reason; the page cannot be made then. The
// pictures written are added to written, when given, so that a page that fails can take them back.
struct TagContext
{
    CString name;
    int index = -1;
    CString dataFolderPath;
    CString dataFolderName;
    CString* refused = nullptr;
    std::vector<CString>* written = nullptr;
};

class tag_handler
{
public:
    virtual ~tag_handler() = default;
    // The cost of the tag, counted as filled or failed.
    virtual int GetWeight() = 0;
    // Fills text with the tag's replacement; false when the tag cannot be filled. In count-only
    // mode it only tells whether it could, and writes no files.
    virtual bool Handle(const TagContext& context, CString& text) = 0;

    void SetCountOnly(bool countOnly) { m_countOnly = countOnly; }
    bool IsCountOnly() const { return m_countOnly; }

private:
    bool m_countOnly = false;
};

// "POINTN", "POINTV": the name and the temperature of the spot whose number is the index.
class tagh_point : public tag_handler
{
public:
    int GetWeight() override { return 50; }
    bool Handle(const TagContext& context, CString& text) override;
};

// "TVSSYSTEM", "TVSNAME", "TVSDATE", "TVSTIME", "TVSEMISSIVITY", "TVSAMBIENT", "TVSMIN", "TVSMAX",
// "TVSSENSITIVITY", "TVSMESSAGE": the thermogram's header values.
class tagh_tvs : public tag_handler
{
public:
    int GetWeight() override { return 1; }
    bool Handle(const TagContext& context, CString& text) override;
};

// "TIMAGE": the thermogram picture with its scale as a JPEG of the data folder.
class tagh_timage : public tag_handler
{
public:
    int GetWeight() override { return 100; }
    bool Handle(const TagContext& context, CString& text) override;
};

// "VIMAGE": the picture of the first visual preview window as a JPEG of the data folder.
class tagh_vimage : public tag_handler
{
public:
    int GetWeight() override { return 100; }
    bool Handle(const TagContext& context, CString& text) override;
};

// "HISTOGRAM", "PROFILE", "PROFHIST", "HISTPROF": the histogram of an area or the profile of a
// line as a JPEG of the data folder.
class tagh_thistprof : public tag_handler
{
public:
    int GetWeight() override { return 50; }
    bool Handle(const TagContext& context, CString& text) override;
};

// The ordinary spot (number below the automatic spots') whose index is the given one, first in
// the document's list; null when none.
AnaObject* FindSpotByIndex(ThermoDoc* document, int index);
// The text with "&", "<", ">", '"' and "'" written as HTML character references.
CString HtmlEscape(const CString& text);
} // namespace quarnet
