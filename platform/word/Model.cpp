/*
 * Keeps a text as a flat row of units, in which paragraphs, fields, tables and sections exist only
 * as markers and depths and are worked out afresh by scanning. Insert and Erase also shift the
 * tracked ranges, bookmarks among them, so a change made directly to the units leaves those ranges
 * behind. Units name their objects by an id in the document's table, which is why units copied
 * from elsewhere have to pass through CloneUnits before they are inserted.
 */
#include "word/Model.h"

#include <algorithm>
#include <cctype>

namespace quarnet::word
{
// Bounds are clamped, and an end before the start counts as the start, so bad bounds give a
// shorter or empty text. Markers are copied too: the text has one character per unit, and its
// indexes map back by adding the clamped start.
std::u16string Story::Text(long start, long end) const
{
    start = std::clamp(start, 0L, Length());
    end = std::clamp(end, start, Length());
    std::u16string text;
    text.reserve(static_cast<size_t>(end - start));
    for (long i = start; i < end; ++i)
        text += units[static_cast<size_t>(i)].ch;
    return text;
}

void Story::Insert(long pos, const std::vector<Unit>& inserted)
{
    pos = std::clamp(pos, 0L, Length());
    const long n = static_cast<long>(inserted.size());
    if (n == 0)
        return;
    // Counted after the early return, so an empty insertion adds no undo entry.
    if (document_)
        ++document_->undoEntries;
    units.insert(units.begin() + pos, inserted.begin(), inserted.end());
    // Text put in at either edge of a range stays outside it; only text strictly inside makes it
    // grow. With two units inserted, [5,8) becomes [7,10) for position 5, [5,10) for 6, and stays
    // as it is for 8. An empty range at 5 moves to 7, behind the new text.
    for (TrackedRange* r : ranges_)
    {
        // Has to be read before start moves, or a shifted start would be compared with the old
        // end.
        const bool collapsed = r->start == r->end;
        if (r->start > pos || (r->start == pos && !collapsed))
            r->start += n;
        else if (collapsed && r->start == pos)
        {
            r->start += n;
            r->end += n;
            continue;
        }
        if (r->end > pos || (r->end == pos && r->start > pos))
            r->end += n;
    }
}

// The new text takes its properties from the unit it is put in front of, or from the last unit
// when added at the story's end. Each char16_t gives exactly one unit, so the text's size is also
// the distance later positions move.
void Story::InsertText(long pos, std::u16string_view text)
{
    pos = std::clamp(pos, 0L, Length());
    Unit like;
    if (pos < Length())
        like = units[static_cast<size_t>(pos)];
    else if (pos > 0)
        like = units[static_cast<size_t>(pos - 1)];
    // The unit copied may carry an object or close a table row, and neither may be repeated for
    // typed text. Its depth is kept, so text typed into a table cell stays in that table.
    like.object = 0;
    like.flags &= static_cast<uint8_t>(~kRowEnd);
    std::vector<Unit> inserted;
    inserted.reserve(text.size());
    for (char16_t c : text)
    {
        Unit u = like;
        // Text never makes structure: markers typed as text become spaces, line ends paragraphs.
        u.ch = (c == u'\n') ? kParagraph : (c < 0x20 && c != u'\t' && c != u'\r' && c != 0x0B) ? u' ' : c;
        inserted.push_back(u);
    }
    Insert(pos, inserted);
}

void Story::Erase(long start, long end)
{
    start = std::clamp(start, 0L, Length());
    end = std::clamp(end, start, Length());
    const long n = end - start;
    if (n == 0)
        return;
    if (document_)
        ++document_->undoEntries;
    units.erase(units.begin() + start, units.begin() + end);
    for (TrackedRange* r : ranges_)
    {
        // Both ends follow the same rule on their own: erasing [4,7) takes 9 to 6, takes 7 and 5
        // to 4, and leaves 4 alone. A range wholly within the erased part becomes empty there but
        // stays tracked.
        for (long* p : {&r->start, &r->end})
        {
            if (*p >= end)
                *p -= n;
            else if (*p > start)
                *p = start;
        }
    }
}

std::pair<long, long> Story::Paragraph(long pos) const
{
    // A break ends a paragraph only when it carries an object, as section breaks do; any other
    // break stays inside its paragraph.
    auto isEnd = [&](long i)
    {
        const Unit& u = units[static_cast<size_t>(i)];
        return u.ch == kParagraph || u.ch == kCellEnd || (u.ch == kBreak && u.object != 0);
    };
    // The result includes the closing mark, and a mark belongs to the paragraph it closes. In a
    // story of a, b, mark, c, d, mark, position 2 gives {0,3} and 3 gives {3,6}; 6, the story's
    // end, gives the empty {6,6}.
    long start = std::clamp(pos, 0L, Length());
    while (start > 0 && !isEnd(start - 1))
        --start;
    long end = std::clamp(pos, 0L, Length());
    while (end < Length() && !isEnd(end))
        ++end;
    return {start, std::min(end + 1, Length())};
}

Document::Document()
{
    // A new document has one empty paragraph, so its main story starts with length 1 and not 0.
    main.units.push_back(Unit{kParagraph});
}

void Document::SetBookmark(const std::string& name, long start, long end)
{
    RemoveBookmark(name);
    auto range = std::make_unique<TrackedRange>();
    range->start = std::clamp(start, 0L, main.Length());
    range->end = std::clamp(end, range->start, main.Length());
    // The story is given the bare address, which stays good because the range lives on the heap
    // and only its unique_ptr moves into the map.
    main.Track(range.get());
    bookmarks[name] = std::move(range);
}

void Document::RemoveBookmark(const std::string& name)
{
    auto it = bookmarks.find(name);
    if (it == bookmarks.end())
        return;
    // Must come before the erase, which destroys the range; the next edit would otherwise shift an
    // object that is gone.
    main.Untrack(it->second.get());
    bookmarks.erase(it);
}

uint32_t Document::AddObject(ObjectInfo info)
{
    // Ids come from a running counter and are not given back when units are erased. Units use 0
    // for no object.
    const uint32_t id = nextId_++;
    objects_.emplace(id, std::move(info));
    return id;
}

ObjectInfo* Document::Object(uint32_t id)
{
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : &it->second;
}

namespace
{
// The plain copy shares the text story and the group members with the original through their
// pointers, so both are replaced by clones, group within group. Otherwise editing the copy's text
// would change the original too.
std::shared_ptr<ShapeInfo> CloneShape(Document& doc, Document& from, const ShapeInfo& shape)
{
    auto copy = std::make_shared<ShapeInfo>(shape);
    if (shape.text)
    {
        copy->text = std::make_shared<Story>(&doc);
        copy->text->units = doc.CloneUnits(shape.text->units, &from);
    }
    copy->group.clear();
    for (const auto& member : shape.group)
        copy->group.push_back(CloneShape(doc, from, *member));
    return copy;
}
} // namespace

// A null source means this document itself. Each unit whose object is found gets a fresh one of
// its own, even if two units named the same id, while the number and order of units stay the same.
std::vector<Unit> Document::CloneUnits(const std::vector<Unit>& units, Document* from)
{
    Document& source = from ? *from : *this;
    std::vector<Unit> copy = units;
    for (Unit& u : copy)
    {
        if (u.object == 0)
            continue;
        ObjectInfo* info = source.Object(u.object);
        if (info == nullptr)
        {
            // An id the source does not know could belong to an unrelated object here, so it is
            // dropped.
            u.object = 0;
            continue;
        }
        if (auto* shape = std::get_if<std::shared_ptr<ShapeInfo>>(info))
        {
            auto cloned = CloneShape(*this, source, **shape);
            u.object = AddObject(std::move(cloned));
        }
        else
        {
            ObjectInfo duplicate = *info;
            u.object = AddObject(std::move(duplicate));
        }
    }
    return copy;
}

std::vector<FieldSpan> Document::Fields(const Story& story, long start, long end)
{
    std::vector<FieldSpan> all;
    // Indexes of the fields still open, innermost last, so each separator or end goes to the
    // innermost one. Begin 0, begin 3, separator 5, end 7, separator 8, end 10 give {0,8,10} and
    // {3,5,7}. The whole story is scanned whatever the bounds, so that nesting is counted from its
    // start.
    std::vector<size_t> open;
    for (long i = 0; i < story.Length(); ++i)
    {
        const char16_t c = story.units[static_cast<size_t>(i)].ch;
        if (c == kFieldBegin)
        {
            open.push_back(all.size());
            all.push_back(FieldSpan{i, -1, -1});
        }
        else if (c == kFieldSeparator && !open.empty())
            all[open.back()].separator = i;
        else if (c == kFieldEnd && !open.empty())
        {
            all[open.back()].end = i;
            open.pop_back();
        }
    }
    // A field that is never closed runs to the last unit.
    for (size_t index : open)
        all[index].end = story.Length() - 1;
    std::vector<FieldSpan> result;
    for (const FieldSpan& f : all)
        if (f.begin >= start && f.end < end)
            result.push_back(f);
    return result;
}

// A table is an unbroken run of units at the given depth or deeper, so nested tables stay part of
// the cell around them. For a, cell mark, b, cell mark, row mark from position 0, the cells are
// {0,2} and {2,4}, the row's end mark is 4 and the table is [0,5).
std::vector<TableSpan> Document::Tables(const Story& story, long start, long end, int depth)
{
    std::vector<TableSpan> result;
    const long n = story.Length();
    long i = 0;
    while (i < n)
    {
        if (story.units[static_cast<size_t>(i)].depth < depth)
        {
            ++i;
            continue;
        }
        TableSpan table;
        table.start = i;
        table.depth = depth;
        TableSpan::Row row;
        long cellStart = i;
        while (i < n && story.units[static_cast<size_t>(i)].depth >= depth)
        {
            const Unit& u = story.units[static_cast<size_t>(i)];
            if (u.ch == kCellEnd && u.depth == depth)
            {
                if (u.flags & kRowEnd)
                {
                    row.endMark = i;
                    table.rows.push_back(std::move(row));
                    row = TableSpan::Row();
                }
                else
                    row.cells.emplace_back(cellStart, i + 1);
                cellStart = i + 1;
            }
            ++i;
        }
        // A run that stops without a row mark still yields its last row, closed at the run's last
        // unit.
        if (!row.cells.empty())
        {
            row.endMark = i - 1;
            table.rows.push_back(std::move(row));
        }
        table.end = i;
        // An empty range has to stand inside the table, and a longer one that merely touches an
        // edge does not count.
        const bool intersects =
            start == end ? (start >= table.start && start < table.end) : (table.start < end && table.end > start);
        if (intersects && !table.rows.empty())
            result.push_back(std::move(table));
    }
    return result;
}

std::vector<std::pair<long, long>> Document::Sections() const
{
    std::vector<std::pair<long, long>> result;
    long start = 0;
    for (long i = 0; i < main.Length(); ++i)
    {
        const Unit& u = main.units[static_cast<size_t>(i)];
        if (u.ch == kBreak && u.object != 0 && u.depth == 0)
        {
            result.emplace_back(start, i + 1);
            start = i + 1;
        }
    }
    // The stretch after the last break is added even when empty, so there is at least one section.
    // A break at 3 in a story of ten units gives {0,4} and {4,10}.
    result.emplace_back(start, main.Length());
    return result;
}

std::vector<std::shared_ptr<Story>> Document::TextBoxStories()
{
    std::vector<std::shared_ptr<Story>> result;
    std::vector<const ShapeInfo*> pending;
    for (const Unit& u : main.units)
        if (u.ch == kAnchor)
            if (auto* shape = ObjectAs<std::shared_ptr<ShapeInfo>>(u.object))
                pending.push_back(shape->get());
    // The list grows while it is walked, so it is indexed, as push_back may move its elements.
    // Anchored shapes come first in text order, then group members level by level.
    for (size_t i = 0; i < pending.size(); ++i)
    {
        if (pending[i]->text)
            result.push_back(pending[i]->text);
        for (const auto& member : pending[i]->group)
            pending.push_back(member.get());
    }
    return result;
}

int FieldTypeFromCode(std::u16string_view code)
{
    size_t i = 0;
    while (i < code.size() && (code[i] == u' ' || code[i] == u'\t' || code[i] == u'\r'))
        ++i;
    std::string word;
    // The test below 0x80 comes first and keeps wide characters out of isalpha, whose argument
    // must fit an unsigned char. A code of " page 2" gives PAGE and so 33, while one starting with
    // "=" gives an empty word and so -1.
    while (i < code.size() && code[i] < 0x80 && std::isalpha(static_cast<unsigned char>(code[i])))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(code[i++])));
    static const std::map<std::string, int> kTypes = {{"REF", 3},
                                                      {"FTNREF", 5},
                                                      {"SET", 6},
                                                      {"IF", 7},
                                                      {"INDEX", 8},
                                                      {"TC", 9},
                                                      {"STYLEREF", 10},
                                                      {"RD", 11},
                                                      {"SEQ", 12},
                                                      {"TOC", 13},
                                                      {"INFO", 14},
                                                      {"TITLE", 15},
                                                      {"SUBJECT", 16},
                                                      {"AUTHOR", 17},
                                                      {"KEYWORDS", 18},
                                                      {"COMMENTS", 19},
                                                      {"LASTSAVEDBY", 20},
                                                      {"CREATEDATE", 21},
                                                      {"SAVEDATE", 22},
                                                      {"PRINTDATE", 23},
                                                      {"REVNUM", 24},
                                                      {"EDITTIME", 25},
                                                      {"NUMPAGES", 26},
                                                      {"NUMWORDS", 27},
                                                      {"NUMCHARS", 28},
                                                      {"FILENAME", 29},
                                                      {"TEMPLATE", 30},
                                                      {"DATE", 31},
                                                      {"TIME", 32},
                                                      {"PAGE", 33},
                                                      {"QUOTE", 35},
                                                      {"INCLUDE", 36},
                                                      {"PAGEREF", 37},
                                                      {"ASK", 38},
                                                      {"FILLIN", 39},
                                                      {"DATA", 40},
                                                      {"NEXT", 41},
                                                      {"NEXTIF", 42},
                                                      {"SKIPIF", 43},
                                                      {"MERGEREC", 44},
                                                      {"DDE", 45},
                                                      {"DDEAUTO", 46},
                                                      {"GLOSSARY", 47},
                                                      {"PRINT", 48},
                                                      {"EQ", 49},
                                                      {"GOTOBUTTON", 50},
                                                      {"MACROBUTTON", 51},
                                                      {"AUTONUMOUT", 52},
                                                      {"AUTONUMLGL", 53},
                                                      {"AUTONUM", 54},
                                                      {"IMPORT", 55},
                                                      {"LINK", 56},
                                                      {"SYMBOL", 57},
                                                      {"EMBED", 58},
                                                      {"MERGEFIELD", 59},
                                                      {"USERNAME", 60},
                                                      {"USERINITIALS", 61},
                                                      {"USERADDRESS", 62},
                                                      {"BARCODE", 63},
                                                      {"DOCVARIABLE", 64},
                                                      {"SECTION", 65},
                                                      {"SECTIONPAGES", 66},
                                                      {"INCLUDEPICTURE", 67},
                                                      {"INCLUDETEXT", 68},
                                                      {"FILESIZE", 69},
                                                      {"FORMTEXT", 70},
                                                      {"FORMCHECKBOX", 71},
                                                      {"NOTEREF", 72},
                                                      {"TOA", 73},
                                                      {"TA", 74},
                                                      {"MERGESEQ", 75},
                                                      {"PRIVATE", 77},
                                                      {"FORMDROPDOWN", 83},
                                                      {"ADVANCE", 84},
                                                      {"DOCPROPERTY", 85},
                                                      {"CONTROL", 87},
                                                      {"HYPERLINK", 88},
                                                      {"AUTOTEXTLIST", 89},
                                                      {"LISTNUM", 90},
                                                      {"HTMLCONTROL", 91},
                                                      {"BIDIOUTLINE", 92},
                                                      {"ADDRESSBLOCK", 93},
                                                      {"GREETINGLINE", 94},
                                                      {"SHAPE", 95},
                                                      {"ADDIN", 81},
                                                      {"AUTOTEXT", 79},
                                                      {"COMPARE", 80},
                                                      {"SUBSCRIBER", 82}};
    auto it = kTypes.find(word);
    return it == kTypes.end() ? -1 : it->second; // -1: an empty or unknown field
}
} // namespace quarnet::word
