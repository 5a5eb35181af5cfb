// The fields of a story (Range.Fields, Document.Fields): their code, result and stored data, and
// the results the document can work out itself (QUOTE, DOCPROPERTY, PAGEREF, PAGE).

#include "word/DocObject.h"

#include <cstdio>
#include <map>
#include <optional>

namespace quarnet::word::detail
{
namespace
{
// Serves the fields of a story to automation callers and works out the results it can. NewFields
// makes a FieldsObj over a range, which hands out a FieldObj for a single field. Both keep tracked
// positions and read the spans anew from the story's units on each call, since edits move the
// marks. A field lies in the text as a begin mark, its code, an optional separator with the
// result, and an end mark; its data and lock sit in the FieldInfo that the begin mark's object
// refers to. Updates go through UpdateField, which asks FieldResultText for the text and puts it
// between separator and end.
void UpdateField(Document& model, Story& story, const FieldSpan& field);

// Holds on to the begin mark alone, as a tracked range one unit long. Code, result and end are
// looked up from there, so the object stays usable while they change length.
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
        // The position alone proves nothing after an edit. The range must still cover exactly one
        // unit, lie inside the story and hold a begin mark; a range that has shrunk to nothing
        // means the mark was erased.
        const Story& s = at_.GetStory();
        return at_.range_.start < s.Length() && at_.range_.end == at_.range_.start + 1 &&
               s.units[static_cast<size_t>(at_.range_.start)].ch == kFieldBegin;
    }

protected:
    // Searches from the begin mark onwards and accepts only the span that starts exactly there, so
    // nested or later fields are passed over. The span is a snapshot: any edit of the story puts
    // its separator and end out of date.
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
        // A negative separator means the field has no result part, and its code then runs up to
        // the end mark.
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
            // The code is handed out as a live range without the marks. Begin 5 and separator 12
            // give the range 6 to 12.
            return RetObject(result, NewRange(doc_, &story, at_.Keep(), f.begin + 1, codeEnd));
        case FieldType:
            return RetLong(result, FieldTypeFromCode(story.Text(f.begin + 1, codeEnd)));
        case FieldResult:
            // Without a separator this is an empty range just before the end mark.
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
                    // Low byte first: U+20AC is stored as AC 20. The getter below has to read the
                    // pairs in the same order.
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
                // A pair is needed for each character, so an odd last byte is ignored. The casts
                // to unsigned char matter where char is signed: a byte such as AC would otherwise
                // extend its sign into the high byte.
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
            // A locked field keeps its result, yet the caller still gets true, as it does for a
            // field type whose result cannot be worked out here.
            if (!Info().locked)
            {
                UpdateField(Model(), story, f);
                Changed();
            }
            return RetBool(result, true);
        case FieldDelete:
            Changed();
            // The end position is that of the end mark itself, so one more is needed to remove it
            // too. Begin 5 and end 12 erase eight units: marks, code and result.
            story.Erase(f.begin, f.end + 1);
            return S_OK;
        case FieldIndex:
        {
            // Counts from 1 over the whole story, so the number can differ from the one used to
            // fetch the field from a collection over a smaller range.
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
        // Taken afresh on each call, so count and indexes follow the text as it is now. The
        // positions hold only until the story is edited.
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
            // The spans were read before the loop, and each update may change the length of the
            // text. Going backwards, an update leaves the begin positions of earlier fields where
            // they were. Locked fields and those without a FieldInfo are passed over.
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
            // The range comes in as a plain automation object, so its bounds are asked for by
            // property calls and not read from a class of ours.
            if (FAILED(
                    where->Invoke(RangeStart, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &startV, nullptr, nullptr)) ||
                FAILED(where->Invoke(RangeEnd, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &endV, nullptr, nullptr)))
                Fail("The range of the new field is not valid.");
            const long start = startV.lVal, end = endV.lVal;
            const long type = args.Long(1, -1);
            std::u16string code = args.Text(2);
            // With -1 the text is the whole code. Otherwise the keyword goes in front: type 37
            // with the text "Intro" gives "PAGEREF Intro", and an empty text leaves the keyword
            // alone.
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
            // Must come before the erase, as the bounds are used as unit indexes from here on. A
            // start equal to the length is allowed and appends the field.
            if (start < 0 || end < start || end > story.Length())
                Fail("The range of the new field is not valid.");
            story.Erase(start, end);
            // The new units copy the unit that now follows the gap, or a default one at the
            // story's end. Its object and row end flag belong to that one unit and must not be
            // repeated.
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
                // Control characters, tabs and line feeds among them, become spaces one for one,
                // so the code cannot bring in marks of its own below 0x20.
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
            // The span is read back from the inserted units: "PAGE" makes seven of them, with the
            // begin mark at start, the separator at start + 5 and the end at start + 6.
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
    // The type comes from the code's text, not from a stored number, so a rewritten code takes
    // effect at the next update.
    const int type = FieldTypeFromCode(code);
    // Skips the keyword and returns the first argument, or an empty text if there is none. In
    // quotes, a backslash takes the next character literally: QUOTE "a \"b\"" gives a "b". Without
    // quotes the argument ends at the next blank, so PAGEREF Intro \h gives Intro.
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
        // Names are compared without regard to case, and the first match wins.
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
                    // Shortest form with up to six significant digits: 2.50 becomes 2.5 and 3.0
                    // becomes 3.
                    std::snprintf(buffer, sizeof buffer, "%g", p.number);
                    return U16(buffer);
                }
                }
            }
        // This text becomes the field's result. That differs from returning nothing, which leaves
        // the old result in place.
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
        // All breaks are gathered first, also those behind the position, because a section break
        // is judged by the one that follows it.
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
            // A section break carries the settings of the section it closes, so the start kind of
            // the next section is found at the next section break, or in lastSection after the
            // final one. With a page break at 10, a section break at 20 and a continuous section
            // closed at 30, position 25 is on page 2: only the break at 10 counts.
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
    // No value means the field is left untouched, while an empty text is a real result and clears
    // the old one.
    auto text = FieldResultText(model, story, f);
    if (!text)
        return;
    if (f.separator < 0)
    {
        // The separator copies the end mark so that it looks like its neighbour, but without the
        // object reference. It takes the end mark's place and pushes that one on: end 12 becomes
        // separator 12 and end 13.
        Unit sep = story.units[static_cast<size_t>(f.end)];
        sep.ch = kFieldSeparator;
        sep.object = 0;
        story.Insert(f.end, {sep});
        f.separator = f.end;
        ++f.end;
    }
    story.Erase(f.separator + 1, f.end);
    story.InsertText(f.separator + 1, *text);
    // The end position is stale after the replacement, but begin and separator lie before it and
    // still hold. An updated PAGEREF is left marked dirty; for the other types worked out here the
    // mark is cleared.
    if (auto* info = model.ObjectAs<FieldInfo>(story.units[static_cast<size_t>(f.begin)].object))
        info->dirty = (FieldTypeFromCode(story.Text(f.begin + 1, f.separator)) == 37);
}
} // namespace

// The way in from outside, as the classes above are local to this source. The keep pointer passes
// into the collection's tracked range and on to the field objects made from it.
IDispatch* NewFields(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, long start, long end)
{
    return new FieldsObj(doc, story, std::move(keep), start, end);
}
} // namespace quarnet::word::detail
