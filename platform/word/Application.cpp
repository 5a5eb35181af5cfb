// The automation objects: application, documents, sections, ranges, fields, tables, shapes and
// document properties over the document model.

#include "afx/MessageBox.h"
#include "com/Activation.h"
#include "com/ConnectionPoint.h"
#include "com/HGlobal.h"
#include "com/SafeArray.h"
#include "win/Error.h"
#include "win/Folders.h"
#include "win/Registry.h"
#include "word/CommandBars.h"
#include "word/Controls.h"
#include "word/DocWindow.h"
#include "word/Layout.h"
#include "word/Objects.h"
#include "word/Office.h"
#include "word/Package.h"
#include "word/RangePicture.h"
#include "word/Ribbon.h"
#include "word/Word.h"
#include "word/WordClipboard.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>

// {B65AD801-ABAF-11D0-BB8B-00A0C90F2744}
const IID IID_IDTExtensibility2 = {0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};
// {000209FE-0000-0000-C000-000000000046}
const IID IID_ApplicationEvents4 = {0x000209FE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00020970-0000-0000-C000-000000000046}
const IID IID_WordApplication = {0x00020970, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000C033A-0000-0000-C000-000000000046}
const IID IID_COMAddIn = {0x000C033A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace quarnet::word
{
namespace
{
using namespace dispid;

constexpr long kUndefined = 9999999; // wdUndefined
constexpr double kEmuPerPoint = 12700.0;

class Tracked;

struct DocState
{
    DocState();
    ~DocState();
    std::unique_ptr<Document> model;
    std::u16string fullName;
    bool closed = false;
    bool saved = true;
    bool isTemplate = false;
    std::unique_ptr<ControlHost> controls;
    // What the user selected (at the start of the text until something is); it follows edits.
    std::unique_ptr<Tracked> selection;
    bool shapesSelected = false; // the floating shapes are selected (Shapes.SelectAll) instead
    // The document's window, made when first asked for, and its zoom in percent.
    std::unique_ptr<DocWindow> window;
    // Whether the window was asked to show: it shows while the application is visible too.
    bool windowWanted = false;
    long zoom = 100;
    // The document's automation object while one lives: every call that hands the document out
    // hands out this one, so its identity stays the same as long as anyone holds it.
    IDispatch* object = nullptr;
};
using DocPtr = std::shared_ptr<DocState>;
IDispatch* NewDocument(const DocPtr& doc);

// A document state with its control host, whose controls reach the document through their site.
DocPtr MakeDocState()
{
    auto doc = std::make_shared<DocState>();
    std::weak_ptr<DocState> weak = doc;
    doc->controls = std::make_unique<ControlHost>(
        [weak]() -> IDispatch*
        {
            DocPtr alive = weak.lock();
            return alive && !alive->closed ? NewDocument(alive) : nullptr;
        });
    return doc;
}

std::u16string U16(std::string_view s)
{
    return com::Utf8ToUtf16(s);
}
std::string U8(std::u16string_view s)
{
    return com::Utf16ToUtf8(s);
}

std::u16string NameOf(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string Lower(std::u16string s)
{
    for (char16_t& c : s)
        if (c < 0x80)
            c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
    return s;
}

// An object that belongs to a document.
class DocObject : public DispObject
{
public:
    explicit DocObject(DocPtr doc) : doc_(std::move(doc)) {}
    bool IsValid() const override { return doc_ && !doc_->closed; }
    Document& Model() const { return *doc_->model; }
    const DocPtr& Doc() const { return doc_; }

protected:
    void Changed() { doc_->saved = false; }
    DocPtr doc_;
};

// A position range of a story that follows the story's edits.
class Tracked
{
public:
    Tracked(Story* story, std::shared_ptr<Story> keep, long start, long end) : story_(story), keep_(std::move(keep))
    {
        range_.start = start;
        range_.end = end;
        story_->Track(&range_);
    }
    ~Tracked() { story_->Untrack(&range_); }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    Story& GetStory() const { return *story_; }
    const std::shared_ptr<Story>& Keep() const { return keep_; }
    TrackedRange range_;

private:
    Story* story_;
    std::shared_ptr<Story> keep_; // a text box's story stays alive while ranges of it exist
};

IDispatch* NewRange(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, long start, long end);
IDispatch* NewDocument(const DocPtr& doc);

// ---------------------------------------------------------------------------------------------
// Fields

void UpdateField(Document& model, Story& story, const FieldSpan& field);

class FieldObj : public DocObject
{
public:
    FieldObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long begin)
        : DocObject(std::move(doc)), at_(story, std::move(keep), begin, begin + 1)
    {
    }
    bool IsValid() const override
    {
        if (!DocObject::IsValid())
            return false;
        const Story& s = at_.GetStory();
        return at_.range_.start < s.Length() && at_.range_.end == at_.range_.start + 1 &&
               s.units[static_cast<size_t>(at_.range_.start)].ch == kFieldBegin;
    }

protected:
    FieldSpan Span() const
    {
        for (const FieldSpan& f : Document::Fields(at_.GetStory(), at_.range_.start, at_.GetStory().Length()))
            if (f.begin == at_.range_.start)
                return f;
        Fail("The field has been deleted.");
    }
    FieldInfo& Info() const
    {
        const Unit& u = at_.GetStory().units[static_cast<size_t>(at_.range_.start)];
        FieldInfo* info = Model().ObjectAs<FieldInfo>(u.object);
        if (info == nullptr)
            Fail("The field has been deleted.");
        return *info;
    }
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        Story& story = at_.GetStory();
        const FieldSpan f = Span();
        const long codeEnd = f.separator >= 0 ? f.separator : f.end;
        switch (id)
        {
        case FieldCode:
            if (IsPut(flags))
            {
                Changed();
                story.Erase(f.begin + 1, codeEnd);
                story.InsertText(f.begin + 1, Args::ToText(args.PutValue()));
                return S_OK;
            }
            return RetObject(result, NewRange(doc_, &story, at_.Keep(), f.begin + 1, codeEnd));
        case FieldType:
            return RetLong(result, FieldTypeFromCode(story.Text(f.begin + 1, codeEnd)));
        case FieldResult:
            return RetObject(result,
                             NewRange(doc_, &story, at_.Keep(), f.separator >= 0 ? f.separator + 1 : f.end, f.end));
        case FieldData:
            if (IsPut(flags))
            {
                // The text is kept as its UTF-16 units, little-endian, as the binary field data.
                const std::u16string text = Args::ToText(args.PutValue());
                std::string bytes;
                for (char16_t c : text)
                {
                    bytes += static_cast<char>(c & 0xFF);
                    bytes += static_cast<char>(c >> 8);
                }
                Info().data = std::move(bytes);
                Changed();
                return S_OK;
            }
            else
            {
                const std::string& bytes = Info().data;
                std::u16string text;
                for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
                return RetText(result, text);
            }
        case FieldLocked:
            if (IsPut(flags))
            {
                Info().locked = Args::ToBool(args.PutValue());
                Changed();
                return S_OK;
            }
            return RetBool(result, Info().locked);
        case FieldShowCodes:
            if (IsPut(flags))
                return S_OK; // how the field shows is the window's business, not the file's
            return RetBool(result, false);
        case FieldUpdate:
            if (!Info().locked)
            {
                UpdateField(Model(), story, f);
                Changed();
            }
            return RetBool(result, true);
        case FieldDelete:
            Changed();
            story.Erase(f.begin, f.end + 1);
            return S_OK;
        case FieldIndex:
        {
            long index = 1;
            for (const FieldSpan& other : Document::Fields(story, 0, story.Length()))
            {
                if (other.begin == f.begin)
                    return RetLong(result, index);
                ++index;
            }
            return RetLong(result, 0);
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    Tracked at_;
};

class FieldsObj : public DocObject
{
public:
    FieldsObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long start, long end)
        : DocObject(std::move(doc)), range_(story, std::move(keep), start, end)
    {
    }

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        Story& story = range_.GetStory();
        const auto fields = Document::Fields(story, range_.range_.start, range_.range_.end);
        switch (id)
        {
        case FieldsCount:
            return RetLong(result, static_cast<long>(fields.size()));
        case FieldsItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > static_cast<long>(fields.size()))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result,
                             new FieldObj(doc_, &story, range_.Keep(), fields[static_cast<size_t>(index - 1)].begin));
        }
        case FieldsUpdate:
            for (auto it = fields.rbegin(); it != fields.rend(); ++it)
                if (auto* info = Model().ObjectAs<FieldInfo>(story.units[static_cast<size_t>(it->begin)].object);
                    info && !info->locked)
                    UpdateField(Model(), story, *it);
            Changed();
            return RetLong(result, 0);
        case FieldsAdd:
        {
            // Add(Range, Type, Text, PreserveFormatting): the field takes the range's place.
            IDispatch* where = args.Dispatch(0);
            if (where == nullptr)
                Fail("Fields.Add needs the range where the field goes.", DISP_E_PARAMNOTOPTIONAL);
            VARIANT startV, endV;
            VariantInit(&startV);
            VariantInit(&endV);
            DISPPARAMS none{};
            if (FAILED(
                    where->Invoke(RangeStart, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &startV, nullptr, nullptr)) ||
                FAILED(where->Invoke(RangeEnd, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &endV, nullptr, nullptr)))
                Fail("The range of the new field is not valid.");
            const long start = startV.lVal, end = endV.lVal;
            const long type = args.Long(1, -1);
            std::u16string code = args.Text(2);
            if (type != -1)
            {
                static const std::map<long, const char16_t*> kKeywords = {
                    {81, u"ADDIN"}, {35, u"QUOTE"},    {85, u"DOCPROPERTY"}, {37, u"PAGEREF"},
                    {33, u"PAGE"},  {26, u"NUMPAGES"}, {3, u"REF"},          {31, u"DATE"}};
                auto keyword = kKeywords.find(type);
                if (keyword == kKeywords.end())
                    Fail("This field type cannot be added.", E_INVALIDARG);
                code = std::u16string(keyword->second) + (code.empty() ? u"" : u" " + code);
            }
            if (start < 0 || end < start || end > story.Length())
                Fail("The range of the new field is not valid.");
            story.Erase(start, end);
            Unit like = start < story.Length() ? story.units[static_cast<size_t>(start)] : Unit{};
            like.object = 0;
            like.flags &= static_cast<uint8_t>(~kRowEnd);
            std::vector<Unit> units;
            Unit begin = like;
            begin.ch = kFieldBegin;
            begin.object = Model().AddObject(FieldInfo{});
            units.push_back(begin);
            for (char16_t c : code)
            {
                Unit u = like;
                u.ch = c < 0x20 ? u' ' : c;
                units.push_back(u);
            }
            Unit sep = like;
            sep.ch = kFieldSeparator;
            units.push_back(sep);
            Unit endMark = like;
            endMark.ch = kFieldEnd;
            units.push_back(endMark);
            story.Insert(start, units);
            Changed();
            auto spans = Document::Fields(story, start, start + static_cast<long>(units.size()));
            if (!spans.empty() && !code.empty())
                UpdateField(Model(), story, spans.front());
            return RetObject(result, new FieldObj(doc_, &story, range_.Keep(), start));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    Tracked range_;
};

// The text a field's code asks for: QUOTE its text, DOCPROPERTY the property's value, PAGEREF
// and PAGE the page by the document's breaks. Other fields keep their result.
std::optional<std::u16string> FieldResultText(Document& model, Story& story, const FieldSpan& f)
{
    const long codeEnd = f.separator >= 0 ? f.separator : f.end;
    // Nested fields inside the code count by their results only.
    std::u16string code;
    int depth = 0;
    for (long i = f.begin + 1; i < codeEnd; ++i)
    {
        const char16_t c = story.units[static_cast<size_t>(i)].ch;
        if (c == kFieldBegin)
            ++depth;
        else if (c == kFieldEnd)
            --depth;
        else if (depth == 0 && c != kFieldSeparator)
            code += c;
    }
    const int type = FieldTypeFromCode(code);
    auto argument = [&]() -> std::u16string
    {
        size_t i = code.find_first_not_of(u" \t");
        i = code.find_first_of(u" \t", i == std::u16string::npos ? code.size() : i);
        if (i == std::u16string::npos)
            return {};
        i = code.find_first_not_of(u" \t", i);
        if (i == std::u16string::npos)
            return {};
        std::u16string out;
        if (code[i] == u'"')
        {
            for (++i; i < code.size() && code[i] != u'"'; ++i)
            {
                if (code[i] == u'\\' && i + 1 < code.size())
                    ++i;
                out += code[i];
            }
            return out;
        }
        const size_t end = code.find_first_of(u" \t", i);
        return code.substr(i, end == std::u16string::npos ? std::u16string::npos : end - i);
    };
    if (type == 35)
        return argument();
    if (type == 85)
    {
        const std::string name = U8(argument());
        for (const CustomProperty& p : model.properties)
            if (Lower(U16(p.name)) == Lower(U16(name)))
            {
                switch (p.type)
                {
                case PropertyType::String:
                    return U16(p.text);
                case PropertyType::Boolean:
                    return p.number != 0 ? u"Y" : u"N";
                default:
                {
                    char buffer[64];
                    std::snprintf(buffer, sizeof buffer, "%g", p.number);
                    return U16(buffer);
                }
                }
            }
        return u"Error! Unknown document property name.";
    }
    if (type == 33 || type == 37)
    {
        // PAGE is the field's own page, PAGEREF that of the bookmark it names.
        long at = f.begin;
        if (type == 37)
        {
            auto bookmark = model.bookmarks.find(U8(argument()));
            if (bookmark == model.bookmarks.end())
                return u"Error! Bookmark not defined.";
            at = bookmark->second->start;
        }
        else if (&story != &model.main)
            return u"1";
        // A page break, or a section break whose following section starts a page.
        std::vector<std::pair<long, const SectionInfo*>> breaks;
        for (long i = 0; i < story.Length(); ++i)
            if (const Unit& u = story.units[static_cast<size_t>(i)]; u.ch == kBreak)
                breaks.emplace_back(i, model.ObjectAs<SectionInfo>(u.object));
        long page = 1;
        for (size_t b = 0; b < breaks.size() && breaks[b].first < at; ++b)
        {
            if (breaks[b].second == nullptr)
            {
                ++page;
                continue;
            }
            const SectionInfo* next = &model.lastSection;
            for (size_t n = b + 1; n < breaks.size(); ++n)
                if (breaks[n].second)
                {
                    next = breaks[n].second;
                    break;
                }
            if (next->start != SectionStart::Continuous)
                ++page;
        }
        return U16(std::to_string(page));
    }
    return std::nullopt;
}

void UpdateField(Document& model, Story& story, const FieldSpan& field)
{
    FieldSpan f = field;
    auto text = FieldResultText(model, story, f);
    if (!text)
        return;
    if (f.separator < 0)
    {
        Unit sep = story.units[static_cast<size_t>(f.end)];
        sep.ch = kFieldSeparator;
        sep.object = 0;
        story.Insert(f.end, {sep});
        f.separator = f.end;
        ++f.end;
    }
    story.Erase(f.separator + 1, f.end);
    story.InsertText(f.separator + 1, *text);
    if (auto* info = model.ObjectAs<FieldInfo>(story.units[static_cast<size_t>(f.begin)].object))
        info->dirty = (FieldTypeFromCode(story.Text(f.begin + 1, f.separator)) == 37);
}

// ---------------------------------------------------------------------------------------------
// Tables

class TableObj;
IDispatch* NewTable(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, const TableSpan& span);

// A table is found again by its first cell mark and its depth: text typed into its first cell
// goes before that mark, text put before the table moves it.
long FirstMark(const TableSpan& t)
{
    return t.rows.front().cells.empty() ? t.rows.front().endMark : t.rows.front().cells.front().second - 1;
}

class TableBase : public DocObject
{
public:
    TableBase(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long start, int depth)
        : DocObject(std::move(doc)), at_(story, std::move(keep), start, start + 1), depth_(depth)
    {
    }

protected:
    TableSpan Span() const
    {
        Story& s = at_.GetStory();
        for (const TableSpan& t : Document::Tables(s, at_.range_.start, at_.range_.start, depth_))
            if (FirstMark(t) == at_.range_.start)
                return t;
        // A row was added before the first one: the old first cell is still in the table, which
        // is now known by its new first cell.
        if (at_.range_.start != at_.range_.end)
            for (const TableSpan& t : Document::Tables(s, at_.range_.start, at_.range_.start, depth_))
                if (t.start <= at_.range_.start && at_.range_.start < t.end)
                {
                    at_.range_.start = FirstMark(t);
                    at_.range_.end = at_.range_.start + 1;
                    return t;
                }
        // The first cell was removed (its column deleted): the table now begins where it did.
        if (at_.range_.start == at_.range_.end)
            for (const TableSpan& t : Document::Tables(s, at_.range_.start, at_.range_.start, depth_))
                if (t.start == at_.range_.start)
                {
                    at_.range_.start = FirstMark(t);
                    at_.range_.end = at_.range_.start + 1;
                    return t;
                }
        Fail("The table has been deleted.");
    }
    bool HasVerticalMerge(const TableSpan& t) const
    {
        for (const auto& row : t.rows)
            for (const auto& cell : row.cells)
                if (auto* info = Model().ObjectAs<CellInfo>(At(cell.second - 1).object); info && info->vMerge == 2)
                    return true;
        return false;
    }
    const Unit& At(long pos) const { return at_.GetStory().units[static_cast<size_t>(pos)]; }
    void RequireRowAccess(const TableSpan& t) const
    {
        if (HasVerticalMerge(t))
            Fail("Cannot access individual rows in this collection because the table has vertically merged cells.",
                 static_cast<HRESULT>(0x800A1767));
    }
    // The description of the cell whose mark is at mark, made when the cell has none.
    CellInfo& Info(long mark) const
    {
        Unit& unit = at_.GetStory().units[static_cast<size_t>(mark)];
        if (CellInfo* info = Model().ObjectAs<CellInfo>(unit.object))
            return *info;
        unit.object = Model().AddObject(CellInfo{});
        return *Model().ObjectAs<CellInfo>(unit.object);
    }
    int SpanOf(long mark) const
    {
        const CellInfo* info = Model().ObjectAs<CellInfo>(At(mark).object);
        return info ? std::max(1, info->gridSpan) : 1;
    }
    // Where each cell of the row begins in the table's grid of columns (0 the first).
    std::vector<int> GridStarts(const TableSpan::Row& row) const
    {
        std::vector<int> starts;
        int column = 0;
        for (const auto& cell : row.cells)
        {
            starts.push_back(column);
            column += SpanOf(cell.second - 1);
        }
        return starts;
    }
    long GridColumns(const TableSpan& t) const
    {
        long columns = 0;
        for (const auto& row : t.rows)
        {
            long span = 0;
            for (const auto& cell : row.cells)
                span += SpanOf(cell.second - 1);
            columns = std::max(columns, span);
        }
        return columns;
    }
    TableInfo Props(const TableSpan& t) const
    {
        for (const auto& row : t.rows)
            if (const RowInfo* info = Model().ObjectAs<RowInfo>(At(row.endMark).object))
                return info->table;
        return {};
    }
    template <class Change> void SetProps(const TableSpan& t, Change change)
    {
        for (const auto& row : t.rows)
        {
            Unit& end = at_.GetStory().units[static_cast<size_t>(row.endMark)];
            if (Model().ObjectAs<RowInfo>(end.object) == nullptr)
                end.object = Model().AddObject(RowInfo{false, Props(t)});
            change(Model().ObjectAs<RowInfo>(end.object)->table);
        }
        Changed();
    }
    mutable Tracked at_;
    int depth_;
};

// Preferred widths as the object model gives them: points, or percent, or 0 for automatic.
double WidthValue(WidthType type, int width)
{
    switch (type)
    {
    case WidthType::Points:
        return width / 20.0;
    case WidthType::Percent:
        return width / 50.0;
    case WidthType::Auto:
        break;
    }
    return 0;
}

WidthType ToWidthType(long value)
{
    if (value < 1 || value > 3)
        Fail("The preferred width type is not valid.", E_INVALIDARG);
    return static_cast<WidthType>(value);
}

// Sets a width in the unit of its type; a width given to an automatic one makes it points.
void SetWidthValue(WidthType& type, int& width, double value)
{
    if (!(value >= 0) || value > 10000)
        Fail("The preferred width is not valid.", E_INVALIDARG);
    if (type == WidthType::Auto)
        type = WidthType::Points;
    width = type == WidthType::Percent ? static_cast<int>(std::lround(std::min(value, 100.0) * 50))
                                       : static_cast<int>(std::lround(value * 20));
}

// Border colours by Word's colour index (WdColorIndex), 0 being automatic.
constexpr const char* kColorIndex[] = {"auto",   "000000", "0000FF", "00FFFF", "00FF00", "FF00FF",
                                       "FF0000", "FFFF00", "FFFFFF", "000080", "008080", "008000",
                                       "800080", "800000", "808000", "808080", "C0C0C0"};

long ColorIndexOf(const std::string& color)
{
    for (size_t i = 0; i < std::size(kColorIndex); ++i)
        if (color == kColorIndex[i])
            return static_cast<long>(i);
    return kUndefined;
}

class BordersObj : public TableBase
{
public:
    using TableBase::TableBase;

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        if (id != BordersInsideColorIndex && id != BordersOutsideColorIndex)
            return DISP_E_MEMBERNOTFOUND;
        const bool inside = id == BordersInsideColorIndex;
        if (IsPut(flags))
        {
            const long index = Args::ToLong(args.PutValue());
            if (index < 0 || index >= static_cast<long>(std::size(kColorIndex)))
                Fail("The colour index is not valid.", E_INVALIDARG);
            SetProps(t, [&](TableInfo& info) { (inside ? info.insideColor : info.outsideColor) = kColorIndex[index]; });
            return S_OK;
        }
        const TableInfo info = Props(t);
        return RetLong(result, ColorIndexOf(inside ? info.insideColor : info.outsideColor));
    }
};

class CellObj : public TableBase
{
public:
    CellObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long tableMark, int depth, long cellMark)
        : TableBase(std::move(doc), story, keep, tableMark, depth), cell_(story, keep, cellMark, cellMark + 1)
    {
    }

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        for (size_t r = 0; r < t.rows.size(); ++r)
        {
            long column = 0;
            for (const auto& cell : t.rows[r].cells)
            {
                column += 1;
                if (cell.second - 1 != cell_.range_.start)
                    continue;
                switch (id)
                {
                case CellRange:
                    return RetObject(result, NewRange(doc_, &at_.GetStory(), at_.Keep(), cell.first, cell.second));
                case CellRowIndex:
                    return RetLong(result, static_cast<long>(r + 1));
                case CellColumnIndex:
                    return RetLong(result, column);
                case CellSplit:
                    Split(t, r, static_cast<size_t>(column - 1), args.Long(0, 1), args.Long(1, 1));
                    return S_OK;
                }
                return DISP_E_MEMBERNOTFOUND;
            }
        }
        Fail("The cell has been deleted.");
    }

private:
    // Split(NumRows, NumColumns): the cell becomes that many cells side by side; its text stays
    // in the first. The cell's grid columns are shared out among them, and where it has fewer
    // than the new cells, the other rows' cells over it widen so the grid stays whole.
    void Split(const TableSpan& t, size_t r, size_t c, long rows, long columns)
    {
        if (rows != 1)
            Fail("A cell can only be split into cells side by side here; the number of rows must be 1.", E_INVALIDARG);
        if (columns < 1 || columns > 63)
            Fail("The number of columns is not valid.", E_INVALIDARG);
        if (columns == 1)
            return;
        const auto& row = t.rows[r];
        const long mark = row.cells[c].second - 1;
        const int start = GridStarts(row)[c];
        CellInfo& head = Info(mark);
        const int span = std::max(1, head.gridSpan);
        const int n = static_cast<int>(columns);
        if (GridColumns(t) + std::max(0, n - span) > 63)
            Fail("A table cannot have more than 63 columns.", E_INVALIDARG);
        // Widen the other rows first: their positions do not move.
        if (n > span)
            for (size_t other = 0; other < t.rows.size(); ++other)
            {
                if (other == r)
                    continue;
                const auto starts = GridStarts(t.rows[other]);
                for (size_t k = 0; k < starts.size(); ++k)
                {
                    const long m = t.rows[other].cells[k].second - 1;
                    if (starts[k] <= start && start < starts[k] + SpanOf(m))
                    {
                        Info(m).gridSpan += n - span;
                        break;
                    }
                }
            }
        CellInfo part = head;
        part.vMerge = 0;
        if (part.widthType == WidthType::Points && part.width > 0)
            part.width /= n;
        std::vector<int> spans(static_cast<size_t>(n), span >= n ? span / n : 1);
        if (span >= n)
            spans.back() += span % n;
        head.gridSpan = spans.front();
        head.width = part.width;
        Unit like = At(mark);
        std::vector<Unit> added;
        for (int k = 1; k < n; ++k)
        {
            CellInfo info = part;
            info.gridSpan = spans[static_cast<size_t>(k)];
            Unit u = like;
            u.object = Model().AddObject(info);
            added.push_back(u);
        }
        at_.GetStory().Insert(mark + 1, added);
        Changed();
    }

    Tracked cell_;
};

// Cells of a row (row >= 0), of a column of the grid (column >= 1), or of a range of a table
// (every cell but the continuations of vertical merges, in reading order).
class CellsObj : public TableBase
{
public:
    CellsObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long tableStart, int depth, long rowMark,
             long rangeStart = -1, long rangeEnd = -1, int column = 0)
        : TableBase(std::move(doc), story, keep, tableStart, depth), row_(story, keep, rowMark, rowMark + 1),
          range_(story, keep, std::max(rangeStart, 0L), std::max(rangeEnd, 0L)), ofRange_(rangeStart >= 0),
          column_(column)
    {
    }

protected:
    std::vector<long> Cells(const TableSpan& t) const
    {
        std::vector<long> cells;
        for (const auto& row : t.rows)
        {
            if (column_ > 0)
            {
                const auto starts = GridStarts(row);
                for (size_t k = 0; k < starts.size(); ++k)
                    if (starts[k] == column_ - 1)
                        cells.push_back(row.cells[k].second - 1);
                continue;
            }
            if (!ofRange_ && row.endMark != row_.range_.start)
                continue;
            const long rangeStart = range_.range_.start, rangeEnd = range_.range_.end;
            for (const auto& cell : row.cells)
            {
                const CellInfo* info = Model().ObjectAs<CellInfo>(At(cell.second - 1).object);
                if (ofRange_)
                {
                    if (info && info->vMerge == 2)
                        continue;
                    if (cell.second <= rangeStart || cell.first >= std::max(rangeEnd, rangeStart + 1))
                        continue;
                }
                cells.push_back(cell.second - 1);
            }
        }
        return cells;
    }
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        const auto cells = Cells(t);
        switch (id)
        {
        case CellsCount:
            return RetLong(result, static_cast<long>(cells.size()));
        case CellsItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > static_cast<long>(cells.size()))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, new CellObj(doc_, &at_.GetStory(), at_.Keep(), at_.range_.start, depth_,
                                                 cells[static_cast<size_t>(index - 1)]));
        }
        case CellsMerge:
            Merge(t, cells);
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    struct Place
    {
        size_t row;
        int start, span;
    };

    // The text of a cell without its mark, taken out of the story.
    std::vector<Unit> TakeContent(long first, long mark)
    {
        std::vector<Unit> content(at_.GetStory().units.begin() + first, at_.GetStory().units.begin() + mark);
        at_.GetStory().Erase(first, mark);
        return content;
    }

    // Puts the texts at the end of the cell whose mark is at mark, each after a paragraph mark
    // unless the cell is still empty, as Word joins the texts of merged cells.
    void AppendContent(long first, long mark, const std::vector<std::vector<Unit>>& texts)
    {
        std::vector<Unit> joined;
        bool empty = first == mark;
        for (const auto& text : texts)
        {
            if (text.empty())
                continue;
            if (!empty)
            {
                Unit paragraph = At(mark);
                paragraph.ch = kParagraph;
                paragraph.flags &= static_cast<uint8_t>(~kRowEnd);
                paragraph.object = 0;
                joined.push_back(paragraph);
            }
            joined.insert(joined.end(), text.begin(), text.end());
            empty = false;
        }
        if (!joined.empty())
            at_.GetStory().Insert(mark, joined);
    }

    // Merges the cells into one: they must cover a rectangle of the grid. Each row's cells
    // become one cell spanning their columns, and several rows then merge vertically; the first
    // cell keeps its text and gets the others' after it.
    void Merge(const TableSpan& t, const std::vector<long>& cells)
    {
        std::vector<Place> places;
        for (size_t r = 0; r < t.rows.size(); ++r)
        {
            const auto starts = GridStarts(t.rows[r]);
            for (size_t k = 0; k < starts.size(); ++k)
                if (std::find(cells.begin(), cells.end(), t.rows[r].cells[k].second - 1) != cells.end())
                    places.push_back({r, starts[k], SpanOf(t.rows[r].cells[k].second - 1)});
        }
        if (places.size() < 2)
            return;
        // Rows in order, each a run of neighbouring cells over the same columns.
        std::vector<size_t> rows;
        int left = places.front().start, right = -1;
        for (size_t i = 0; i < places.size(); ++i)
        {
            const Place& p = places[i];
            if (rows.empty() || rows.back() != p.row)
            {
                if (!rows.empty() && (p.row != rows.back() + 1 || places[i - 1].start + places[i - 1].span != right))
                    Fail("The cells cannot be merged: they do not form a rectangle.", E_INVALIDARG);
                if (p.start != left)
                    Fail("The cells cannot be merged: they do not form a rectangle.", E_INVALIDARG);
                rows.push_back(p.row);
            }
            else if (places[i - 1].start + places[i - 1].span != p.start)
                Fail("The cells cannot be merged: they do not form a rectangle.", E_INVALIDARG);
            if (rows.size() == 1)
                right = p.start + p.span;
            else if (i + 1 == places.size() || places[i + 1].row != p.row)
                if (p.start + p.span != right)
                    Fail("The cells cannot be merged: they do not form a rectangle.", E_INVALIDARG);
        }
        Changed();
        // Across each row, from the last row up so that the rows above keep their positions.
        for (auto r = rows.rbegin(); r != rows.rend(); ++r)
        {
            const TableSpan now = Span();
            const auto& row = now.rows[*r];
            const auto starts = GridStarts(row);
            size_t head = 0;
            while (starts[head] != left)
                ++head;
            size_t last = head;
            while (last + 1 < starts.size() && starts[last + 1] < right)
                ++last;
            if (last == head)
                continue;
            CellInfo merged = Info(row.cells[head].second - 1);
            bool sumWidths = merged.widthType == WidthType::Points;
            int width = 0;
            std::vector<std::vector<Unit>> texts;
            for (size_t k = head; k <= last; ++k)
            {
                const CellInfo& info = Info(row.cells[k].second - 1);
                sumWidths = sumWidths && info.widthType == WidthType::Points;
                width += info.width;
                if (k > head)
                    texts.emplace_back(at_.GetStory().units.begin() + row.cells[k].first,
                                       at_.GetStory().units.begin() + row.cells[k].second - 1);
            }
            at_.GetStory().Erase(row.cells[head + 1].first, row.cells[last].second);
            const long mark = row.cells[head].second - 1;
            CellInfo& info = Info(mark);
            info.gridSpan = right - left;
            if (sumWidths)
                info.width = width;
            AppendContent(row.cells[head].first, mark, texts);
        }
        if (rows.size() < 2)
            return;
        // Down the column: the lower cells continue the first one and give it their texts.
        const TableSpan now = Span();
        auto cellAt = [&](size_t r)
        {
            const auto starts = GridStarts(now.rows[r]);
            for (size_t k = 0; k < starts.size(); ++k)
                if (starts[k] == left)
                    return now.rows[r].cells[k];
            Fail("The cells cannot be merged: they do not form a rectangle.", E_INVALIDARG);
        };
        const auto top = cellAt(rows.front());
        std::vector<std::pair<long, long>> lower;
        for (size_t i = 1; i < rows.size(); ++i)
            lower.push_back(cellAt(rows[i]));
        Info(top.second - 1).vMerge = 1;
        for (const auto& cell : lower)
            Info(cell.second - 1).vMerge = 2;
        std::vector<std::vector<Unit>> texts(lower.size());
        for (size_t i = lower.size(); i-- > 0;)
            texts[i] = TakeContent(lower[i].first, lower[i].second - 1);
        AppendContent(top.first, top.second - 1, texts);
    }

    Tracked row_;
    // The range's cells follow its edits, as a range does: writing a cell's text keeps every
    // cell of the range in the collection.
    Tracked range_;
    bool ofRange_;
    int column_;
};

std::vector<Unit> EmptyRow(Document& model, const std::vector<CellInfo>& cells, const Unit& like, int depth,
                           const TableInfo& table = {})
{
    std::vector<Unit> units;
    Unit base = like;
    base.depth = static_cast<uint8_t>(depth);
    base.flags &= static_cast<uint8_t>(~kRowEnd);
    for (const CellInfo& info : cells)
    {
        Unit cell = base;
        cell.ch = kCellEnd;
        CellInfo copy = info;
        if (copy.vMerge == 1)
            copy.vMerge = 2;
        cell.object = model.AddObject(copy);
        units.push_back(cell);
    }
    Unit end = base;
    end.ch = kCellEnd;
    end.flags |= kRowEnd;
    end.object = model.AddObject(RowInfo{false, table});
    units.push_back(end);
    return units;
}

class RowObj : public TableBase
{
public:
    RowObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long tableStart, int depth, long rowMark)
        : TableBase(std::move(doc), story, keep, tableStart, depth), row_(story, keep, rowMark, rowMark + 1)
    {
    }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        RequireRowAccess(t);
        for (size_t r = 0; r < t.rows.size(); ++r)
        {
            const auto& row = t.rows[r];
            if (row.endMark != row_.range_.start)
                continue;
            const long start = row.cells.empty() ? row.endMark : row.cells.front().first;
            switch (id)
            {
            case RowRange:
                return RetObject(result, NewRange(doc_, &at_.GetStory(), at_.Keep(), start, row.endMark + 1));
            case RowCells:
                return RetObject(result,
                                 new CellsObj(doc_, &at_.GetStory(), at_.Keep(), FirstMark(t), depth_, row.endMark));
            case RowIndex:
                return RetLong(result, static_cast<long>(r + 1));
            case RowIsFirst:
                return RetBool(result, r == 0);
            case RowIsLast:
                return RetBool(result, r + 1 == t.rows.size());
            case RowHeadingFormat:
            {
                RowInfo* info = Model().ObjectAs<RowInfo>(At(row.endMark).object);
                if (IsPut(flags))
                {
                    if (info)
                        info->heading = Args::ToBool(args.PutValue());
                    Changed();
                    return S_OK;
                }
                return RetLong(result, info && info->heading ? -1 : 0);
            }
            case RowDelete:
                Changed();
                at_.GetStory().Erase(start, row.endMark + 1);
                return S_OK;
            }
            return DISP_E_MEMBERNOTFOUND;
        }
        Fail("The row has been deleted.");
    }

private:
    Tracked row_;
};

class RowsObj : public TableBase
{
public:
    using TableBase::TableBase;

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        auto row = [&](size_t index)
        {
            RequireRowAccess(t);
            return new RowObj(doc_, &at_.GetStory(), at_.Keep(), FirstMark(t), depth_, t.rows[index].endMark);
        };
        switch (id)
        {
        case RowsCount:
            return RetLong(result, static_cast<long>(t.rows.size()));
        case RowsItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > static_cast<long>(t.rows.size()))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, row(static_cast<size_t>(index - 1)));
        }
        case RowsFirst:
            return RetObject(result, row(0));
        case RowsLast:
            return RetObject(result, row(t.rows.size() - 1));
        case RowsAdd:
        {
            // Add(BeforeRow): a row shaped like its neighbour, before the given row or at the end.
            size_t before = t.rows.size();
            if (IDispatch* d = args.Dispatch(0))
            {
                VARIANT index;
                VariantInit(&index);
                DISPPARAMS none{};
                if (FAILED(d->Invoke(RowIndex, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &index, nullptr, nullptr)))
                    Fail("The row to add before is not valid.");
                before = static_cast<size_t>(std::clamp<long>(index.lVal - 1, 0, static_cast<long>(t.rows.size())));
            }
            const auto& model = t.rows[before < t.rows.size() ? before : t.rows.size() - 1];
            std::vector<CellInfo> cells;
            for (const auto& cell : model.cells)
            {
                const CellInfo* info = Model().ObjectAs<CellInfo>(At(cell.second - 1).object);
                cells.push_back(info ? *info : CellInfo{});
            }
            const long at = before < t.rows.size() ? (t.rows[before].cells.empty() ? t.rows[before].endMark
                                                                                   : t.rows[before].cells.front().first)
                                                   : t.rows.back().endMark + 1;
            at_.GetStory().Insert(at, EmptyRow(Model(), cells, At(model.endMark), depth_, Props(t)));
            Changed();
            const TableSpan after = Span();
            return RetObject(
                result, new RowObj(doc_, &at_.GetStory(), at_.Keep(), FirstMark(after), depth_,
                                   after.rows[before < after.rows.size() ? before : after.rows.size() - 1].endMark));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

// A column of the table's grid, by its number (1 the first).
class ColumnObj : public TableBase
{
public:
    ColumnObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long tableStart, int depth, int column)
        : TableBase(std::move(doc), story, std::move(keep), tableStart, depth), column_(column)
    {
    }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        if (column_ > GridColumns(t))
            Fail("The column has been deleted.");
        // The cells that begin at this column.
        std::vector<long> marks;
        for (const auto& row : t.rows)
        {
            const auto starts = GridStarts(row);
            for (size_t k = 0; k < starts.size(); ++k)
                if (starts[k] == column_ - 1)
                    marks.push_back(row.cells[k].second - 1);
        }
        switch (id)
        {
        case ColumnCells:
            return RetObject(result, new CellsObj(doc_, &at_.GetStory(), at_.Keep(), FirstMark(t), depth_,
                                                  t.rows.front().endMark, -1, -1, column_));
        case ColumnPreferredWidthType:
        case ColumnPreferredWidth:
            if (IsPut(flags))
            {
                for (long mark : marks)
                {
                    CellInfo& info = Info(mark);
                    if (id == ColumnPreferredWidthType)
                    {
                        info.widthType = ToWidthType(Args::ToLong(args.PutValue()));
                        if (info.widthType == WidthType::Auto)
                            info.width = 0;
                    }
                    else
                        SetWidthValue(info.widthType, info.width, Args::ToDouble(args.PutValue()));
                }
                Changed();
                return S_OK;
            }
            {
                // What the cells agree on, else undefined.
                std::optional<std::pair<WidthType, int>> common;
                bool same = !marks.empty();
                for (long mark : marks)
                {
                    const CellInfo& info = Info(mark);
                    const std::pair<WidthType, int> value{info.widthType, info.width};
                    if (common && (id == ColumnPreferredWidthType ? common->first != value.first : *common != value))
                        same = false;
                    common = value;
                }
                if (!same)
                    return id == ColumnPreferredWidthType ? RetLong(result, kUndefined)
                                                          : RetFloat(result, static_cast<float>(kUndefined));
                return id == ColumnPreferredWidthType
                           ? RetLong(result, static_cast<long>(common->first))
                           : RetFloat(result, static_cast<float>(WidthValue(common->first, common->second)));
            }
        case ColumnDelete:
        {
            // From the last row up, so that the rows above keep their positions. A cell over
            // several columns loses one; a row left without cells goes with its column.
            const int column = column_ - 1;
            for (size_t r = t.rows.size(); r-- > 0;)
            {
                const auto& row = t.rows[r];
                const auto starts = GridStarts(row);
                for (size_t k = 0; k < starts.size(); ++k)
                {
                    const long mark = row.cells[k].second - 1;
                    if (column < starts[k] || column >= starts[k] + SpanOf(mark))
                        continue;
                    if (SpanOf(mark) > 1)
                        Info(mark).gridSpan -= 1;
                    else if (row.cells.size() == 1)
                        at_.GetStory().Erase(row.cells[k].first, row.endMark + 1);
                    else
                        at_.GetStory().Erase(row.cells[k].first, row.cells[k].second);
                    break;
                }
            }
            Changed();
            return S_OK;
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    int column_;
};

class ColumnsObj : public TableBase
{
public:
    using TableBase::TableBase;

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        const TableSpan t = Span();
        const long columns = GridColumns(t);
        auto column = [&](long index)
        { return new ColumnObj(doc_, &at_.GetStory(), at_.Keep(), FirstMark(t), depth_, static_cast<int>(index)); };
        switch (id)
        {
        case ColumnsCount:
            return RetLong(result, columns);
        case ColumnsItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > columns)
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, column(index));
        }
        case ColumnsFirst:
            return RetObject(result, column(1));
        case ColumnsLast:
            return RetObject(result, column(columns));
        case ColumnsAdd:
        {
            // Add(BeforeColumn): only at the end; each row gets a cell like its last one.
            if (args.Dispatch(0) != nullptr)
                Fail("Columns can only be added at the end of the table here.", E_INVALIDARG);
            if (columns >= 63)
                Fail("A table cannot have more than 63 columns.", E_INVALIDARG);
            for (size_t r = t.rows.size(); r-- > 0;)
            {
                const auto& row = t.rows[r];
                CellInfo info;
                Unit like = At(row.endMark);
                if (!row.cells.empty())
                {
                    like = At(row.cells.back().second - 1);
                    info.widthType = Info(row.cells.back().second - 1).widthType;
                    info.width = Info(row.cells.back().second - 1).width;
                }
                // A row shorter than the grid gets the missing columns in its new cell.
                long span = 0;
                for (const auto& cell : row.cells)
                    span += SpanOf(cell.second - 1);
                info.gridSpan = static_cast<int>(columns - span + 1);
                like.ch = kCellEnd;
                like.flags &= static_cast<uint8_t>(~kRowEnd);
                like.object = Model().AddObject(info);
                at_.GetStory().Insert(row.endMark, {like});
            }
            Changed();
            return RetObject(result, column(columns + 1));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

class TablesObj;

class TableObj : public TableBase
{
public:
    using TableBase::TableBase;

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override;
};

class TablesObj : public DocObject
{
public:
    TablesObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long start, long end, int depth)
        : DocObject(std::move(doc)), range_(story, std::move(keep), start, end), depth_(depth)
    {
    }

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        Story& story = range_.GetStory();
        auto tables = Document::Tables(story, range_.range_.start, range_.range_.end, depth_);
        if (depth_ > 1)
        {
            // The tables nested directly in a table: only those inside it.
            std::erase_if(tables, [&](const TableSpan& t)
                          { return t.start < range_.range_.start || t.end > range_.range_.end; });
        }
        switch (id)
        {
        case TablesCount:
            return RetLong(result, static_cast<long>(tables.size()));
        case TablesItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > static_cast<long>(tables.size()))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, NewTable(doc_, &story, range_.Keep(), tables[static_cast<size_t>(index - 1)]));
        }
        case TablesAdd:
        {
            // Add(Range, NumRows, NumColumns): a new table at the range's start, which begins a
            // paragraph of its own.
            IDispatch* where = args.Dispatch(0);
            const long rows = args.Long(1, 0), columns = args.Long(2, 0);
            if (where == nullptr || rows < 1 || columns < 1 || rows > 32767 || columns > 63)
                Fail("The table's range, row count or column count is not valid.", E_INVALIDARG);
            VARIANT startV;
            VariantInit(&startV);
            DISPPARAMS none{};
            if (FAILED(where->Invoke(RangeStart, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &startV, nullptr, nullptr)))
                Fail("The range of the new table is not valid.");
            long at = std::clamp<long>(startV.lVal, 0, story.Length() - 1);
            const auto paragraph = story.Paragraph(at);
            Unit like = story.units[static_cast<size_t>(at)];
            like.object = 0;
            like.flags &= static_cast<uint8_t>(~kRowEnd);
            if (paragraph.first != at)
            {
                Unit mark = like;
                mark.ch = kParagraph;
                story.Insert(at, {mark});
                ++at;
            }
            const int depth = story.units[static_cast<size_t>(at)].depth + 1;
            if (depth > 32)
                Fail("Tables cannot be nested this deeply.");
            std::vector<Unit> units;
            for (long r = 0; r < rows; ++r)
            {
                auto row = EmptyRow(Model(), std::vector<CellInfo>(static_cast<size_t>(columns)), like, depth);
                units.insert(units.end(), row.begin(), row.end());
            }
            story.Insert(at, units);
            Changed();
            for (const TableSpan& t : Document::Tables(story, at, at, depth))
                if (t.start == at)
                    return RetObject(result, NewTable(doc_, &story, range_.Keep(), t));
            Fail("The table could not be made.");
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    Tracked range_;
    int depth_;
};

HRESULT TableObj::Call(DISPID id, WORD flags, const Args& args, VARIANT* result)
{
    const TableSpan t = Span();
    Story& story = at_.GetStory();
    switch (id)
    {
    case TableBorders:
        return RetObject(result, new BordersObj(doc_, &story, at_.Keep(), FirstMark(t), depth_));
    case TablePreferredWidthType:
        if (IsPut(flags))
        {
            const WidthType type = ToWidthType(Args::ToLong(args.PutValue()));
            SetProps(t,
                     [&](TableInfo& info)
                     {
                         info.widthType = type;
                         if (type == WidthType::Auto)
                             info.width = 0;
                     });
            return S_OK;
        }
        return RetLong(result, static_cast<long>(Props(t).widthType));
    case TablePreferredWidth:
        if (IsPut(flags))
        {
            const double value = Args::ToDouble(args.PutValue());
            SetProps(t, [&](TableInfo& info) { SetWidthValue(info.widthType, info.width, value); });
            return S_OK;
        }
        return RetFloat(result, static_cast<float>(WidthValue(Props(t).widthType, Props(t).width)));
    case TableRange:
        return RetObject(result, NewRange(doc_, &story, at_.Keep(), t.start, t.end));
    case TableRows:
        return RetObject(result, new RowsObj(doc_, &story, at_.Keep(), FirstMark(t), depth_));
    case TableColumns:
        return RetObject(result, new ColumnsObj(doc_, &story, at_.Keep(), FirstMark(t), depth_));
    case TableTables:
        return RetObject(result, new TablesObj(doc_, &story, at_.Keep(), t.start, t.end, depth_ + 1));
    case TableNestingLevel:
        return RetLong(result, depth_);
    case TableUniform:
    {
        size_t cells = t.rows.front().cells.size();
        bool uniform = !HasVerticalMerge(t);
        for (const auto& row : t.rows)
            uniform = uniform && row.cells.size() == cells;
        return RetBool(result, uniform);
    }
    case TableCell:
    {
        const long row = args.Long(0, 0), column = args.Long(1, 0);
        if (row < 1 || row > static_cast<long>(t.rows.size()) || column < 1 ||
            column > static_cast<long>(t.rows[static_cast<size_t>(row - 1)].cells.size()))
            Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
        const auto& cell = t.rows[static_cast<size_t>(row - 1)].cells[static_cast<size_t>(column - 1)];
        if (auto* info = Model().ObjectAs<CellInfo>(At(cell.second - 1).object); info && info->vMerge == 2)
            Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
        return RetObject(result, new CellObj(doc_, &story, at_.Keep(), FirstMark(t), depth_, cell.second - 1));
    }
    case TableDelete:
        Changed();
        story.Erase(t.start, t.end);
        return S_OK;
    case TableParent:
        return RetObject(result, NewDocument(doc_));
    }
    return DISP_E_MEMBERNOTFOUND;
}

IDispatch* NewTable(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, const TableSpan& span)
{
    return new TableObj(doc, story, std::move(keep), FirstMark(span), span.depth);
}

// ---------------------------------------------------------------------------------------------
// Shapes

long long ToEmu(double points)
{
    return static_cast<long long>(std::llround(points * kEmuPerPoint));
}

// The object inside an inline shape or a floating shape: its class by ProgID, and the running
// control (kept under the inline object's id, or under the floating shape's anchor object).
class OLEFormatObj : public DocObject
{
public:
    // marker: kInline for an inline shape at pos, kAnchor for a floating shape anchored there.
    OLEFormatObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long pos, char16_t marker = kInline)
        : DocObject(std::move(doc)), at_(story, std::move(keep), pos, pos + 1), marker_(marker)
    {
    }

protected:
    HRESULT Call(DISPID id, WORD, const Args&, VARIANT* result) override
    {
        const Story& story = at_.GetStory();
        const long pos = at_.range_.start;
        if (at_.range_.end != pos + 1 || pos >= story.Length() || story.units[static_cast<size_t>(pos)].ch != marker_)
            Fail("The object has been deleted.");
        const uint32_t objectId = story.units[static_cast<size_t>(pos)].object;
        ControlInfo* control = nullptr;
        if (marker_ == kInline)
        {
            if (InlineInfo* info = Model().ObjectAs<InlineInfo>(objectId); info && info->control)
                control = &*info->control;
        }
        else if (auto* shape = Model().ObjectAs<std::shared_ptr<ShapeInfo>>(objectId); shape && *shape)
            control = (*shape)->control ? &*(*shape)->control : nullptr;
        if (control == nullptr)
            Fail("The object has been deleted.");
        switch (id)
        {
        case OLEFormatClassType:
        {
            std::u16string progId = U16(control->progId);
            if (progId.empty())
            {
                CLSID clsid{};
                LPOLESTR text = nullptr;
                if (SUCCEEDED(CLSIDFromString(U16(control->classId).c_str(), &clsid)) &&
                    SUCCEEDED(ProgIDFromCLSID(clsid, &text)) && text)
                {
                    progId = text;
                    CoTaskMemFree(text);
                    control->progId = U8(progId);
                }
                else
                    progId = U16(control->classId);
            }
            return RetText(result, progId);
        }
        case OLEFormatObject:
        {
            CComPtr<IUnknown> running = doc_->controls->Get(objectId, *control);
            IDispatch* dispatch = nullptr;
            if (FAILED(running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
                Fail("The object offers no automation.", E_NOINTERFACE);
            return RetObject(result, dispatch);
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    Tracked at_;
    char16_t marker_;
};

IDispatch* NewShape(const DocPtr& doc, std::shared_ptr<ShapeInfo> shape, long anchor);

class InlineShapeObj : public DocObject
{
public:
    InlineShapeObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long pos)
        : DocObject(std::move(doc)), at_(story, std::move(keep), pos, pos + 1)
    {
    }
    bool IsValid() const override
    {
        if (!DocObject::IsValid())
            return false;
        const Story& s = at_.GetStory();
        return at_.range_.end == at_.range_.start + 1 && at_.range_.start < s.Length() &&
               s.units[static_cast<size_t>(at_.range_.start)].ch == kInline;
    }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        Story& story = at_.GetStory();
        const long pos = at_.range_.start;
        InlineInfo* info = Model().ObjectAs<InlineInfo>(story.units[static_cast<size_t>(pos)].object);
        if (info == nullptr)
            Fail("The inline shape has been deleted.");
        switch (id)
        {
        case InlineShapeRange:
            return RetObject(result, NewRange(doc_, &story, at_.Keep(), pos, pos + 1));
        case InlineShapeConvertToShape:
        {
            // The picture or control floats from the paragraph it stood in; a control keeps
            // running, now kept under the shape's anchor.
            if (&story != &Model().main)
                Fail("Only pictures of the main text can float.", E_INVALIDARG);
            auto shape = std::make_shared<ShapeInfo>();
            shape->cx = info->picture.cx;
            shape->cy = info->picture.cy;
            shape->picture = info->picture;
            shape->control = info->control;
            const uint32_t inlineId = story.units[static_cast<size_t>(pos)].object;
            shape->name = (shape->control ? "Control " : "Picture ") + std::to_string(inlineId);
            Unit& u = story.units[static_cast<size_t>(pos)];
            u.ch = kAnchor;
            u.object = Model().AddObject(shape);
            if (shape->control)
                doc_->controls->Rekey(inlineId, u.object);
            else
                doc_->controls->Forget(inlineId);
            Changed();
            return RetObject(result, NewShape(doc_, shape, pos));
        }
        case InlineShapeWidth:
        case InlineShapeHeight:
        {
            long long& extent = id == InlineShapeWidth ? info->picture.cx : info->picture.cy;
            long long& other = id == InlineShapeWidth ? info->picture.cy : info->picture.cx;
            if (IsPut(flags))
            {
                const double points = Args::ToDouble(args.PutValue());
                if (!(points > 0 && points < 22 * 72 * 10))
                    Fail("The value is out of range.", E_INVALIDARG);
                const long long emu = ToEmu(points);
                if (info->lockAspectRatio && extent > 0)
                    other = static_cast<long long>(std::llround(static_cast<double>(other) * emu / extent));
                extent = emu;
                if (info->control)
                    info->control->picture.cx = info->picture.cx, info->control->picture.cy = info->picture.cy;
                Changed();
                return S_OK;
            }
            return RetFloat(result, static_cast<float>(extent / kEmuPerPoint));
        }
        case InlineShapeLockAspectRatio:
            if (IsPut(flags))
            {
                info->lockAspectRatio = Args::ToLong(args.PutValue()) != 0;
                return S_OK;
            }
            return RetLong(result, info->lockAspectRatio ? -1 : 0);
        case InlineShapeDelete:
            Changed();
            doc_->controls->Forget(story.units[static_cast<size_t>(pos)].object);
            story.Erase(pos, pos + 1);
            return S_OK;
        case InlineShapeOLEFormat:
            if (!info->control)
                Fail("This shape holds no object.", static_cast<HRESULT>(0x800A1066));
            return RetObject(result, new OLEFormatObj(doc_, &story, at_.Keep(), pos));
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    Tracked at_;
};

class InlineShapesObj : public DocObject
{
public:
    InlineShapesObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long start, long end)
        : DocObject(std::move(doc)), range_(story, std::move(keep), start, end)
    {
    }

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        Story& story = range_.GetStory();
        std::vector<long> shapes;
        for (long i = range_.range_.start; i < std::min(range_.range_.end, story.Length()); ++i)
            if (story.units[static_cast<size_t>(i)].ch == kInline)
                shapes.push_back(i);
        switch (id)
        {
        case InlineShapesCount:
            return RetLong(result, static_cast<long>(shapes.size()));
        case InlineShapesAddOLEObject:
        {
            // AddOLEObject(ClassType, FileName, LinkToFile, DisplayAsIcon, IconFileName,
            // IconIndex, IconLabel, Range): a control of the class, at the range's start or
            // at the start of this collection's range.
            const std::u16string progId = args.Text(0);
            if (args.Has(1))
                Fail("Objects made from files are not supported; give the class.", E_INVALIDARG);
            long at = range_.range_.start;
            if (IDispatch* where = args.Dispatch(7))
            {
                VARIANT startV;
                VariantInit(&startV);
                DISPPARAMS none{};
                if (FAILED(
                        where->Invoke(RangeStart, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &startV, nullptr, nullptr)))
                    Fail("The range of the new object is not valid.");
                at = startV.lVal;
            }
            at = std::clamp<long>(at, 0, story.Length() - 1);
            InlineInfo info;
            CComPtr<IUnknown> control = doc_->controls->Create(progId, info);
            Unit u = story.units[static_cast<size_t>(at)];
            u.ch = kInline;
            u.flags &= static_cast<uint8_t>(~kRowEnd);
            u.object = Model().AddObject(info);
            doc_->controls->Adopt(u.object, control);
            story.Insert(at, {u});
            Changed();
            return RetObject(result, new InlineShapeObj(doc_, &story, range_.Keep(), at));
        }
        case InlineShapesItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > static_cast<long>(shapes.size()))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result,
                             new InlineShapeObj(doc_, &story, range_.Keep(), shapes[static_cast<size_t>(index - 1)]));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    Tracked range_;
};

class ShapeObj;

class TextFrameObj : public DocObject
{
public:
    TextFrameObj(DocPtr doc, std::shared_ptr<ShapeInfo> shape) : DocObject(std::move(doc)), shape_(std::move(shape)) {}

protected:
    HRESULT Call(DISPID id, WORD, const Args&, VARIANT* result) override
    {
        switch (id)
        {
        case TextFrameHasText:
            return RetLong(result, shape_->text && shape_->text->Length() > 1 ? -1 : 0);
        case TextFrameTextRange:
            if (!shape_->text)
                Fail("This shape holds no text.");
            return RetObject(result, NewRange(doc_, shape_->text.get(), shape_->text, 0, shape_->text->Length()));
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::shared_ptr<ShapeInfo> shape_;
};

class GroupItemsObj;

class ShapeObj : public DocObject
{
public:
    // A floating shape: the anchor's position in the main story, or a member of a group.
    ShapeObj(DocPtr doc, std::shared_ptr<ShapeInfo> shape, long anchor)
        : DocObject(std::move(doc)), shape_(std::move(shape)), anchor_(anchor)
    {
        if (anchor_ >= 0)
            tracked_ = std::make_unique<Tracked>(&Model().main, nullptr, anchor_, anchor_ + 1);
    }
    const ShapeInfo& Info() const { return *shape_; }
    // The anchor's position in the main story; -1 for a member of a group.
    long Anchor() const { return tracked_ ? tracked_->range_.start : -1; }
    bool IsValid() const override
    {
        if (!DocObject::IsValid())
            return false;
        if (!tracked_)
            return true;
        const Story& s = Model().main;
        return tracked_->range_.end == tracked_->range_.start + 1 && tracked_->range_.start < s.Length() &&
               s.units[static_cast<size_t>(tracked_->range_.start)].ch == kAnchor;
    }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override;

private:
    std::shared_ptr<ShapeInfo> shape_;
    long anchor_;
    std::unique_ptr<Tracked> tracked_;
};

IDispatch* NewShape(const DocPtr& doc, std::shared_ptr<ShapeInfo> shape, long anchor)
{
    return new ShapeObj(doc, std::move(shape), anchor);
}

class GroupItemsObj : public DocObject
{
public:
    GroupItemsObj(DocPtr doc, std::shared_ptr<ShapeInfo> shape) : DocObject(std::move(doc)), shape_(std::move(shape)) {}

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        switch (id)
        {
        case GroupItemsCount:
            return RetLong(result, static_cast<long>(shape_->group.size()));
        case GroupItemsItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > static_cast<long>(shape_->group.size()))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, new ShapeObj(doc_, shape_->group[static_cast<size_t>(index - 1)], -1));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::shared_ptr<ShapeInfo> shape_;
};

HRESULT ShapeObj::Call(DISPID id, WORD flags, const Args& args, VARIANT* result)
{
    auto extent = [&](long long& value) -> HRESULT
    {
        if (IsPut(flags))
        {
            value = ToEmu(Args::ToDouble(args.PutValue()));
            Changed();
            return S_OK;
        }
        return RetFloat(result, static_cast<float>(value / kEmuPerPoint));
    };
    switch (id)
    {
    case ShapeLeft:
        return extent(shape_->left);
    case ShapeTop:
        return extent(shape_->top);
    case ShapeWidth:
        return extent(shape_->cx);
    case ShapeHeight:
        return extent(shape_->cy);
    case ShapeTextFrame:
        return RetObject(result, new TextFrameObj(doc_, shape_));
    case ShapeOLEFormat:
        if (!shape_->control || !tracked_)
            Fail("This shape holds no object.");
        return RetObject(result, new OLEFormatObj(doc_, &Model().main, nullptr, tracked_->range_.start, kAnchor));
    case ShapeGroupItems:
        if (shape_->group.empty())
            Fail("This member can only be accessed for a group.");
        return RetObject(result, new GroupItemsObj(doc_, shape_));
    case ShapeDelete:
        if (!tracked_)
            Fail("A member of a group cannot be deleted alone.");
        Changed();
        if (shape_->control)
            doc_->controls->Forget(Model().main.units[static_cast<size_t>(tracked_->range_.start)].object);
        Model().main.Erase(tracked_->range_.start, tracked_->range_.start + 1);
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

// The document's floating shapes, or as a shape range those anchored in [from, to) of the main
// text.
class ShapesObj : public DocObject
{
public:
    explicit ShapesObj(DocPtr doc, long from = 0, long to = std::numeric_limits<long>::max())
        : DocObject(std::move(doc)), from_(from), to_(to)
    {
    }
    // A shape range of chosen shapes (Shapes.Range), in document order.
    ShapesObj(DocPtr doc, std::vector<std::shared_ptr<ShapeInfo>> chosen)
        : DocObject(std::move(doc)), from_(0), to_(std::numeric_limits<long>::max()), chosen_(std::move(chosen))
    {
    }

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        Story& story = Model().main;
        std::vector<long> anchors;
        for (long i = std::max(0L, from_); i < std::min(story.Length(), to_); ++i)
            if (story.units[static_cast<size_t>(i)].ch == kAnchor && Chosen(story.units[static_cast<size_t>(i)]))
                anchors.push_back(i);
        auto shapeAt = [&](long pos) -> std::shared_ptr<ShapeInfo>
        {
            auto* shape = Model().ObjectAs<std::shared_ptr<ShapeInfo>>(story.units[static_cast<size_t>(pos)].object);
            if (shape == nullptr || !*shape)
                Fail("The shape has been deleted.");
            return *shape;
        };
        switch (id)
        {
        case ShapesRange:
        {
            // Range(index) or Range(array of indexes), counted from 1.
            std::vector<long> indexes;
            const VARIANT* which = args.At(0);
            if (which && (which->vt & VT_ARRAY) && which->parray)
            {
                LONG low = 0, high = -1;
                SafeArrayGetLBound(which->parray, 1, &low);
                SafeArrayGetUBound(which->parray, 1, &high);
                for (LONG i = low; i <= high; ++i)
                {
                    VARIANT element;
                    VariantInit(&element);
                    if ((which->vt & VT_TYPEMASK) == VT_VARIANT)
                        SafeArrayGetElement(which->parray, &i, &element);
                    else
                    {
                        element.vt = VT_I4;
                        SafeArrayGetElement(which->parray, &i, &element.lVal);
                    }
                    indexes.push_back(Args::ToLong(&element));
                    VariantClear(&element);
                }
            }
            else
                indexes.push_back(args.Long(0, 0));
            std::vector<std::shared_ptr<ShapeInfo>> chosen;
            for (long index : indexes)
            {
                if (index < 1 || index > static_cast<long>(anchors.size()))
                    Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
                chosen.push_back(shapeAt(anchors[static_cast<size_t>(index - 1)]));
            }
            return RetObject(result, new ShapesObj(doc_, std::move(chosen)));
        }
        case ShapeRangeGroup:
        {
            // The shapes become the members of one group, anchored where the first of them was;
            // their places become offsets from the group's corner.
            if (anchors.size() < 2)
                Fail("A group needs at least two shapes.", E_INVALIDARG);
            std::vector<std::shared_ptr<ShapeInfo>> members;
            for (long pos : anchors)
            {
                members.push_back(shapeAt(pos));
                if (members.back()->control)
                    Fail("A shape that holds a control cannot be grouped.", E_INVALIDARG);
            }
            auto group = std::make_shared<ShapeInfo>();
            group->name = "Group";
            long long left = std::numeric_limits<long long>::max(), top = left, right = 0, bottom = 0;
            for (const auto& m : members)
            {
                left = std::min(left, m->left);
                top = std::min(top, m->top);
            }
            right = left;
            bottom = top;
            for (const auto& m : members)
            {
                right = std::max(right, m->left + m->cx);
                bottom = std::max(bottom, m->top + m->cy);
            }
            group->left = left;
            group->top = top;
            group->cx = right - left;
            group->cy = bottom - top;
            for (const auto& m : members)
            {
                m->left -= left;
                m->top -= top;
                group->group.push_back(m);
            }
            for (size_t i = anchors.size(); i-- > 1;)
                story.Erase(anchors[i], anchors[i] + 1);
            story.units[static_cast<size_t>(anchors.front())].object = Model().AddObject(group);
            Changed();
            return RetObject(result, new ShapeObj(doc_, group, anchors.front()));
        }
        case ShapesSelectAll:
            doc_->shapesSelected = !anchors.empty();
            return S_OK;
        case ShapesCount:
            return RetLong(result, static_cast<long>(anchors.size()));
        case ShapesItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > static_cast<long>(anchors.size()))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            const long pos = anchors[static_cast<size_t>(index - 1)];
            auto* shape = Model().ObjectAs<std::shared_ptr<ShapeInfo>>(story.units[static_cast<size_t>(pos)].object);
            if (shape == nullptr)
                Fail("The shape has been deleted.");
            return RetObject(result, new ShapeObj(doc_, *shape, pos));
        }
        case ShapesAddTextbox:
        {
            // AddTextbox(Orientation, Left, Top, Width, Height, Anchor)
            auto shape = std::make_shared<ShapeInfo>();
            shape->left = ToEmu(Args::ToDouble(args.At(1)));
            shape->top = ToEmu(Args::ToDouble(args.At(2)));
            shape->cx = ToEmu(Args::ToDouble(args.At(3)));
            shape->cy = ToEmu(Args::ToDouble(args.At(4)));
            shape->text = std::make_shared<Story>(&Model());
            shape->text->units.push_back(Unit{kParagraph});
            long at = story.Paragraph(0).first;
            if (IDispatch* anchor = args.Dispatch(5))
            {
                VARIANT startV;
                VariantInit(&startV);
                DISPPARAMS none{};
                if (SUCCEEDED(anchor->Invoke(RangeStart, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &startV, nullptr,
                                             nullptr)))
                    at = std::clamp<long>(startV.lVal, 0, story.Length() - 1);
            }
            Unit u = story.units[static_cast<size_t>(at)];
            u.ch = kAnchor;
            u.flags &= static_cast<uint8_t>(~kRowEnd);
            u.object = Model().AddObject(shape);
            story.Insert(at, {u});
            Changed();
            return RetObject(result, new ShapeObj(doc_, shape, at));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    bool Chosen(const Unit& u)
    {
        if (chosen_.empty())
            return true;
        auto* shape = Model().ObjectAs<std::shared_ptr<ShapeInfo>>(u.object);
        return shape && std::find(chosen_.begin(), chosen_.end(), *shape) != chosen_.end();
    }

    long from_, to_;
    std::vector<std::shared_ptr<ShapeInfo>> chosen_;
};

// ---------------------------------------------------------------------------------------------
// Ranges

class FontObj : public DocObject
{
public:
    FontObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long start, long end)
        : DocObject(std::move(doc)), range_(story, std::move(keep), start, end)
    {
    }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        Story& story = range_.GetStory();
        const long start = range_.range_.start, end = std::max(range_.range_.end, start + 1);
        const long last = std::min(end, story.Length());
        if (IsPut(flags))
        {
            const long value = Args::ToLong(args.PutValue());
            for (long i = start; i < last; ++i)
            {
                Unit& u = story.units[static_cast<size_t>(i)];
                if (id == FontBold)
                    u.flags = value ? (u.flags | kBold) : (u.flags & static_cast<uint8_t>(~kBold));
                else if (id == FontColor)
                    u.color = static_cast<int32_t>(value);
                else
                    return DISP_E_MEMBERNOTFOUND;
            }
            Changed();
            return S_OK;
        }
        std::optional<long> common;
        for (long i = start; i < last; ++i)
        {
            const Unit& u = story.units[static_cast<size_t>(i)];
            const long v = id == FontBold ? ((u.flags & kBold) ? -1 : 0) : u.color;
            if (id != FontBold && id != FontColor)
                return DISP_E_MEMBERNOTFOUND;
            if (common && *common != v)
                return RetLong(result, kUndefined);
            common = v;
        }
        return RetLong(result, common.value_or(0));
    }

private:
    Tracked range_;
};

class SectionsObj;

class RangeObj : public DocObject
{
public:
    RangeObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long start, long end)
        : DocObject(std::move(doc)), range_(story, std::move(keep), start, end)
    {
    }
    const Tracked& Span() const { return range_; }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override;

private:
    friend class SelectionObj;
    Tracked range_;
};

IDispatch* NewRange(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, long start, long end)
{
    start = std::clamp(start, 0L, story->Length());
    end = std::clamp(end, start, story->Length());
    return new RangeObj(doc, story, std::move(keep), start, end);
}

bool IsStructure(const Unit& u)
{
    return u.ch == kCellEnd || (u.ch == kBreak && u.object != 0);
}

IDispatch* NewSections(const DocPtr& doc);
IDispatch* NewRangeSections(const DocPtr& doc, long start, long end);
long SectionIndexAt(const Document& model, long pos);

HRESULT RangeObj::Call(DISPID id, WORD flags, const Args& args, VARIANT* result)
{
    Story& story = range_.GetStory();
    long& start = range_.range_.start;
    long& end = range_.range_.end;
    switch (id)
    {
    case RangeText:
        if (IsPut(flags))
        {
            // The text replaces the range's content; a cell mark closing the range stays.
            long stop = end;
            while (stop > start && story.units[static_cast<size_t>(stop - 1)].ch == kCellEnd)
                --stop;
            // A story's last paragraph mark is never replaced.
            if (stop == story.Length() && stop > start)
                --stop;
            for (long i = start; i < stop; ++i)
                if (IsStructure(story.units[static_cast<size_t>(i)]))
                    Fail("The text cannot replace table cells or section breaks.");
            const std::u16string text = Args::ToText(args.PutValue());
            const long from = start;
            story.Erase(from, stop);
            story.InsertText(from, text);
            start = from;
            end = from + static_cast<long>(text.size());
            Changed();
            return S_OK;
        }
        else
        {
            // As the word processor shows it: fields by their results, without their codes and
            // markers (a range inside a field's code reads the code).
            std::u16string text;
            std::vector<bool> inCode; // per field begun in the range
            for (long i = start; i < end; ++i)
            {
                const char16_t c = story.units[static_cast<size_t>(i)].ch;
                const bool hidden = std::find(inCode.begin(), inCode.end(), true) != inCode.end();
                if (c == kFieldBegin)
                    inCode.push_back(true);
                else if (c == kFieldSeparator && !inCode.empty())
                    inCode.back() = false;
                else if (c == kFieldEnd && !inCode.empty())
                    inCode.pop_back();
                else if (hidden)
                    continue;
                else if (c == kCellEnd)
                    text += u"\r\a";
                else
                    text += c;
            }
            return RetText(result, text);
        }
    case RangeStart:
    case RangeEnd:
        if (IsPut(flags))
        {
            const long v = std::clamp(Args::ToLong(args.PutValue()), 0L, story.Length());
            if (id == RangeStart)
            {
                start = v;
                end = std::max(end, v);
            }
            else
            {
                end = v;
                start = std::min(start, v);
            }
            return S_OK;
        }
        return RetLong(result, id == RangeStart ? start : end);
    case RangeCollapse:
        // Collapse(Direction): 1 start (the default), 0 end.
        if (args.Long(0, 1) == 0)
            start = end;
        else
            end = start;
        return S_OK;
    case RangeFields:
        return RetObject(result, new FieldsObj(doc_, &story, range_.Keep(), start, end));
    case RangeTables:
        return RetObject(result, new TablesObj(doc_, &story, range_.Keep(), start, end, 1));
    case RangeCells:
    {
        // The cells of the innermost table the range is in.
        int depth = start < story.Length() ? story.units[static_cast<size_t>(start)].depth : 0;
        if (depth == 0)
            Fail("This is not a table.", static_cast<HRESULT>(0x800A1211));
        auto tables = Document::Tables(story, start, start, depth);
        if (tables.empty())
            Fail("This is not a table.", static_cast<HRESULT>(0x800A1211));
        return RetObject(result, new CellsObj(doc_, &story, range_.Keep(), FirstMark(tables.front()), depth, 0, start,
                                              std::max(end, start + 1)));
    }
    case RangeInlineShapes:
        return RetObject(result, new InlineShapesObj(doc_, &story, range_.Keep(), start, end));
    case RangeEnhMetaFileBits:
        // The range's picture as the layout sets it (read only).
        if (IsPut(flags))
            Fail("The picture of a range cannot be set.", E_INVALIDARG);
        if (&story != &Model().main)
            Fail("Only ranges of the main text have a picture here.", E_INVALIDARG);
        return RetBytes(result, DrawRangePicture(Model(), *doc_->controls, start, end));
    case RangeFont:
        return RetObject(result, new FontObj(doc_, &story, range_.Keep(), start, end));
    case RangeInsertBefore:
    case RangeInsertAfter:
    {
        const std::u16string text = Args::ToText(args.At(0));
        const long n = static_cast<long>(text.size());
        if (id == RangeInsertBefore)
        {
            const long s = start, e = end;
            story.InsertText(s, text);
            start = s;
            end = e + n;
        }
        else
        {
            const long s = start, e = end;
            story.InsertText(e, text);
            start = s;
            end = e + n;
        }
        Changed();
        return S_OK;
    }
    case RangeDelete:
    {
        // Whole tables and sections may go; a range cutting into a table may not.
        const long stop = (end == story.Length() && end > start) ? end - 1 : end;
        const bool cutsTable = stop > start && (story.units[static_cast<size_t>(start)].depth > 0 ||
                                                story.units[static_cast<size_t>(stop - 1)].depth > 0);
        if (cutsTable)
            for (long i = start; i < stop; ++i)
                if (story.units[static_cast<size_t>(i)].ch == kCellEnd)
                    Fail("The range cannot be deleted across table cells.");
        for (long i = start; i < stop; ++i)
            if (story.units[static_cast<size_t>(i)].ch == kInline)
                doc_->controls->Forget(story.units[static_cast<size_t>(i)].object);
        story.Erase(start, stop);
        Changed();
        return RetLong(result, 1);
    }
    case RangeInsertBreak:
    {
        // InsertBreak(Type): 2 next-page section, 3 continuous section, 7 page break.
        const long type = args.Long(0, 7);
        if (start < story.Length() && story.units[static_cast<size_t>(start)].depth > 0)
            Fail("A break cannot be inserted in a table.");
        if (&story != &Model().main && type != 7)
            Fail("A section break cannot be inserted here.");
        Unit u = start < story.Length() ? story.units[static_cast<size_t>(start)] : Unit{};
        u.ch = kBreak;
        u.flags &= static_cast<uint8_t>(~kRowEnd);
        u.object = 0;
        if (type == 2 || type == 3 || type == 4 || type == 5)
        {
            // The break closes the first part of the section with the section's properties; the
            // part after it starts as the break's type says.
            SectionInfo* following = &Model().lastSection;
            for (long i = end; i < story.Length(); ++i)
                if (const Unit& next = story.units[static_cast<size_t>(i)]; next.ch == kBreak && next.depth == 0)
                    if (SectionInfo* info = Model().ObjectAs<SectionInfo>(next.object))
                    {
                        following = info;
                        break;
                    }
            u.object = Model().AddObject(*following);
            following->start = type == 3   ? SectionStart::Continuous
                               : type == 4 ? SectionStart::EvenPage
                               : type == 5 ? SectionStart::OddPage
                                           : SectionStart::NewPage;
        }
        else if (type != 7)
            Fail("This kind of break is not known.", E_INVALIDARG);
        story.Erase(start, end);
        story.Insert(start, {u});
        end = start;
        Changed();
        return S_OK;
    }
    case RangeSections:
        // The sections the range touches; a range of a text box counts as the whole document.
        if (&story != &Model().main)
            return RetObject(result, NewSections(doc_));
        return RetObject(result, NewRangeSections(doc_, start, end));
    case RangeFormattedText:
        if (IsPut(flags))
        {
            // The text of another range with its fields, tables, shapes and controls (their
            // saved state), in place of this range's content.
            IDispatch* other = nullptr;
            const VARIANT* value = args.PutValue();
            if (value && value->vt == VT_DISPATCH)
                other = value->pdispVal;
            DispObject* ours = nullptr;
            if (other == nullptr ||
                FAILED(other->QueryInterface(IID_IQuarnetWordObject, reinterpret_cast<void**>(&ours))))
                Fail("FormattedText takes a range.", DISP_E_TYPEMISMATCH);
            RangeObj* source = dynamic_cast<RangeObj*>(ours);
            ours->Release();
            if (source == nullptr || !source->IsValid())
                Fail("FormattedText takes a range.", DISP_E_TYPEMISMATCH);
            const Story& from = source->range_.GetStory();
            const long s = source->range_.range_.start, e = source->range_.range_.end;
            // The copy takes the saved state of the controls it holds: only those are saved (all
            // of them when floating shapes, whose text boxes may hold controls, come along), so
            // a copy costs what it copies, not what the document holds.
            std::set<uint32_t> copied;
            bool shapes = false;
            for (long i = s; i < e; ++i)
            {
                const Unit& unit = from.units[static_cast<size_t>(i)];
                if (unit.ch == kInline && unit.object != 0)
                    copied.insert(unit.object);
                shapes = shapes || unit.ch == kAnchor;
            }
            if (shapes)
                source->Doc()->controls->SaveAll(source->Model());
            else
                source->Doc()->controls->SaveSome(source->Model(), copied);
            std::vector<Unit> units(from.units.begin() + s, from.units.begin() + e);
            units = Model().CloneUnits(units, &source->Model());
            const long at = start;
            story.Erase(start, end);
            story.Insert(at, units);
            start = at;
            end = at + static_cast<long>(units.size());
            Changed();
            return S_OK;
        }
        return RetObject(result, NewRange(doc_, &story, range_.Keep(), start, end));
    case RangeDocument:
        return RetObject(result, NewDocument(doc_));
    case RangeNextStoryRange:
    {
        // The text boxes are one linked story type: each leads to the next; the main text and
        // the last text box lead nowhere.
        const auto boxes = Model().TextBoxStories();
        for (size_t i = 0; i + 1 < boxes.size(); ++i)
            if (boxes[i].get() == &story)
                return RetObject(result, NewRange(doc_, boxes[i + 1].get(), boxes[i + 1], 0, boxes[i + 1]->Length()));
        return RetObject(result, nullptr);
    }
    case RangeShapeRange:
        if (&story != &Model().main)
            return RetObject(result, new ShapesObj(doc_, 0, 0));
        return RetObject(result, new ShapesObj(doc_, start, end));
    case RangeSelect:
        doc_->selection = std::make_unique<Tracked>(&story, range_.Keep(), start, end);
        doc_->shapesSelected = false;
        return S_OK;
    case RangeApplication:
    {
        IDispatch* app = nullptr;
        GetApplication(&app);
        return RetObject(result, app);
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}

// ---------------------------------------------------------------------------------------------
// Selection and windows

DocState::DocState() = default;
DocState::~DocState() = default;

Tracked& SelectionOf(const DocPtr& doc)
{
    if (!doc->selection)
        doc->selection = std::make_unique<Tracked>(&doc->model->main, nullptr, 0, 0);
    return *doc->selection;
}

// The document's selection: a range the user moves; what it shares with a range is answered
// by a range over it, whose ends it then takes over.
class SelectionObj : public DocObject
{
public:
    using DocObject::DocObject;

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        Tracked& sel = SelectionOf(doc_);
        switch (id)
        {
        case SelRange:
            return RetObject(result, NewRange(doc_, &sel.GetStory(), sel.Keep(), sel.range_.start, sel.range_.end));
        case SelDocument:
            return RetObject(result, NewDocument(doc_));
        case SelWholeStory:
            doc_->selection = std::make_unique<Tracked>(&sel.GetStory(), sel.Keep(), 0, sel.GetStory().Length());
            doc_->shapesSelected = false;
            return S_OK;
        case SelGoTo:
            return GoTo(sel, args, result);
        case SelPaste:
            return Paste(sel);
        case SelCut:
            return Cut(sel);
        case SelInlineShapes:
            id = RangeInlineShapes;
            [[fallthrough]];
        case RangeShapeRange:
            if (id == RangeShapeRange && doc_->shapesSelected)
                return RetObject(result, new ShapesObj(doc_));
            [[fallthrough]];
        case RangeStart:
        case RangeEnd:
        case RangeText:
        case RangeFont:
        case RangeTables:
        case RangeCells:
        case RangeSections:
        case RangeFields:
        case RangeCollapse:
        case RangeInsertBreak:
        case RangeInlineShapes:
        {
            auto* range =
                static_cast<RangeObj*>(NewRange(doc_, &sel.GetStory(), sel.Keep(), sel.range_.start, sel.range_.end));
            struct Release
            {
                RangeObj* r;
                ~Release() { r->Release(); }
            } release{range};
            const HRESULT hr = range->Call(id, flags, args, result);
            // The range may have been edited through; the selection is where the range ended.
            if (doc_->selection.get() == &sel)
            {
                sel.range_.start = range->range_.range_.start;
                sel.range_.end = range->range_.range_.end;
            }
            return hr;
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    // GoTo(What, Which, Count, Name) for sections (What 0): Which 1 the Count-th section, -1 the
    // last, 2 Count sections on, 3 Count sections back, stopping at the first and the last. The
    // selection becomes the insertion point at the start of that section; the answer is its range.
    HRESULT GoTo(Tracked& sel, const Args& args, VARIANT* result)
    {
        const long what = args.Long(0, 0), which = args.Long(1, 1), count = args.Long(2, 1);
        if (what != 0)
            Fail("Only sections can be gone to.", E_INVALIDARG);
        const auto sections = Model().Sections();
        const long last = static_cast<long>(sections.size());
        const long current = &sel.GetStory() == &Model().main ? SectionIndexAt(Model(), sel.range_.start) : 1;
        long target = current;
        switch (which)
        {
        case 1:
            target = count;
            break;
        case -1:
            target = last;
            break;
        case 2:
            target = current + count;
            break;
        case 3:
            target = current - count;
            break;
        default:
            Fail("This direction of GoTo is not known.", E_INVALIDARG);
        }
        target = std::clamp(target, 1L, last);
        const long at = sections[static_cast<size_t>(target - 1)].first;
        doc_->selection = std::make_unique<Tracked>(&Model().main, nullptr, at, at);
        doc_->shapesSelected = false;
        return RetObject(result, NewRange(doc_, &Model().main, nullptr, at, at));
    }

    // The clipboard's picture (metafile or bitmap) in place of the selection, which then stands
    // behind it.
    HRESULT Paste(Tracked& sel)
    {
        std::optional<PictureInfo> picture = PictureFromClipboard();
        if (!picture)
            Fail("The clipboard holds no picture to paste.", static_cast<HRESULT>(0x800A1066));
        Story& story = sel.GetStory();
        long start = sel.range_.start, end = sel.range_.end;
        if (end > start)
        {
            CallRange(sel, RangeDelete);
            end = start = sel.range_.start;
        }
        const long at = std::min(start, story.Length() - 1);
        Unit u = at >= 0 ? story.units[static_cast<size_t>(at)] : Unit{};
        u.ch = kInline;
        u.flags &= static_cast<uint8_t>(~kRowEnd);
        InlineInfo info;
        info.picture = std::move(*picture);
        u.object = Model().AddObject(std::move(info));
        story.Insert(std::max(at, 0L), {u});
        sel.range_.start = sel.range_.end = std::max(at, 0L) + 1;
        doc_->shapesSelected = false;
        Changed();
        return S_OK;
    }

    // The selected floating shapes, or the selected text with its pictures, go to the clipboard
    // as Rich Text and leave the document.
    HRESULT Cut(Tracked& sel)
    {
        Story& story = sel.GetStory();
        Document& model = Model();
        std::vector<RtfPiece> pieces;
        auto addShape = [&](const ShapeInfo& shape, auto& self) -> void
        {
            if (shape.picture)
                pieces.push_back({{}, shape.picture});
            for (const auto& member : shape.group)
                if (member)
                    self(*member, self);
            if (shape.text)
                pieces.push_back({shape.text->Text(0, shape.text->Length()), std::nullopt});
            pieces.push_back({u"\r", std::nullopt});
        };
        if (doc_->shapesSelected)
        {
            Story& main = model.main;
            std::vector<long> anchors;
            for (long i = 0; i < main.Length(); ++i)
                if (main.units[static_cast<size_t>(i)].ch == kAnchor)
                    anchors.push_back(i);
            for (long i : anchors)
                if (auto* shape = model.ObjectAs<std::shared_ptr<ShapeInfo>>(main.units[static_cast<size_t>(i)].object))
                    if (*shape)
                        addShape(**shape, addShape);
            if (!RtfToClipboard(ToRtf(pieces)))
                Fail("The clipboard cannot be opened.");
            for (auto it = anchors.rbegin(); it != anchors.rend(); ++it)
                main.Erase(*it, *it + 1);
            doc_->shapesSelected = false;
            Changed();
            return S_OK;
        }
        const long start = sel.range_.start, end = sel.range_.end;
        if (end <= start)
            Fail("There is nothing selected to cut.", static_cast<HRESULT>(0x800A1066));
        std::u16string text;
        int hidden = 0; // inside field codes, which the clipboard's text does not show
        for (long i = start; i < end; ++i)
        {
            const Unit& u = story.units[static_cast<size_t>(i)];
            if (u.ch == kFieldBegin)
                ++hidden;
            else if (u.ch == kFieldSeparator)
                hidden = std::max(0, hidden - 1);
            else if (hidden > 0)
                continue;
            else if (u.ch == kInline)
            {
                pieces.push_back({std::move(text), std::nullopt});
                text.clear();
                if (const InlineInfo* info = model.ObjectAs<InlineInfo>(u.object))
                    pieces.push_back({{}, info->picture});
            }
            else if (u.ch == kAnchor)
            {
                pieces.push_back({std::move(text), std::nullopt});
                text.clear();
                if (auto* shape = model.ObjectAs<std::shared_ptr<ShapeInfo>>(u.object))
                    if (*shape)
                        addShape(**shape, addShape);
            }
            else if (u.ch == kParagraph || u.ch == kBreak || u.ch == kCellEnd)
                text += u'\r';
            else if (u.ch >= 0x20 || u.ch == u'\t')
                text += u.ch;
        }
        pieces.push_back({std::move(text), std::nullopt});
        if (!RtfToClipboard(ToRtf(pieces)))
            Fail("The clipboard cannot be opened.");
        CallRange(sel, RangeDelete);
        sel.range_.end = sel.range_.start;
        return S_OK;
    }

    // A member of Range called over the selection.
    HRESULT CallRange(Tracked& sel, DISPID id)
    {
        auto* range =
            static_cast<RangeObj*>(NewRange(doc_, &sel.GetStory(), sel.Keep(), sel.range_.start, sel.range_.end));
        struct Release
        {
            RangeObj* r;
            ~Release() { r->Release(); }
        } release{range};
        VARIANT ignored;
        VariantInit(&ignored);
        const HRESULT hr = range->Call(id, DISPATCH_METHOD, Args(nullptr), &ignored);
        VariantClear(&ignored);
        return hr;
    }
};

void OnWindowClick(const std::weak_ptr<DocState>& weak, DocWindow::Click click, POINT at);
bool ApplicationVisible();

DocWindow& WindowOf(const DocPtr& doc)
{
    if (!doc->window)
    {
        std::weak_ptr<DocState> weak = doc;
        doc->window = std::make_unique<DocWindow>(U8(NameOf(doc->fullName)), [weak](DocWindow::Click click, POINT at)
                                                  { OnWindowClick(weak, click, at); });
    }
    return *doc->window;
}

// Screen pixels per point at the document's zoom.
double PixelsPerPoint(const DocState& doc)
{
    return 96.0 / 72.0 * static_cast<double>(doc.zoom) / 100.0;
}

class ZoomObj : public DocObject
{
public:
    using DocObject::DocObject;

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        if (id != ZoomPercentage)
            return DISP_E_MEMBERNOTFOUND;
        if (IsPut(flags))
        {
            const long percent = Args::ToLong(args.PutValue());
            if (percent < 10 || percent > 500)
                Fail("The zoom must lie between 10 and 500 percent.", E_INVALIDARG);
            doc_->zoom = percent;
            return S_OK;
        }
        return RetLong(result, doc_->zoom);
    }
};

class ViewObj : public DocObject
{
public:
    using DocObject::DocObject;

protected:
    HRESULT Call(DISPID id, WORD, const Args&, VARIANT* result) override
    {
        if (id != ViewZoom)
            return DISP_E_MEMBERNOTFOUND;
        return RetObject(result, new ZoomObj(doc_));
    }
};

// Writes a long into an argument passed by reference.
void SetOut(const VARIANT* v, long value)
{
    if (v == nullptr)
        return;
    if (v->vt == (VT_I4 | VT_BYREF) && v->plVal)
        *v->plVal = value;
    else if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal)
    {
        VariantClear(v->pvarVal);
        v->pvarVal->vt = VT_I4;
        v->pvarVal->lVal = value;
    }
    else
        Fail("GetPoint returns its measures through variables passed by reference.", DISP_E_TYPEMISMATCH);
}

class WindowObj : public DocObject
{
public:
    using DocObject::DocObject;
    HWND Handle() const { return WindowOf(doc_).Handle(); }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        switch (id)
        {
        case WindowCaption:
            return RetText(result, NameOf(doc_->fullName));
        case WindowDocument:
            return RetObject(result, NewDocument(doc_));
        case WindowSelection:
            return RetObject(result, new SelectionObj(doc_));
        case WindowView:
            return RetObject(result, new ViewObj(doc_));
        case WindowVisible:
            if (IsPut(flags))
            {
                // A hidden application keeps its windows hidden until it shows again.
                doc_->windowWanted = Args::ToBool(args.PutValue());
                return WindowOf(doc_).SetVisible(doc_->windowWanted && ApplicationVisible()), S_OK;
            }
            return RetBool(result, WindowOf(doc_).Visible());
        case WindowGetPoint:
            return GetPoint(args);
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    // GetPoint(left, top, width, height, object): where a range of the main text or a floating
    // shape stands on the screen, in pixels.
    HRESULT GetPoint(const Args& args)
    {
        IDispatch* object = args.Dispatch(4);
        DispObject* ours = nullptr;
        if (object == nullptr ||
            FAILED(object->QueryInterface(IID_IQuarnetWordObject, reinterpret_cast<void**>(&ours))))
            Fail("GetPoint needs a range or a shape of the document.", E_INVALIDARG);
        struct Release
        {
            DispObject* o;
            ~Release() { o->Release(); }
        } release{ours};
        auto* inDoc = dynamic_cast<DocObject*>(ours);
        if (inDoc == nullptr || inDoc->Doc() != doc_ || !ours->IsValid())
            Fail("GetPoint needs a range or a shape of the document.", E_INVALIDARG);

        Story& main = Model().main;
        const std::vector<LayoutBox> boxes = FlowLayout(Model());
        LayoutBox box;
        if (auto* shape = dynamic_cast<ShapeObj*>(ours))
        {
            const long anchor = shape->Anchor();
            if (anchor < 0 || anchor >= main.Length())
                Fail("The shape is not placed in the text.", E_INVALIDARG);
            // A floating shape stands off its anchor's column and paragraph.
            box = ShapeBox(Model(), boxes, anchor, shape->Info());
        }
        else
        {
            const Tracked* span = nullptr;
            if (auto* range = dynamic_cast<RangeObj*>(ours))
                span = &range->Span();
            else if (dynamic_cast<SelectionObj*>(ours))
                span = &SelectionOf(doc_);
            if (span == nullptr || &span->GetStory() != &main)
                Fail("GetPoint answers for ranges of the main text and floating shapes.", E_INVALIDARG);
            const long s = span->range_.start, e = span->range_.end;
            if (boxes.empty())
                box = LayoutBox{Model().lastSection.marginLeft / 20.0, Model().lastSection.marginTop / 20.0, 0,
                                kLayoutLineHeight};
            else if (s >= e)
            {
                box = boxes[static_cast<size_t>(std::min(s, main.Length() - 1))];
                box.width = 0;
            }
            else
            {
                box = boxes[static_cast<size_t>(s)];
                double right = box.left + box.width, bottom = box.top + box.height;
                for (long i = s + 1; i < e; ++i)
                {
                    const LayoutBox& b = boxes[static_cast<size_t>(i)];
                    box.left = std::min(box.left, b.left);
                    box.top = std::min(box.top, b.top);
                    right = std::max(right, b.left + b.width);
                    bottom = std::max(bottom, b.top + b.height);
                }
                box.width = right - box.left;
                box.height = bottom - box.top;
            }
        }
        const double scale = PixelsPerPoint(*doc_);
        const POINT origin = WindowOf(doc_).ClientOrigin();
        SetOut(args.At(0), origin.x + std::lround(box.left * scale));
        SetOut(args.At(1), origin.y + std::lround(box.top * scale));
        SetOut(args.At(2), std::lround(box.width * scale));
        SetOut(args.At(3), std::lround(box.height * scale));
        return S_OK;
    }
};

// ---------------------------------------------------------------------------------------------
// Sections

class SectionObj : public DocObject
{
public:
    SectionObj(DocPtr doc, long index) : DocObject(std::move(doc)), index_(index) {}

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        const auto sections = Model().Sections();
        if (index_ < 1 || index_ > static_cast<long>(sections.size()))
            Fail("The section has been deleted.");
        const auto [start, end] = sections[static_cast<size_t>(index_ - 1)];
        switch (id)
        {
        case SectionRange:
            return RetObject(result, NewRange(doc_, &Model().main, nullptr, start, end));
        case SectionIndex:
            return RetLong(result, index_);
        case SectionStartKind:
        {
            SectionInfo* info =
                index_ == static_cast<long>(sections.size())
                    ? &Model().lastSection
                    : Model().ObjectAs<SectionInfo>(Model().main.units[static_cast<size_t>(end - 1)].object);
            if (info == nullptr)
                Fail("The section has been deleted.");
            if (IsPut(flags))
            {
                const long v = Args::ToLong(args.PutValue());
                if (v < 0 || v > 4)
                    Fail("The value is out of range.", E_INVALIDARG);
                info->start = static_cast<word::SectionStart>(v);
                Changed();
                return S_OK;
            }
            return RetLong(result, static_cast<long>(info->start));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    long index_;
};

// The 1-based index of the section that holds the position of the main text.
long SectionIndexAt(const Document& model, long pos)
{
    const auto sections = model.Sections();
    for (size_t i = 0; i < sections.size(); ++i)
        if (pos < sections[i].second)
            return static_cast<long>(i + 1);
    return static_cast<long>(sections.size());
}

// The document's sections, or those a range of the main text touches (from the one its start
// lies in to the one its last character lies in).
class SectionsObj : public DocObject
{
public:
    using DocObject::DocObject;
    SectionsObj(DocPtr doc, long start, long end)
        : DocObject(std::move(doc)), range_(std::make_unique<Tracked>(&Model().main, nullptr, start, end))
    {
    }

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        long first = 1, count = static_cast<long>(Model().Sections().size());
        if (range_)
        {
            const long start = range_->range_.start, end = range_->range_.end;
            first = SectionIndexAt(Model(), start);
            count = SectionIndexAt(Model(), std::max(start, end - 1)) - first + 1;
        }
        switch (id)
        {
        case SectionsCount:
            return RetLong(result, count);
        case SectionsItem:
        {
            const long index = args.Long(0, 0);
            if (index < 1 || index > count)
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, new SectionObj(doc_, first + index - 1));
        }
        case SectionsFirst:
            return RetObject(result, new SectionObj(doc_, first));
        case SectionsLast:
            return RetObject(result, new SectionObj(doc_, first + count - 1));
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::unique_ptr<Tracked> range_;
};

IDispatch* NewSections(const DocPtr& doc)
{
    return new SectionsObj(doc);
}

IDispatch* NewRangeSections(const DocPtr& doc, long start, long end)
{
    return new SectionsObj(doc, start, end);
}

// ---------------------------------------------------------------------------------------------
// Document properties

class PropertyObj : public DocObject
{
public:
    PropertyObj(DocPtr doc, std::string name) : DocObject(std::move(doc)), name_(std::move(name)) {}

protected:
    CustomProperty* Find() const
    {
        for (CustomProperty& p : Model().properties)
            if (p.name == name_)
                return &p;
        return nullptr;
    }
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        CustomProperty* p = Find();
        if (p == nullptr)
            Fail("The document property has been deleted.");
        switch (id)
        {
        case PropName:
            return RetText(result, U16(p->name));
        case PropType:
            return RetLong(result, static_cast<long>(p->type));
        case PropDelete:
            std::erase_if(Model().properties, [&](const CustomProperty& q) { return q.name == name_; });
            Changed();
            return S_OK;
        case PropValue:
            if (IsPut(flags))
            {
                const VARIANT* v = args.PutValue();
                if (p->type == PropertyType::String)
                    p->text = U8(Args::ToText(v));
                else if (p->type == PropertyType::Boolean)
                    p->number = Args::ToBool(v) ? 1 : 0;
                else if (p->type == PropertyType::Date)
                {
                    VARIANT d;
                    VariantInit(&d);
                    if (FAILED(VariantChangeType(&d, v, 0, VT_DATE)))
                        Fail("The value is no date.", DISP_E_TYPEMISMATCH);
                    p->number = d.date;
                }
                else if (p->type == PropertyType::Number)
                    p->number = Args::ToLong(v);
                else
                    p->number = Args::ToDouble(v);
                Changed();
                return S_OK;
            }
            switch (p->type)
            {
            case PropertyType::String:
                return RetText(result, U16(p->text));
            case PropertyType::Boolean:
                return RetBool(result, p->number != 0);
            case PropertyType::Number:
                return RetLong(result, static_cast<long>(p->number));
            case PropertyType::Date:
                if (result)
                {
                    result->vt = VT_DATE;
                    result->date = p->number;
                }
                return S_OK;
            case PropertyType::Float:
                return RetDouble(result, p->number);
            }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::string name_;
};

class PropertiesObj : public DocObject
{
public:
    using DocObject::DocObject;

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        auto& props = Model().properties;
        switch (id)
        {
        case PropsCount:
            return RetLong(result, static_cast<long>(props.size()));
        case PropsItem:
        {
            const VARIANT* key = args.At(0);
            if (key == nullptr)
                Fail("Item needs a name or an index.", DISP_E_PARAMNOTOPTIONAL);
            if (key->vt == VT_BSTR)
            {
                const std::u16string name = Lower(Args::ToText(key));
                for (const CustomProperty& p : props)
                    if (Lower(U16(p.name)) == name)
                        return RetObject(result, new PropertyObj(doc_, p.name));
                Fail("Invalid procedure call or argument.", E_INVALIDARG);
            }
            const long index = Args::ToLong(key);
            if (index < 1 || index > static_cast<long>(props.size()))
                Fail("Invalid procedure call or argument.", E_INVALIDARG);
            return RetObject(result, new PropertyObj(doc_, props[static_cast<size_t>(index - 1)].name));
        }
        case PropsAdd:
        {
            // Add(Name, LinkToContent, Type, Value, LinkSource)
            const std::string name = U8(args.Text(0));
            const long type = args.Long(2, 4);
            if (name.empty() || name.size() > 255 || type < 1 || type > 5)
                Fail("Invalid procedure call or argument.", E_INVALIDARG);
            for (const CustomProperty& p : props)
                if (Lower(U16(p.name)) == Lower(U16(name)))
                    Fail("A document property of this name exists already.", E_INVALIDARG);
            CustomProperty p;
            p.name = name;
            p.type = static_cast<PropertyType>(type);
            props.push_back(p);
            PropertyObj* obj = new PropertyObj(doc_, name);
            if (const VARIANT* value = args.At(3))
            {
                DISPPARAMS put{const_cast<VARIANT*>(value), nullptr, 1, 0};
                EXCEPINFO excep{};
                if (FAILED(obj->Invoke(PropValue, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, &excep, nullptr)))
                {
                    com::ClearExcepInfo(&excep);
                    obj->Release();
                    props.pop_back();
                    Fail("The value does not suit the property's type.", DISP_E_TYPEMISMATCH);
                }
            }
            Changed();
            return RetObject(result, obj);
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

// ---------------------------------------------------------------------------------------------
// Documents and the application

class BookmarkObj : public DocObject
{
public:
    BookmarkObj(DocPtr doc, std::string name) : DocObject(std::move(doc)), name_(std::move(name)) {}
    bool IsValid() const override { return DocObject::IsValid() && Model().bookmarks.count(name_) != 0; }

protected:
    HRESULT Call(DISPID id, WORD, const Args&, VARIANT* result) override
    {
        const TrackedRange& range = *Model().bookmarks.at(name_);
        switch (id)
        {
        case BookmarkName:
            return RetText(result, U16(name_));
        case BookmarkRange:
            return RetObject(result, NewRange(doc_, &Model().main, nullptr, range.start, range.end));
        case BookmarkDelete:
            Model().RemoveBookmark(name_);
            Changed();
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::string name_;
};

class BookmarksObj : public DocObject
{
public:
    using DocObject::DocObject;

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        auto& bookmarks = Model().bookmarks;
        switch (id)
        {
        case BookmarksCount:
            return RetLong(result, static_cast<long>(bookmarks.size()));
        case BookmarksExists:
            return RetBool(result, bookmarks.count(U8(args.Text(0))) != 0);
        case BookmarksItem:
        {
            const VARIANT* key = args.At(0);
            std::string name;
            if (key && key->vt == VT_BSTR)
                name = U8(Args::ToText(key));
            else if (key)
            {
                const long index = Args::ToLong(key);
                if (index >= 1 && index <= static_cast<long>(bookmarks.size()))
                    name = std::next(bookmarks.begin(), index - 1)->first;
            }
            if (!bookmarks.count(name))
                Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
            return RetObject(result, new BookmarkObj(doc_, name));
        }
        case BookmarksAdd:
        {
            // Add(Name, Range): a bookmark of the name that exists already moves here.
            const std::string name = U8(args.Text(0));
            if (name.empty() || name.size() > 40 || name.find_first_of(" \t\r\n") != std::string::npos)
                Fail("The bookmark name is not valid.", E_INVALIDARG);
            long start = 0, end = 0;
            if (IDispatch* where = args.Dispatch(1))
            {
                VARIANT s, e;
                VariantInit(&s);
                VariantInit(&e);
                DISPPARAMS none{};
                if (FAILED(where->Invoke(RangeStart, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &s, nullptr, nullptr)) ||
                    FAILED(where->Invoke(RangeEnd, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &e, nullptr, nullptr)))
                    Fail("The range of the bookmark is not valid.");
                start = s.lVal;
                end = e.lVal;
            }
            Model().SetBookmark(name, start, end);
            Changed();
            return RetObject(result, new BookmarkObj(doc_, name));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

class ApplicationObj;
ApplicationObj* TheApplication();

// The stories of a document by type: the main text (1) and the text boxes (5, the first of them;
// NextStoryRange leads on). Types the document does not have are failures, as in the word
// processor.
class StoryRangesObj : public DocObject
{
public:
    using DocObject::DocObject;

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        const auto boxes = Model().TextBoxStories();
        switch (id)
        {
        case StoryRangesCount:
            return RetLong(result, boxes.empty() ? 1 : 2);
        case StoryRangesItem:
        {
            const long type = args.Long(0, 0);
            if (type == 1)
                return RetObject(result, NewRange(doc_, &Model().main, nullptr, 0, Model().main.Length()));
            if (type == 5 && !boxes.empty())
                return RetObject(result, NewRange(doc_, boxes[0].get(), boxes[0], 0, boxes[0]->Length()));
            Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

// Options: the folders the word processor uses (DefaultFilePath by WdDefaultFilePath).
class OptionsObj : public DispObject
{
protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        if (id != OptionsDefaultFilePath)
            return DISP_E_MEMBERNOTFOUND;
        const long kind = args.Long(0, 0);
        if (IsPut(flags))
            Fail("The folders of the word processor are fixed here.", E_NOTIMPL);
        char folder[MAX_PATH] = {};
        const int csidl = kind == 0 ? CSIDL_PERSONAL : CSIDL_APPDATA;
        if (FAILED(SHGetFolderPath(nullptr, csidl, nullptr, 0, folder)))
            Fail("The folder cannot be found.");
        std::string path = folder;
        switch (kind)
        {
        case 0: // documents
            break;
        case 2: // user templates
            path += "/Microsoft/Templates";
            break;
        case 8: // startup: global templates loaded at start
            path += "/Microsoft/Word/STARTUP";
            break;
        default:
            Fail("This kind of folder is not known.", E_INVALIDARG);
        }
        return RetText(result, U16(path));
    }
};

class DocumentObj : public DocObject
{
public:
    using DocObject::DocObject;

protected:
    ~DocumentObj() override
    {
        if (doc_ && doc_->object == this)
            doc_->object = nullptr;
    }
    void* Extra(REFIID riid) override { return riid == IID_WordDocument ? static_cast<IDispatch*>(this) : nullptr; }
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override;
};

IDispatch* NewDocument(const DocPtr& doc)
{
    if (doc->object)
    {
        doc->object->AddRef();
        return doc->object;
    }
    IDispatch* object = new DocumentObj(doc);
    doc->object = object;
    return object;
}

class DocumentsObj : public DispObject
{
protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override;
};

class ApplicationObj;

// One COM add-in the application knows from the registry: its class, its connection and the
// object it hands out through COMAddIns.
class AddInObj : public DispObject
{
public:
    std::u16string progId;
    CComPtr<IDTExtensibility2> addIn;
    CComPtr<IDispatch> object;
    bool connected = false;
    // The application that lists the add-in; null once the application ended.
    ApplicationObj* app = nullptr;

    void Disconnect(ext_DisconnectMode mode)
    {
        if (!connected)
            return;
        connected = false;
        SAFEARRAY* custom = nullptr;
        addIn->OnDisconnection(mode, &custom);
    }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override;
    void* Extra(REFIID riid) override { return riid == IID_COMAddIn ? static_cast<IDispatch*>(this) : nullptr; }
};

class AddInsObj : public DispObject
{
public:
    explicit AddInsObj(ApplicationObj* app);

protected:
    ~AddInsObj() override;
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override;

private:
    ApplicationObj* app_;
};

std::mutex& MacroLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::u16string, Macro>& Macros()
{
    static std::map<std::u16string, Macro> macros;
    return macros;
}

class ApplicationObj : public DispObject, public CConnectionPointContainerImpl
{
public:
    ApplicationObj() { AddConnectionPoint(&events_); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return DispObject::QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return DispObject::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return DispObject::Release(); }

    CConnectionPoint events_{this, IID_ApplicationEvents4};
    std::vector<CComPtr<AddInObj>> addIns;
    bool running = true;

    // Raises an event of ApplicationEvents4 at every connected sink; arguments in call order.
    // Returns whether a sink set the Cancel argument (given by reference as cancel).
    void Fire(DISPID id, std::vector<VARIANT> arguments)
    {
        std::reverse(arguments.begin(), arguments.end());
        for (const CComPtr<IUnknown>& sink : events_.Sinks())
        {
            CComPtr<IDispatch> dispatch;
            if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
                continue;
            DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
            dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        }
    }
    // DocumentBeforeClose and DocumentBeforeSave: the document and the Cancel flag (with
    // SaveAsUI before it for a save); true when a sink cancelled.
    bool FireBefore(DISPID id, const DocPtr& doc)
    {
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANT_BOOL saveAsUi = VARIANT_FALSE;
        std::vector<VARIANT> arguments(1);
        VariantInit(&arguments[0]);
        arguments[0].vt = VT_DISPATCH;
        arguments[0].pdispVal = NewDocument(doc);
        if (id == events::DocumentBeforeSave)
        {
            VARIANT ui;
            VariantInit(&ui);
            ui.vt = VT_BOOL | VT_BYREF;
            ui.pboolVal = &saveAsUi;
            arguments.push_back(ui);
        }
        VARIANT c;
        VariantInit(&c);
        c.vt = VT_BOOL | VT_BYREF;
        c.pboolVal = &cancel;
        arguments.push_back(c);
        Fire(id, arguments);
        arguments[0].pdispVal->Release();
        return cancel != VARIANT_FALSE;
    }

    // The add-ins the user installed: the ProgID of each entry of
    // HKCU\Software\Microsoft\Office\Word\Addins whose LoadBehavior is 3.
    static std::vector<std::u16string> RegisteredAddIns()
    {
        std::vector<std::u16string> found;
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, _T("Software\\Microsoft\\Office\\Word\\Addins"), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return found;
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i)
        {
            TCHAR name[256] = {};
            DWORD size = 255;
            if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(name);
        }
        for (const std::string& name : names)
        {
            HKEY entry = nullptr;
            if (RegOpenKeyEx(key, name.c_str(), 0, KEY_READ, &entry) != ERROR_SUCCESS)
                continue;
            DWORD behavior = 0, type = 0, size = sizeof behavior;
            const LONG status =
                RegQueryValueEx(entry, _T("LoadBehavior"), nullptr, &type, reinterpret_cast<LPBYTE>(&behavior), &size);
            RegCloseKey(entry);
            if (status == ERROR_SUCCESS && type == REG_DWORD && behavior == 3)
                found.push_back(U16(name));
        }
        RegCloseKey(key);
        return found;
    }

    // Makes the add-in by its ProgID and connects it; false when it cannot be made or refuses.
    bool Connect(AddInObj& entry, ext_ConnectMode mode)
    {
        if (entry.connected)
            return true;
        if (!entry.addIn)
        {
            CLSID clsid{};
            CComPtr<IDTExtensibility2> addIn;
            if (FAILED(CLSIDFromProgID(entry.progId.c_str(), &clsid)) ||
                FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        IID_IDTExtensibility2, reinterpret_cast<void**>(&addIn))) ||
                !addIn)
                return false;
            entry.addIn = addIn;
        }
        SAFEARRAY* custom = nullptr;
        if (FAILED(entry.addIn->OnConnection(this, mode, &entry, &custom)))
            return false;
        entry.connected = true;
        return true;
    }

    CComPtr<AddInObj> NewAddIn(const std::u16string& progId)
    {
        CComPtr<AddInObj> entry;
        entry.p = new AddInObj();
        entry->progId = progId;
        entry->app = this;
        return entry;
    }

    // Connected at startup; an add-in that cannot be made is skipped, as the word processor does.
    void ConnectAddIns()
    {
        for (const std::u16string& progId : RegisteredAddIns())
        {
            CComPtr<AddInObj> entry = NewAddIn(progId);
            if (Connect(*entry, ext_cm_Startup))
                addIns.push_back(entry);
        }
        for (const auto& a : addIns)
        {
            SAFEARRAY* custom = nullptr;
            a->addIn->OnStartupComplete(&custom);
        }
        for (const auto& a : addIns)
            LoadRibbon(a->addIn);
    }

    // COMAddIns.Update: add-ins installed since the start join the list, not connected yet.
    void UpdateAddIns()
    {
        for (const std::u16string& progId : RegisteredAddIns())
        {
            const std::u16string lower = Lower(progId);
            if (std::none_of(addIns.begin(), addIns.end(),
                             [&](const CComPtr<AddInObj>& a) { return Lower(a->progId) == lower; }))
                addIns.push_back(NewAddIn(progId));
        }
    }

    // COMAddIn.Connect = True on a listed add-in after the start.
    void ConnectLater(AddInObj& entry)
    {
        if (entry.connected)
            return;
        if (!Connect(entry, ext_cm_AfterStartup))
            Fail("The COM add-in " + U8(entry.progId) + " cannot be loaded (COMAddIn.Connect).");
        LoadRibbon(entry.addIn);
    }

    void Shutdown()
    {
        for (const auto& a : addIns)
            if (a->connected)
            {
                SAFEARRAY* custom = nullptr;
                a->addIn->OnBeginShutdown(&custom);
            }
        for (const auto& a : addIns)
        {
            a->Disconnect(ext_dm_HostShutdown);
            a->app = nullptr;
        }
        for (const DocPtr& doc : std::vector<DocPtr>(documents))
            Close(doc);
        addIns.clear();
        ClearRibbon();
        EndCommandBars();
        running = false;
    }

    std::vector<DocPtr> documents;
    // The word processor the user works in shows itself; hidden, it hides every document window.
    bool visible = true;
    bool screenUpdating = true;
    long displayAlerts = -1;
    int untitled = 0;

    DocPtr Open(const std::u16string& path, bool asNewDocument)
    {
        std::unique_ptr<Document> model;
        try
        {
            model = ReadDocx(
                [&]
                {
                    std::ifstream in(U8(path), std::ios::binary);
                    if (!in)
                        Fail("The file " + U8(path) + " cannot be found.", static_cast<HRESULT>(0x800A1436));
                    in.seekg(0, std::ios::end);
                    const std::streamoff size = in.tellg();
                    if (size < 0 || static_cast<size_t>(size) > Package::kMaxTotalSize)
                        Fail("The file " + U8(path) + " is larger than a document may be.");
                    in.seekg(0);
                    std::string bytes(static_cast<size_t>(size), '\0');
                    in.read(bytes.data(), size);
                    return bytes;
                }());
        }
        catch (const PackageError& e)
        {
            Fail(e.what(), static_cast<HRESULT>(0x800A175D));
        }
        auto doc = MakeDocState();
        doc->model = std::move(model);
        const std::u16string lower = Lower(path);
        doc->isTemplate = !asNewDocument && lower.ends_with(u".dotx");
        if (asNewDocument)
            doc->fullName = u"Document" + U16(std::to_string(++untitled));
        else
            doc->fullName = path;
        documents.push_back(doc);
        return doc;
    }

    DocPtr New()
    {
        auto doc = MakeDocState();
        doc->model = std::make_unique<Document>();
        doc->fullName = u"Document" + U16(std::to_string(++untitled));
        documents.push_back(doc);
        return doc;
    }

    void* Extra(REFIID riid) override
    {
        if (riid == IID_WordApplication)
            return static_cast<IDispatch*>(this);
        return riid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(this) : nullptr;
    }

    void Close(const DocPtr& doc)
    {
        doc->controls->CloseAll();
        doc->window.reset();
        doc->closed = true;
        std::erase(documents, doc);
    }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        switch (id)
        {
        case AppName:
            return RetText(result, u"Microsoft Word");
        case AppVersion:
            return RetText(result, U16(InstalledVersion().GetString()));
        case AppDocuments:
            return RetObject(result, new DocumentsObj());
        case AppActiveDocument:
        case AppActiveWindow:
        case AppSelection:
            if (documents.empty())
                Fail("This command is not available because no document is open.", static_cast<HRESULT>(0x800A1066));
            if (id == AppActiveWindow)
                return RetObject(result, new WindowObj(documents.back()));
            if (id == AppSelection)
                return RetObject(result, new SelectionObj(documents.back()));
            return RetObject(result, NewDocument(documents.back()));
        case AppVisible:
            if (IsPut(flags))
            {
                visible = Args::ToBool(args.PutValue());
                for (const DocPtr& doc : documents)
                    if (doc->window)
                        doc->window->SetVisible(visible && doc->windowWanted);
                return S_OK;
            }
            return RetBool(result, visible);
        case AppScreenUpdating:
            if (IsPut(flags))
                return screenUpdating = Args::ToBool(args.PutValue()), S_OK;
            return RetBool(result, screenUpdating);
        case AppDisplayAlerts:
            if (IsPut(flags))
                return displayAlerts = Args::ToLong(args.PutValue()), S_OK;
            return RetLong(result, displayAlerts);
        case AppIsObjectValid:
        {
            IDispatch* object = args.Dispatch(0);
            DispObject* ours = nullptr;
            if (object && SUCCEEDED(object->QueryInterface(IID_IQuarnetWordObject, reinterpret_cast<void**>(&ours))))
            {
                const bool valid = ours->IsValid();
                ours->Release();
                return RetBool(result, valid);
            }
            return RetBool(result, false);
        }
        case AppQuit:
            Shutdown();
            return S_OK;
        case AppCOMAddIns:
            return RetObject(result, new AddInsObj(this));
        case AppOptions:
            return RetObject(result, new OptionsObj());
        case AppCommandBars:
            return RetObject(result, NewCommandBars());
        case AppRun:
        {
            // Run(MacroName, arguments...): only macros this process registered.
            const std::u16string name = Lower(args.Text(0));
            Macro macro;
            {
                std::lock_guard<std::mutex> guard(MacroLock());
                auto it = Macros().find(name);
                if (it != Macros().end())
                    macro = it->second;
            }
            if (!macro)
                Fail("Unable to run the specified macro: " + U8(args.Text(0)) + " is not available.",
                     static_cast<HRESULT>(0x800A9C68));
            std::vector<VARIANT> arguments;
            for (UINT i = 1; i < args.Count(); ++i)
            {
                const VARIANT* v = args.At(i);
                VARIANT copy;
                VariantInit(&copy);
                if (v)
                    copy = *v;
                arguments.push_back(copy);
            }
            return macro(arguments, result);
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

HRESULT AddInObj::Call(DISPID id, WORD flags, const Args& args, VARIANT* result)
{
    switch (id)
    {
    case AddInDescription:
    case AddInProgId:
        return RetText(result, progId);
    case AddInObject:
        if (IsPut(flags))
        {
            const VARIANT* v = args.PutValue();
            object = v && v->vt == VT_DISPATCH ? v->pdispVal : nullptr;
            return S_OK;
        }
        if (object)
            object->AddRef();
        return RetObject(result, object);
    case AddInConnect:
        if (IsPut(flags))
        {
            if (!Args::ToBool(args.PutValue()))
                Disconnect(ext_dm_UserClosed); // unloading by the user: the add-in removes what it added
            else if (!app)
                Fail("The word processor that listed the COM add-in " + U8(progId) + " has ended (COMAddIn.Connect).");
            else
                app->ConnectLater(*this);
            return S_OK;
        }
        return RetBool(result, connected);
    }
    return DISP_E_MEMBERNOTFOUND;
}

AddInsObj::AddInsObj(ApplicationObj* app) : app_(app)
{
    app_->AddRef();
}

AddInsObj::~AddInsObj()
{
    app_->Release();
}

HRESULT AddInsObj::Call(DISPID id, WORD, const Args& args, VARIANT* result)
{
    const std::vector<CComPtr<AddInObj>>& addIns = app_->addIns;
    switch (id)
    {
    case AddInsCount:
        return RetLong(result, static_cast<long>(addIns.size()));
    case AddInsUpdate:
        app_->UpdateAddIns();
        return S_OK;
    case AddInsItem:
    {
        const VARIANT* key = args.At(0);
        AddInObj* found = nullptr;
        if (key && key->vt == VT_BSTR)
        {
            const std::u16string name = Lower(Args::ToText(key));
            for (const auto& a : addIns)
                if (Lower(a->progId) == name)
                    found = a;
        }
        else if (key)
        {
            const long index = Args::ToLong(key);
            if (index >= 1 && index <= static_cast<long>(addIns.size()))
                found = addIns[static_cast<size_t>(index - 1)];
        }
        if (found == nullptr)
            Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
        found->AddRef();
        return RetObject(result, found);
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}

bool ApplicationVisible()
{
    return TheApplication()->visible;
}

std::mutex& ApplicationLock()
{
    static std::mutex lock;
    return lock;
}

// The running application: one per process, started (with its add-ins) on first use and again
// after Quit ended it.
ApplicationObj* TheApplication()
{
    static ApplicationObj* app = nullptr;
    bool started = false;
    {
        std::lock_guard<std::mutex> guard(ApplicationLock());
        if (app == nullptr || !app->running)
        {
            if (app)
                app->Release();         // an application Quit ended lives on only in its callers' hands
            app = new ApplicationObj(); // the process keeps this reference
            started = true;
        }
    }
    if (started)
    {
        StartCommandBars();
        app->ConnectAddIns();
    }
    return app;
}

// A double click or a right click in a document's window: the selection moves to what was
// clicked (the word, or the picture or control), then the application tells its sinks, which
// may cancel the word processor's own answer to the click.
void OnWindowClick(const std::weak_ptr<DocState>& weak, DocWindow::Click click, POINT at)
{
    const DocPtr doc = weak.lock();
    if (!doc || doc->closed)
        return;
    Story& main = doc->model->main;
    const double scale = PixelsPerPoint(*doc);
    const long pos = HitTest(FlowLayout(*doc->model), at.x / scale, at.y / scale);
    long start = std::max(pos, 0L), end = start;
    auto isWordChar = [&](long i)
    {
        const char16_t c = main.units[static_cast<size_t>(i)].ch;
        return c >= 0x20 && c != u' ' && c != u'\t';
    };
    if (pos >= 0 && click == DocWindow::Click::Double)
    {
        if (main.units[static_cast<size_t>(pos)].ch == kInline)
            end = pos + 1;
        else if (isWordChar(pos))
        {
            while (start > 0 && isWordChar(start - 1))
                --start;
            while (end < main.Length() && isWordChar(end))
                ++end;
        }
    }
    Tracked& selection = SelectionOf(doc);
    const bool inside = &selection.GetStory() == &main && selection.range_.start <= pos && pos < selection.range_.end;
    if (click == DocWindow::Click::Double || !inside)
    {
        doc->selection = std::make_unique<Tracked>(&main, nullptr, start, end);
        doc->shapesSelected = false;
    }

    VARIANT_BOOL cancel = VARIANT_FALSE;
    std::vector<VARIANT> arguments(2);
    VariantInit(&arguments[0]);
    arguments[0].vt = VT_DISPATCH;
    arguments[0].pdispVal = new SelectionObj(doc);
    VariantInit(&arguments[1]);
    arguments[1].vt = VT_BOOL | VT_BYREF;
    arguments[1].pboolVal = &cancel;
    TheApplication()->Fire(click == DocWindow::Click::Double ? events::WindowBeforeDoubleClick
                                                             : events::WindowBeforeRightClick,
                           arguments);
    arguments[0].pdispVal->Release();
    // Left alone, the word processor's own answer is the selection made above (it has no
    // context menu to show here).
}

HRESULT DocumentsObj::Call(DISPID id, WORD, const Args& args, VARIANT* result)
{
    ApplicationObj* app = TheApplication();
    switch (id)
    {
    case DocsCount:
        return RetLong(result, static_cast<long>(app->documents.size()));
    case DocsItem:
    {
        const VARIANT* key = args.At(0);
        if (key && key->vt == VT_BSTR)
        {
            const std::u16string name = Lower(Args::ToText(key));
            for (const DocPtr& doc : app->documents)
                if (Lower(NameOf(doc->fullName)) == name || Lower(doc->fullName) == name)
                    return RetObject(result, NewDocument(doc));
            Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
        }
        const long index = key ? Args::ToLong(key) : 0;
        if (index < 1 || index > static_cast<long>(app->documents.size()))
            Fail("The requested member of the collection does not exist.", DISP_E_BADINDEX);
        return RetObject(result, NewDocument(app->documents[static_cast<size_t>(index - 1)]));
    }
    case DocsAdd:
    {
        // Add(Template, NewTemplate, DocumentType, Visible): a new document, from a template
        // when one is named.
        const std::u16string from = args.Text(0);
        DocPtr doc = from.empty() ? app->New() : app->Open(from, true);
        doc->isTemplate = args.Has(1) && Args::ToBool(args.At(1));
        app->Fire(events::DocumentChange, {});
        return RetObject(result, NewDocument(doc));
    }
    case DocsOpen:
    {
        const std::u16string path = args.Text(0);
        if (path.empty())
            Fail("Open needs a file name.", DISP_E_PARAMNOTOPTIONAL);
        for (const DocPtr& doc : app->documents)
            if (doc->fullName == path)
                return RetObject(result, NewDocument(doc));
        DocPtr doc = app->Open(path, false);
        app->Fire(events::DocumentChange, {});
        return RetObject(result, NewDocument(doc));
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}

void Save(const DocPtr& doc, const std::u16string& path, bool asTemplate)
{
    try
    {
        doc->controls->SaveAll(*doc->model);
        const std::string bytes = WriteDocx(*doc->model, asTemplate);
        Package::FromBytes(bytes); // a package we cannot read back is never written
        const std::string target = U8(path);
        const std::string temporary = target + ".saving~";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
            {
                out.close();
                std::remove(temporary.c_str());
                Fail("The document could not be saved as " + target + ".", static_cast<HRESULT>(0x800A1066));
            }
        }
        if (std::rename(temporary.c_str(), target.c_str()) != 0)
        {
            std::remove(temporary.c_str());
            Fail("The document could not be saved as " + target + ".", static_cast<HRESULT>(0x800A1066));
        }
    }
    catch (const PackageError& e)
    {
        Fail(e.what());
    }
    doc->fullName = path;
    doc->isTemplate = asTemplate;
    doc->saved = true;
    if (doc->window)
        doc->window->SetTitle(U8(NameOf(path)));
}

HRESULT DocumentObj::Call(DISPID id, WORD flags, const Args& args, VARIANT* result)
{
    Document& model = Model();
    switch (id)
    {
    case DocName:
        return RetText(result, NameOf(doc_->fullName));
    case DocFullName:
        return RetText(result, doc_->fullName);
    case DocPath:
    {
        const size_t slash = doc_->fullName.find_last_of(u"/\\");
        return RetText(result, slash == std::u16string::npos ? u"" : doc_->fullName.substr(0, slash));
    }
    case DocType:
        return RetLong(result, doc_->isTemplate ? 1 : 0);
    case DocSaved:
        if (IsPut(flags))
            return doc_->saved = Args::ToBool(args.PutValue()), S_OK;
        return RetBool(result, doc_->saved);
    case DocContent:
        return RetObject(result, NewRange(doc_, &model.main, nullptr, 0, model.main.Length()));
    case DocRange:
    {
        const long start = args.Long(0, 0);
        const long end = args.Long(1, model.main.Length());
        return RetObject(result, NewRange(doc_, &model.main, nullptr, start, end));
    }
    case DocSections:
        return RetObject(result, NewSections(doc_));
    case DocTables:
        return RetObject(result, new TablesObj(doc_, &model.main, nullptr, 0, model.main.Length(), 1));
    case DocFields:
        return RetObject(result, new FieldsObj(doc_, &model.main, nullptr, 0, model.main.Length()));
    case DocInlineShapes:
        return RetObject(result, new InlineShapesObj(doc_, &model.main, nullptr, 0, model.main.Length()));
    case DocShapes:
        return RetObject(result, new ShapesObj(doc_));
    case DocBookmarks:
        return RetObject(result, new BookmarksObj(doc_));
    case DocActiveWindow:
        return RetObject(result, new WindowObj(doc_));
    case DocStoryRanges:
        return RetObject(result, new StoryRangesObj(doc_));
    case DocCustomProperties:
        return RetObject(result, new PropertiesObj(doc_));
    case DocUndoClear:
        Model().undoEntries = 0;
        return S_OK;
    case DocRepaginate:
        return S_OK;
    case DocSaveAs:
    {
        // SaveAs(FileName, FileFormat, ...): formats 12 and 14 (the OOXML document and
        // template); without a format the extension chooses. The binary formats of before
        // are not written.
        std::u16string path = args.Text(0, doc_->fullName);
        if (path.empty() || path.find(u'/') == std::u16string::npos)
            Fail("SaveAs needs the full name of the file.", E_INVALIDARG);
        long format = args.Long(1, -1);
        if (format == -1)
            format = Lower(path).ends_with(u".dotx") ? kFormatXmlTemplate : kFormatXmlDocument;
        if (format != kFormatXmlDocument && format != kFormatXmlTemplate)
            Fail("This file format cannot be written: documents are saved as .docx or .dotx.",
                 static_cast<HRESULT>(0x800A1066));
        if (TheApplication()->FireBefore(events::DocumentBeforeSave, doc_))
            Fail("The document was not saved: an add-in cancelled it.", static_cast<HRESULT>(0x800A1066));
        Save(doc_, path, format == kFormatXmlTemplate);
        return S_OK;
    }
    case DocClose:
    {
        // Close(SaveChanges, OriginalFormat, RouteDocument): -1 saves, 0 discards, -2 asks about
        // unsaved changes (with alerts switched off nobody is asked, and what has a file is saved).
        const long save = args.Long(0, -2);
        ApplicationObj* app = TheApplication();
        if (app->FireBefore(events::DocumentBeforeClose, doc_))
            Fail("The document was not closed: an add-in cancelled it.", static_cast<HRESULT>(0x800A1066));
        bool saving = save != 0 && !doc_->saved;
        if (save == -2 && !doc_->saved && app->displayAlerts != 0)
        {
            const std::string question = "Do you want to save the changes to " + U8(NameOf(doc_->fullName)) + "?";
            const int answer = AfxMessageBox(question.c_str(), MB_YESNOCANCEL | MB_ICONEXCLAMATION);
            if (answer != IDYES && answer != IDNO)
                Fail("The document was not closed.", static_cast<HRESULT>(0x800A1066));
            saving = answer == IDYES;
            if (saving && doc_->fullName.find(u'/') == std::u16string::npos)
                Fail("The document was not closed: it has no file to be saved in.", static_cast<HRESULT>(0x800A1066));
        }
        if (saving && doc_->fullName.find(u'/') != std::u16string::npos)
            Save(doc_, doc_->fullName, doc_->isTemplate);
        app->Close(doc_);
        app->Fire(events::DocumentChange, {});
        return S_OK;
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}
} // namespace

void RegisterMacro(const std::u16string& name, Macro macro)
{
    std::lock_guard<std::mutex> guard(MacroLock());
    if (macro)
        Macros()[Lower(name)] = std::move(macro);
    else
        Macros().erase(Lower(name));
}

CString InstalledVersion()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, _T("Software\\quarnet\\WordProcessor"), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return CString(_T("16.0"));
    TCHAR buffer[64] = {};
    DWORD size = sizeof buffer - sizeof(TCHAR);
    DWORD type = 0;
    const LONG status = RegQueryValueEx(key, _T("Version"), nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return CString(_T("16.0"));
    return CString(buffer);
}

long UndoEntryCount(IDispatch* document)
{
    DispObject* ours = nullptr;
    if (document == nullptr ||
        FAILED(document->QueryInterface(IID_IQuarnetWordObject, reinterpret_cast<void**>(&ours))))
        return -1;
    long count = -1;
    if (auto* object = dynamic_cast<DocumentObj*>(ours); object && ours->IsValid())
        count = object->Doc()->model->undoEntries;
    ours->Release();
    return count;
}

HWND WindowHandleOf(IDispatch* windowOrDocument)
{
    DispObject* ours = nullptr;
    if (windowOrDocument == nullptr ||
        FAILED(windowOrDocument->QueryInterface(IID_IQuarnetWordObject, reinterpret_cast<void**>(&ours))))
        return nullptr;
    HWND handle = nullptr;
    if (ours->IsValid())
    {
        if (auto* window = dynamic_cast<WindowObj*>(ours))
            handle = window->Handle();
        else if (auto* document = dynamic_cast<DocumentObj*>(ours))
            handle = WindowOf(document->Doc()).Handle();
    }
    ours->Release();
    return handle;
}

HRESULT GetApplication(IDispatch** application)
{
    if (application == nullptr)
        return E_POINTER;
    *application = nullptr;
    if (InstalledVersion().IsEmpty())
        return REGDB_E_CLASSNOTREG;
    *application = TheApplication();
    (*application)->AddRef();
    return S_OK;
}
} // namespace quarnet::word
