// Reading and writing the WordprocessingML of a .docx package to and from the document model.

#include "com/Bstr.h"
#include "word/Model.h"
#include "word/Package.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>
#include <sstream>
#include <tuple>

namespace quarnet::word
{
namespace
{
// Turns the XML of a package into a flat sequence of units per story, and back. ReadDocx finds the
// main part, lets Reader append text, marks and placeholders whose object number leads to details
// in the Document, and stores what the model does not describe as raw parts. WriteDocx puts those
// parts back and lets Writer rebuild the nesting from each unit's depth. Writer collects pictures,
// controls and relationships on the way, so the body must be written before they are added. The
// two sides form a pair: a mark that Reader encodes is one Writer has to decode.
const char* const kNsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const kRelOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const char* const kRelImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const char* const kRelControl = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/control";
const char* const kRelCustom = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
const char* const kRelActiveXBinary = "http://schemas.microsoft.com/office/2006/relationships/activeXControlBinary";
const char* const kTypeDocument = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char* const kTypeTemplate = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
const char* const kPropertyFormat = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";
constexpr int kMaxTableDepth = 32;
constexpr int kMaxShapeDepth = 16;

// Compares names without their prefix, because a producer may bind any prefix to a namespace. The
// namespace itself is not looked at, so elements of two namespaces with the same local name both
// match.
bool Is(const pugi::xml_node& node, const char* localName)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, localName) == 0;
}

// An attribute by local name, whatever its prefix.
pugi::xml_attribute Attr(const pugi::xml_node& node, const char* localName)
{
    for (pugi::xml_attribute a : node.attributes())
    {
        const char* name = a.name();
        const char* colon = std::strchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, localName) == 0)
            return a;
    }
    return {};
}

// Gives the first match or a null node. pugixml answers calls on a null node with null nodes and
// empty strings, so lookups can be chained, as in Child(Child(p, "pPr"), "sectPr"), without a test
// in between.
pugi::xml_node Child(const pugi::xml_node& node, const char* localName)
{
    for (pugi::xml_node c : node.children())
        if (Is(c, localName))
            return c;
    return {};
}

// Reads the leading number and ignores what follows it: "12.5" gives 12. Missing text, text that
// starts with no number and a number too large for long long give the fallback.
long long ToInt(const char* text, long long fallback = 0)
{
    long long v = fallback;
    if (text == nullptr)
        return fallback;
    const char* end = text + std::strlen(text);
    // from_chars accepts a minus sign but no plus sign.
    if (*text == '+')
        ++text;
    auto [p, ec] = std::from_chars(text, end, v);
    return ec == std::errc() ? v : fallback;
}

// A preferred width (w:tblW, w:tcW): its kind and its value in the kind's unit. A percentage may
// also be written as "50%" (whole percent).
std::pair<WidthType, int> ReadWidth(const pugi::xml_node& node)
{
    const std::string type = Attr(node, "type").value();
    const std::string text = Attr(node, "w").value();
    if (type == "pct")
    {
        // Percentages are held in fiftieths of a percent: "50%" becomes 50 * 50 = 2500. The plain
        // form is in that unit already, and its limit of 5000 is 100 percent.
        if (!text.empty() && text.back() == '%')
            return {WidthType::Percent,
                    static_cast<int>(std::clamp(ToInt(text.substr(0, text.size() - 1).c_str()), 0LL, 100LL) * 50)};
        return {WidthType::Percent, static_cast<int>(std::clamp(ToInt(text.c_str()), 0LL, 5000LL))};
    }
    // A width without a type counts as twentieths of a point when it is positive. Without a type
    // and at zero, or with a type not known here, it becomes automatic and its value is dropped.
    const int value = static_cast<int>(std::clamp(ToInt(text.c_str()), 0LL, 200000LL));
    if (type == "dxa" || (type.empty() && value > 0))
        return {WidthType::Points, value};
    return {WidthType::Auto, 0};
}

// The counterpart of ReadWidth. A width in points of zero or less is written as automatic, so a
// "dxa" width of 0 that was read comes back as "auto".
void WriteWidth(pugi::xml_node node, WidthType type, int value)
{
    const bool automatic = type == WidthType::Auto || (type == WidthType::Points && value <= 0);
    node.append_attribute("w:w") = automatic ? 0 : value;
    node.append_attribute("w:type") = automatic ? "auto" : type == WidthType::Percent ? "pct" : "dxa";
}

// A border's line kind and colour; a colour that is not six hex digits reads as automatic.
void ReadBorder(const pugi::xml_node& border, std::string& line, std::string& color)
{
    // Without the element both strings keep what the caller put in them, which for Table are the
    // defaults of TableInfo.
    if (!border)
        return;
    const std::string val = Attr(border, "val").value();
    // The name of the line is written back into the XML as it stands, so a short alphanumeric word
    // is required; with anything else the earlier value stays.
    if (!val.empty() && val.size() <= 32 &&
        std::all_of(val.begin(), val.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        line = val;
    std::string c = Attr(border, "color").value();
    if (c.size() == 6 &&
        std::all_of(c.begin(), c.end(), [](char d) { return std::isxdigit(static_cast<unsigned char>(d)); }))
    {
        std::transform(c.begin(), c.end(), c.begin(),
                       [](char d) { return static_cast<char>(std::toupper(static_cast<unsigned char>(d))); });
        color = c;
    }
    else
        color = "auto";
}

// A toggle is on by its mere presence: w:b without a value is on, a value of 0, false or off turns
// it off, and a missing element is off.
bool OnOff(const pugi::xml_node& node)
{
    if (!node)
        return false;
    const std::string v = Attr(node, "val").value();
    return !(v == "0" || v == "false" || v == "off");
}

std::string Utf8(std::u16string_view text)
{
    return quarnet::com::Utf16ToUtf8(text);
}
std::u16string Utf16(std::string_view text)
{
    return quarnet::com::Utf8ToUtf16(text);
}

// to_chars gives the shortest text that reads back as the same number and uses a point whatever
// the locale, which the lengths in VML styles and the r8 properties need. That text fits well
// within 64 bytes, so the error code is not looked at.
std::string ToText(double v)
{
    char buffer[64];
    auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    (void)ec;
    return std::string(buffer, p);
}

// OLE automation dates (days since 1899-12-30) to and from ISO 8601 UTC text.
std::string DateToIso(double date)
{
    // 25569 is the day number of 1970-01-01. The date 25569.5 gives 0.5 * 86400 = 43200 seconds,
    // written as 1970-01-01T12:00:00Z. The rounding is needed because a time of day is seldom
    // exact as a fraction, and truncation could lose a second.
    const double seconds = std::round((date - 25569.0) * 86400.0);
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

// A date without a time is accepted and means midnight, as the time fields of tm start at zero;
// with fewer than three numbers the result is 0. timegm takes the fields as UTC, matching gmtime_r
// in DateToIso, so the machine's time zone does not shift a date. "1970-01-02" gives 25570.
double IsoToDate(const std::string& text)
{
    std::tm tm{};
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec) < 3)
        return 0;
    // tm counts years from 1900 and months from 0.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<double>(timegm(&tm)) / 86400.0 + 25569.0;
}

std::string ExtensionOfType(const std::string& type)
{
    if (type == "image/png")
        return "png";
    if (type == "image/jpeg")
        return "jpeg";
    if (type == "image/gif")
        return "gif";
    if (type == "image/x-emf")
        return "emf";
    if (type == "image/x-wmf")
        return "wmf";
    if (type == "image/bmp")
        return "bmp";
    return "bin";
}

// The bytes decide before the declared type does: a JPEG declared as image/png is treated as
// image/jpeg and is later written with the extension to match. The size is tested first so that
// the comparison stays within the bytes; the mark of an EMF stands at offset 40, hence the 44.
std::string TypeOfPicture(const std::string& bytes, const std::string& declared)
{
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG", 4) == 0)
        return "image/png";
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xFF\xD8\xFF", 3) == 0)
        return "image/jpeg";
    if (bytes.size() >= 44 && std::memcmp(bytes.data() + 40, " EMF", 4) == 0)
        return "image/x-emf";
    return declared.empty() ? "application/octet-stream" : declared;
}

// ---------------------------------------------------------------------------------------------
// Reading

class Reader
{
public:
    // The package and the document are held by reference and must outlive the reader. Pictures and
    // controls name their parts by relationship id, so the main part's relationships are indexed
    // once; of two with the same id the later one wins.
    Reader(const Package& package, const std::string& mainPart, Document& doc)
        : package_(package), main_(mainPart), doc_(doc)
    {
        for (const Relationship& rel : package.Relationships(mainPart))
            rels_[rel.id] = rel;
    }

    // The body's own sectPr describes the last section, while those of earlier sections hang on
    // paragraphs. Finish comes last, as it closes the fields that are still open when the whole
    // text has been read.
    void Body(const pugi::xml_node& body)
    {
        Block(body, doc_.main, 0);
        if (auto sect = Child(body, "sectPr"))
            doc_.lastSection = Section(sect);
        Finish(doc_.main);
    }

private:
    const Package& package_;
    std::string main_;
    Document& doc_;
    std::map<std::string, Relationship> rels_;
    // Counts the complex fields begun and not yet ended. separated_ has one entry for each of
    // them, true once its separator has been seen. The two must grow and shrink together, because
    // the count is what guards back() and pop_back().
    int openFields_ = 0;
    std::vector<bool> separated_;
    // The number of Shape calls in progress. The text of a text box may hold drawings again, so
    // this bounds text boxes within text boxes as well as groups within groups.
    int shapeDepth_ = 0;

    // An unknown or missing type leaves the start kind that SectionInfo begins with, and so does
    // "nextPage".
    SectionInfo Section(const pugi::xml_node& sect)
    {
        SectionInfo info;
        const std::string type = Attr(Child(sect, "type"), "val").value();
        if (type == "continuous")
            info.start = SectionStart::Continuous;
        else if (type == "nextColumn")
            info.start = SectionStart::NewColumn;
        else if (type == "evenPage")
            info.start = SectionStart::EvenPage;
        else if (type == "oddPage")
            info.start = SectionStart::OddPage;
        if (auto size = Child(sect, "pgSz"))
        {
            // Lengths are in twentieths of a point, and the fallbacks 11906 by 16838 are an A4
            // page. The limits keep the value within an int and the page from having no extent.
            info.pageWidth = static_cast<int>(std::clamp(ToInt(Attr(size, "w").value(), 11906), 1000LL, 200000LL));
            info.pageHeight = static_cast<int>(std::clamp(ToInt(Attr(size, "h").value(), 16838), 1000LL, 200000LL));
        }
        if (auto m = Child(sect, "pgMar"))
        {
            // Top and bottom margins may be negative, the left and right ones may not.
            info.marginTop = static_cast<int>(std::clamp(ToInt(Attr(m, "top").value(), 1417), -30000LL, 30000LL));
            info.marginBottom = static_cast<int>(std::clamp(ToInt(Attr(m, "bottom").value(), 1134), -30000LL, 30000LL));
            info.marginLeft = static_cast<int>(std::clamp(ToInt(Attr(m, "left").value(), 1134), 0LL, 30000LL));
            info.marginRight = static_cast<int>(std::clamp(ToInt(Attr(m, "right").value(), 1134), 0LL, 30000LL));
        }
        return info;
    }

    // Flattens the tree: paragraphs and tables are appended in document order, and wrappers such
    // as content controls and insertions are walked through as if they were not there. A table
    // raises the depth, and Writer::Block later rebuilds the nesting from that number alone.
    void Block(const pugi::xml_node& container, Story& story, int depth)
    {
        for (pugi::xml_node child : container.children())
        {
            if (Is(child, "p"))
                Paragraph(child, story, depth);
            else if (Is(child, "tbl"))
                Table(child, story, depth + 1);
            else if (Is(child, "sdt"))
                Block(Child(child, "sdtContent"), story, depth);
            else if (Is(child, "customXml") || Is(child, "ins") || Is(child, "smartTag"))
                Block(child, story, depth);
            else
                Bookmark(child, story);
        }
    }

    // Bookmarks of the main story: a start remembered by id until its end comes.
    std::map<std::string, std::pair<std::string, long>> openBookmarks_;
    // A bookmark's position is the story's length at the moment its element is met, so units have
    // to be appended strictly in document order. Stories other than the main one are passed over,
    // since the model's bookmarks are offsets into the main text.
    void Bookmark(const pugi::xml_node& node, Story& story)
    {
        if (&story != &doc_.main)
            return;
        if (Is(node, "bookmarkStart"))
        {
            const std::string name = Attr(node, "name").value();
            // A start that is not remembered makes its end a stray one, which is ignored below.
            // The limits bound what a damaged file can make the map hold.
            if (!name.empty() && name.size() <= 255 && openBookmarks_.size() < 100000)
                openBookmarks_[Attr(node, "id").value()] = {name, story.Length()};
        }
        else if (Is(node, "bookmarkEnd"))
        {
            auto it = openBookmarks_.find(Attr(node, "id").value());
            if (it == openBookmarks_.end())
                return;
            // The bookmark reaches the model when its end is met, so one that is never ended is
            // dropped. Erasing the entry makes a second end with the same id do nothing.
            doc_.SetBookmark(it->second.first, it->second.second, story.Length());
            openBookmarks_.erase(it);
        }
    }

    // A row with the cells a and b becomes five units: a, cell mark, b, cell mark, row mark. A row
    // mark is a cell mark with the flag kRowEnd, and both kinds carry the table's depth, by which
    // they are told from the marks of tables nested inside.
    void Table(const pugi::xml_node& table, Story& story, int depth)
    {
        // Nested tables are read by recursion and the depth is stored in a uint8_t; the limit
        // keeps both the stack and that number from running over.
        if (depth > kMaxTableDepth)
            throw PackageError("The document's tables are nested more deeply than a document may nest them.");
        TableInfo tableInfo;
        if (auto pr = Child(table, "tblPr"))
        {
            if (auto width = Child(pr, "tblW"))
                std::tie(tableInfo.widthType, tableInfo.width) = ReadWidth(width);
            if (auto borders = Child(pr, "tblBorders"))
            {
                // The model has one outside and one inside line: the top border stands for all
                // four edges, and insideH for the vertical inner lines too.
                ReadBorder(Child(borders, "top"), tableInfo.outsideLine, tableInfo.outsideColor);
                ReadBorder(Child(borders, "insideH"), tableInfo.insideLine, tableInfo.insideColor);
            }
        }
        for (pugi::xml_node row : table.children())
        {
            if (!Is(row, "tr"))
                continue;
            const long rowStart = story.Length();
            for (pugi::xml_node cell : row.children())
            {
                if (!Is(cell, "tc"))
                    continue;
                const long cellStart = story.Length();
                Block(cell, story, depth);
                CellInfo info;
                if (auto pr = Child(cell, "tcPr"))
                {
                    info.gridSpan =
                        static_cast<int>(std::clamp(ToInt(Attr(Child(pr, "gridSpan"), "val").value(), 1), 1LL, 63LL));
                    // vMerge is 1 in the cell that starts a vertical merge and 2 in a cell that
                    // continues it; an element without a value means the latter.
                    if (auto merge = Child(pr, "vMerge"))
                        info.vMerge = std::string(Attr(merge, "val").value()) == "restart" ? 1 : 2;
                    if (auto width = Child(pr, "tcW"))
                        std::tie(info.widthType, info.width) = ReadWidth(width);
                }
                // The cell's last paragraph mark is its cell mark.
                Unit* last = story.Length() > cellStart ? &story.units.back() : nullptr;
                // A new mark is needed when the cell added no units, or when it ends in a nested
                // table, whose row mark lies one level deeper and must not be turned into this
                // cell's mark.
                if (last == nullptr || last->depth != depth || last->ch != kParagraph)
                {
                    story.units.push_back(Unit{kParagraph, static_cast<uint8_t>(depth)});
                    last = &story.units.back();
                }
                last->ch = kCellEnd;
                // The number is set on the cell mark, which is where Writer::Table looks for the
                // span, the merge and the width.
                last->object = doc_.AddObject(info);
            }
            if (story.Length() == rowStart)
                continue; // a row without cells
            RowInfo info;
            // The flat text has no place for a table as such, so the settings travel with the mark
            // of each row. They outlast the deletion of any one row, as Writer::Table takes them
            // from the first row that has them.
            info.table = tableInfo;
            if (auto pr = Child(row, "trPr"))
                info.heading = OnOff(Child(pr, "tblHeader"));
            Unit end{kCellEnd, static_cast<uint8_t>(depth), kRowEnd};
            end.object = doc_.AddObject(info);
            story.units.push_back(end);
        }
    }

    void Paragraph(const pugi::xml_node& p, Story& story, int depth)
    {
        // A pattern for the units of this paragraph: character 0, the depth and default
        // formatting. Run copies it and adds its own formatting.
        Unit format{0, static_cast<uint8_t>(depth)};
        Inline(p, story, format);
        Unit mark{kParagraph, static_cast<uint8_t>(depth)};
        // Within a table or a text box a section break has no meaning to the model, and the
        // paragraph then ends in a plain mark.
        if (auto sect = Child(Child(p, "pPr"), "sectPr"); sect && depth == 0 && &story == &doc_.main)
        {
            // A kBreak with an object is a section break and ends the paragraph; the page break
            // that Run appends has no object and stays inside it. Writer::Block tells the two
            // apart by the object number.
            mark.ch = kBreak;
            mark.object = doc_.AddObject(Section(sect));
        }
        story.units.push_back(mark);
    }

    // Appends the content of a paragraph or of a wrapper within it. Links, insertions and content
    // controls are walked through: their text is kept and the wrapper is not.
    void Inline(const pugi::xml_node& container, Story& story, const Unit& format)
    {
        for (pugi::xml_node child : container.children())
        {
            if (Is(child, "r"))
                Run(child, story, format);
            else if (Is(child, "fldSimple"))
            {
                // A simple field is spelled out with the marks of a complex one: begin,
                // instruction, separator, result, end. The rest of the program then knows one form
                // of field. It is not counted in openFields_, because its end is appended here in
                // any case.
                Unit u = format;
                u.ch = kFieldBegin;
                FieldInfo info;
                info.locked = OnOff(Attr(child, "fldLock") ? child : pugi::xml_node());
                info.dirty = std::string(Attr(child, "dirty").value()) == "true";
                u.object = doc_.AddObject(info);
                story.units.push_back(u);
                Text(story, format, Utf16(Attr(child, "instr").value()));
                // The details belong to the begin mark alone; without this reset the separator and
                // the end would refer to them too.
                u.object = 0;
                u.ch = kFieldSeparator;
                story.units.push_back(u);
                Inline(child, story, format);
                u.ch = kFieldEnd;
                story.units.push_back(u);
            }
            else if (Is(child, "hyperlink") || Is(child, "ins") || Is(child, "smartTag") || Is(child, "customXml"))
                Inline(child, story, format);
            else if (Is(child, "sdt"))
                Inline(Child(child, "sdtContent"), story, format);
            else
                Bookmark(child, story);
        }
    }

    void Text(Story& story, const Unit& format, std::u16string_view text)
    {
        for (char16_t c : text)
        {
            Unit u = format;
            // Control characters serve as marks among the units, such as 0x0B for a line break, so
            // those found in text become blanks and just the tab is kept. A character beyond the
            // 16-bit range arrives as a surrogate pair and takes two units.
            u.ch = (c < 0x20 && c != u'\t') ? u' ' : c;
            story.units.push_back(u);
        }
    }

    // The format comes by value, so what is set here ends with the run. Each child begins from a
    // fresh copy of it in u.
    void Run(const pugi::xml_node& run, Story& story, Unit format)
    {
        if (auto pr = Child(run, "rPr"))
        {
            if (OnOff(Child(pr, "b")))
                format.flags |= kBold;
            // A color of "auto" has four letters and therefore leaves the default color in place.
            const std::string color = Attr(Child(pr, "color"), "val").value();
            if (color.size() == 6)
            {
                unsigned rgb = 0;
                // The file has red first, the model has red in the lowest byte. "FF8000" reads as
                // 0xFF8000 and is stored as 0x0080FF; NewRun turns it back.
                if (std::from_chars(color.data(), color.data() + 6, rgb, 16).ec == std::errc())
                    format.color = static_cast<int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
            }
        }
        for (pugi::xml_node child : run.children())
        {
            Unit u = format;
            // Instructions and visible text are stored alike. What makes units an instruction is
            // their place between a field's begin mark and its separator.
            if (Is(child, "t") || Is(child, "instrText"))
                Text(story, format, Utf16(child.text().get()));
            else if (Is(child, "tab"))
            {
                u.ch = u'\t';
                story.units.push_back(u);
            }
            else if (Is(child, "br") || Is(child, "cr"))
            {
                // A break without the type "page" becomes a line break, a column break included.
                u.ch = std::string(Attr(child, "type").value()) == "page" ? kBreak : char16_t(0x0B);
                story.units.push_back(u);
            }
            else if (Is(child, "fldChar"))
                FieldChar(child, story, u);
            else if (Is(child, "drawing"))
                Drawing(child, story, u);
            else if (Is(child, "object"))
                Object(child, story, u);
            else if (Is(child, "AlternateContent"))
            {
                // The alternatives show the same content in different markup, so one is read: the
                // choice when there is one, else the fallback. Reading both would put the drawing
                // into the text twice.
                pugi::xml_node choice = Child(child, "Choice");
                Drawing(choice ? choice : Child(child, "Fallback"), story, u);
            }
        }
    }

    // Checks that the marks of complex fields nest: strays are dropped, so that a separator or end
    // in the story always has a field it belongs to. The begin mark carries the details, the other
    // two have no object.
    void FieldChar(const pugi::xml_node& node, Story& story, Unit u)
    {
        const std::string type = Attr(node, "fldCharType").value();
        if (type == "begin")
        {
            FieldInfo info;
            info.locked = std::string(Attr(node, "fldLock").value()) == "true" ||
                          std::string(Attr(node, "fldLock").value()) == "1";
            info.dirty =
                std::string(Attr(node, "dirty").value()) == "true" || std::string(Attr(node, "dirty").value()) == "1";
            if (auto data = Child(node, "fldData"))
                info.data = Base64Decode(data.text().get());
            u.ch = kFieldBegin;
            u.object = doc_.AddObject(info);
            ++openFields_;
            separated_.push_back(false);
        }
        else if (type == "separate")
        {
            // Also drops a second separator of the same field. The count is tested first, which
            // keeps back() from being called on an empty vector.
            if (openFields_ == 0 || separated_.back())
                return; // a stray separator
            separated_.back() = true;
            u.ch = kFieldSeparator;
        }
        else if (type == "end")
        {
            if (openFields_ == 0)
                return; // a stray end
            --openFields_;
            // Removes the innermost field, so the entry of the field around it is at the back
            // again.
            separated_.pop_back();
            u.ch = kFieldEnd;
        }
        else
            return;
        story.units.push_back(u);
    }

    // Follows a relationship of the main part to the picture's bytes. An unknown id, a picture
    // linked from outside the package and a missing part give no value, and the callers then go on
    // without an image.
    std::optional<PictureInfo> Picture(const std::string& relId)
    {
        auto rel = rels_.find(relId);
        if (rel == rels_.end() || rel->second.external)
            return std::nullopt;
        const std::string part = Package::ResolveTarget(main_, rel->second.target);
        if (part.empty() || !package_.Has(part))
            return std::nullopt;
        PictureInfo picture;
        picture.bytes = package_.Get(part);
        picture.contentType = TypeOfPicture(picture.bytes, package_.ContentType(part));
        return picture;
    }

    // The blip lies at different depths in different kinds of drawing, so the whole subtree is
    // searched instead of a fixed path.
    std::optional<PictureInfo> BlipPicture(const pugi::xml_node& node)
    {
        // The first a:blip below node.
        pugi::xml_node blip = node.find_node([](const pugi::xml_node& n) { return Is(n, "blip"); });
        if (!blip)
            return std::nullopt;
        return Picture(Attr(blip, "embed").value());
    }

    // Reads a group, a picture or a text box into a ShapeInfo, calling itself for the members of a
    // group. A shape of another kind, or one without text, still gives an object with its name and
    // size.
    std::shared_ptr<ShapeInfo> Shape(const pugi::xml_node& node)
    {
        // Both exits by exception end the reading of the whole document, so the count is taken
        // back at the normal end alone.
        if (++shapeDepth_ > kMaxShapeDepth)
            throw PackageError("The document's shape groups are nested more deeply than a document may nest them.");
        auto shape = std::make_shared<ShapeInfo>();
        if (auto name = Attr(Child(node, "cNvPr"), "name"))
            shape->name = name.value();
        // The first xfrm below the node gives place and size in EMU, of which 12700 make a point.
        // For a group's member this is its place within the group; for the outermost shape Drawing
        // overwrites it with the anchor's values.
        if (auto xfrm = node.find_node([](const pugi::xml_node& n) { return Is(n, "xfrm"); }))
        {
            shape->left = ToInt(Attr(Child(xfrm, "off"), "x").value());
            shape->top = ToInt(Attr(Child(xfrm, "off"), "y").value());
            shape->cx = ToInt(Attr(Child(xfrm, "ext"), "cx").value());
            shape->cy = ToInt(Attr(Child(xfrm, "ext"), "cy").value());
        }
        if (Is(node, "wgp") || Is(node, "grpSp"))
        {
            for (pugi::xml_node member : node.children())
                if (Is(member, "wsp") || Is(member, "pic") || Is(member, "grpSp") || Is(member, "wgp"))
                    shape->group.push_back(Shape(member));
        }
        else if (Is(node, "pic"))
            shape->picture = BlipPicture(node);
        else if (auto content = Child(Child(node, "txbx"), "txbxContent"))
        {
            shape->text = std::make_shared<Story>(&doc_);
            // Fields of the surrounding text may be open at this point. Finish is told their
            // number, so it closes those the text box itself left open and leaves the others to
            // their own story.
            const int fields = openFields_;
            Block(content, *shape->text, 0);
            Finish(*shape->text, fields);
        }
        --shapeDepth_;
        return shape;
    }

    // Appends one unit for the first inline or anchored drawing found. Called with a Choice or
    // Fallback element, it first steps down to the drawing inside it.
    void Drawing(const pugi::xml_node& drawing, Story& story, Unit u)
    {
        for (pugi::xml_node child : drawing.children())
        {
            if (Is(child, "drawing"))
            {
                Drawing(child, story, u);
                return;
            }
            if (!Is(child, "inline") && !Is(child, "anchor"))
                continue;
            pugi::xml_node data = Child(Child(child, "graphic"), "graphicData");
            pugi::xml_node content = data.first_child();
            if (Is(child, "inline"))
            {
                // An inline drawing without a readable picture, such as a chart, still gets its
                // unit and size, so the text around it keeps its layout.
                InlineInfo info;
                if (auto pic = BlipPicture(data))
                    info.picture = *pic;
                info.picture.cx = ToInt(Attr(Child(child, "extent"), "cx").value());
                info.picture.cy = ToInt(Attr(Child(child, "extent"), "cy").value());
                u.ch = kInline;
                u.object = doc_.AddObject(info);
            }
            else
            {
                if (!content)
                    continue;
                auto shape = Shape(content);
                // An anchored shape is placed by the anchor and not by its own xfrm. A position
                // given as an alignment has no offset, and reads as 0.
                shape->left = ToInt(Child(Child(child, "positionH"), "posOffset").text().get());
                shape->top = ToInt(Child(Child(child, "positionV"), "posOffset").text().get());
                shape->cx = ToInt(Attr(Child(child, "extent"), "cx").value());
                shape->cy = ToInt(Attr(Child(child, "extent"), "cy").value());
                if (auto name = Attr(Child(child, "docPr"), "name"))
                    shape->name = name.value();
                u.ch = kAnchor;
                u.object = doc_.AddObject(std::move(shape));
            }
            story.units.push_back(u);
            return;
        }
    }

    // An embedded object: a control (w:control to an ActiveX part) with the picture that stands
    // for it; anything else is read as its picture.
    void Object(const pugi::xml_node& object, Story& story, Unit u)
    {
        InlineInfo info;
        pugi::xml_node shape = Child(object, "shape");
        if (auto image = Child(shape, "imagedata"))
            if (auto pic = Picture(Attr(image, "id").value()))
                info.picture = *pic;
        // VML sizes are points: "width:120pt;height:90pt".
        const std::string style = Attr(shape, "style").value();
        // Finds the key in the style text and reads the number after it as points: "width:120pt"
        // gives 120 * 12700 = 1524000 EMU. A missing key or an unreadable number gives 0.
        auto dimension = [&](const char* key) -> long long
        {
            const size_t at = style.find(key);
            if (at == std::string::npos)
                return 0;
            double v = 0;
            const char* begin = style.c_str() + at + std::strlen(key);
            std::from_chars(begin, style.c_str() + style.size(), v);
            return static_cast<long long>(std::llround(v * 12700.0));
        };
        info.picture.cx = dimension("width:");
        info.picture.cy = dimension("height:");
        if (auto control = Child(object, "control"))
            info.control = Control(Attr(control, "id").value());
        // The picture is copied to the control as well, because Writer::Control prefers the
        // control's own picture and its size.
        if (info.control)
            info.control->picture = info.picture;
        if (info.control && style.find("position:absolute") != std::string::npos)
        {
            // A floating control: off its anchor's column and paragraph.
            auto shape = std::make_shared<ShapeInfo>();
            // The offsets come from the margins of the style, which is also where Writer::Control
            // puts them for a floating control.
            shape->left = dimension("margin-left:");
            shape->top = dimension("margin-top:");
            shape->cx = info.picture.cx;
            shape->cy = info.picture.cy;
            shape->picture = info.picture;
            shape->control = std::move(info.control);
            shape->name = "Control";
            u.ch = kAnchor;
            u.object = doc_.AddObject(std::move(shape));
            story.units.push_back(u);
            return;
        }
        u.ch = kInline;
        u.object = doc_.AddObject(std::move(info));
        story.units.push_back(u);
    }

    // Follows two steps of relationships: from the main part to the control's XML, and from there
    // to the binary part with its state. Where the XML cannot be reached or read there is no
    // control, and Object keeps the picture alone; without the binary the control is returned with
    // an empty state.
    std::optional<ControlInfo> Control(const std::string& relId)
    {
        auto rel = rels_.find(relId);
        if (rel == rels_.end())
            return std::nullopt;
        const std::string part = Package::ResolveTarget(main_, rel->second.target);
        if (part.empty() || !package_.Has(part))
            return std::nullopt;
        pugi::xml_document xml;
        const std::string& text = package_.Get(part);
        if (!xml.load_buffer(text.data(), text.size()))
            return std::nullopt;
        pugi::xml_node ocx = xml.document_element();
        ControlInfo info;
        info.classId = Attr(ocx, "classid").value();
        info.persistence = Attr(ocx, "persistence").value();
        const std::string binaryId = Attr(ocx, "id").value();
        // The id is looked up among the relationships of the control's own part. Ids are unique
        // within one part, so the same id in the main part means something else.
        for (const Relationship& r : package_.Relationships(part))
            if (r.id == binaryId)
            {
                const std::string binary = Package::ResolveTarget(part, r.target);
                if (!binary.empty())
                    info.state = package_.Get(binary);
            }
        return info;
    }

public:
    // Closes fields a damaged document left open (at the story's last paragraph mark).
    void Finish(Story& story, int keepOpen = 0)
    {
        // A story has to end in a paragraph mark at depth 0. One that is empty or ends with a
        // table gets it here, and the loop below may then rely on back() and on a place in front
        // of the mark.
        if (story.units.empty() || story.units.back().ch != kParagraph || story.units.back().depth != 0)
            story.units.push_back(Unit{kParagraph});
        while (openFields_ > keepOpen)
        {
            // The end mark takes the formatting of the paragraph mark and goes in front of it, so
            // that the story still ends with that mark. With keepOpen 1 and three open fields, two
            // ends are inserted.
            Unit end = story.units.back();
            end.ch = kFieldEnd;
            end.object = 0;
            end.flags &= static_cast<uint8_t>(~kRowEnd);
            story.units.insert(story.units.end() - 1, end);
            --openFields_;
            separated_.pop_back();
        }
    }
};

// Maps the typed values of the file onto the model's five kinds. Several integer types fall
// together as Number and three kinds of fraction as Float; a type not listed is kept as text.
void ReadProperties(const std::string& bytes, Document& doc)
{
    pugi::xml_document xml;
    if (!xml.load_buffer(bytes.data(), bytes.size()))
        throw PackageError("The document's custom properties are no well-formed XML.");
    for (pugi::xml_node node : xml.document_element().children())
    {
        if (!Is(node, "property"))
            continue;
        CustomProperty p;
        p.name = Attr(node, "name").value();
        // The value is the property's first child element, and its element name tells the type.
        pugi::xml_node value = node.first_child();
        const std::string text = value.text().get();
        if (Is(value, "i4") || Is(value, "i2") || Is(value, "int") || Is(value, "i8") || Is(value, "ui4"))
        {
            p.type = PropertyType::Number;
            p.number = static_cast<double>(ToInt(text.c_str()));
        }
        else if (Is(value, "bool"))
        {
            p.type = PropertyType::Boolean;
            p.number = (text == "true" || text == "1") ? 1 : 0;
        }
        else if (Is(value, "filetime") || Is(value, "date"))
        {
            p.type = PropertyType::Date;
            p.number = IsoToDate(text);
        }
        else if (Is(value, "r8") || Is(value, "r4") || Is(value, "decimal"))
        {
            p.type = PropertyType::Float;
            // from_chars expects a decimal point whatever the locale, and leaves the number as it
            // was when the text is none.
            std::from_chars(text.data(), text.data() + text.size(), p.number);
        }
        else
        {
            p.type = PropertyType::String;
            p.text = text;
        }
        // A property without a name could not be looked up, so it is dropped.
        if (!p.name.empty())
            doc.properties.push_back(std::move(p));
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

class Writer
{
public:
    explicit Writer(Document& doc) : doc_(doc) {}

    // Filled while the body is written: the relationships of the main part and, in media, the
    // parts they lead to. WriteDocx reads both after Body has returned.
    std::vector<Relationship> rels;
    std::map<std::string, std::pair<std::string, std::string>> media; // part -> bytes, content type

    void Body(pugi::xml_node body)
    {
        Block(body, doc_.main, 0, doc_.main.Length(), 0);
        Section(body.append_child("w:sectPr"), doc_.lastSection);
    }

private:
    Document& doc_;
    int nextRel_ = 1;
    int nextImage_ = 1;
    int nextControl_ = 1;
    int nextShape_ = 1;
    // One entry for each field open at the current unit, true while its instruction is being
    // written. It belongs to the writer and not to a paragraph, because a field may run over
    // several paragraphs.
    std::vector<bool> inCode_;
    // Gives the id under which a bookmark was started, so that its end can repeat it. Together
    // with endedBookmarks_ it sees to it that each start and each end is written once, although a
    // position may be visited twice.
    std::map<std::string, int> startedBookmarks_;
    std::set<std::string> endedBookmarks_;
    int nextBookmark_ = 0;

    // The ids begin with "rIdQ", which keeps them apart from ids such as "rId5" in the
    // relationships that were kept from the file.
    std::string AddRel(const char* type, const std::string& target)
    {
        Relationship rel;
        rel.id = "rIdQ" + std::to_string(nextRel_++);
        rel.type = type;
        rel.target = target;
        rels.push_back(rel);
        return rel.id;
    }

    // Stores the bytes as a new part and gives the id that leads to it, or an empty id when there
    // are no bytes. The part is filed under "word/", while the relationship names it without that,
    // because targets are relative to the main part's folder.
    std::string AddPicture(const PictureInfo& picture)
    {
        if (picture.bytes.empty())
            return {};
        const std::string type = TypeOfPicture(picture.bytes, picture.contentType);
        const std::string name = "media/qimage" + std::to_string(nextImage_++) + "." + ExtensionOfType(type);
        media["word/" + name] = {picture.bytes, type};
        return AddRel(kRelImage, name);
    }

    static void Section(pugi::xml_node sect, const SectionInfo& info)
    {
        // Indexed by the number of the start kind, so the order must be that of SectionStart: 2,
        // for example, is "nextPage".
        static const char* const kTypes[] = {"continuous", "nextColumn", "nextPage", "evenPage", "oddPage"};
        sect.append_child("w:type").append_attribute("w:val") = kTypes[static_cast<int>(info.start)];
        auto size = sect.append_child("w:pgSz");
        size.append_attribute("w:w") = info.pageWidth;
        size.append_attribute("w:h") = info.pageHeight;
        auto m = sect.append_child("w:pgMar");
        m.append_attribute("w:top") = info.marginTop;
        m.append_attribute("w:right") = info.marginRight;
        m.append_attribute("w:bottom") = info.marginBottom;
        m.append_attribute("w:left") = info.marginLeft;
        m.append_attribute("w:header") = 708;
        m.append_attribute("w:footer") = 708;
        m.append_attribute("w:gutter") = 0;
    }

    // Rebuilds the nesting from the units from up to, but not including, to. A stretch deeper than
    // depth becomes one table; the rest is cut into paragraphs at the marks. For the units a, b,
    // mark it writes a paragraph with a and b and goes on behind the mark.
    void Block(pugi::xml_node parent, Story& story, long from, long to, int depth)
    {
        long i = from;
        while (i < to)
        {
            if (story.units[static_cast<size_t>(i)].depth > depth)
            {
                // The stretch includes tables nested still deeper, which Table hands back to this
                // method cell by cell.
                long j = i;
                while (j < to && story.units[static_cast<size_t>(j)].depth > depth)
                    ++j;
                Table(parent, story, i, j, depth + 1);
                i = j;
                continue;
            }
            long end = i;
            bool marked = false;
            while (end < to)
            {
                const Unit& u = story.units[static_cast<size_t>(end)];
                if (u.depth != depth)
                    break;
                // A kBreak without an object is a page break within the paragraph and does not end
                // it.
                if (u.ch == kParagraph || u.ch == kCellEnd || (u.ch == kBreak && u.object != 0))
                {
                    marked = true;
                    break;
                }
                ++end;
            }
            Paragraph(parent, story, i, end, marked ? &story.units[static_cast<size_t>(end)] : nullptr);
            // Behind a mark the next paragraph starts one unit further. Without a mark, as where a
            // table follows directly, it goes on at end; the max makes sure of at least one step,
            // so that a unit of smaller depth cannot hold the loop in place.
            i = marked ? end + 1 : std::max(end, i + 1);
        }
    }

    void Table(pugi::xml_node parent, Story& story, long from, long to, int depth)
    {
        // Rows are ended by row marks at this depth; a stretch of deeper text with none (a
        // damaged model) is written as one row.
        std::vector<std::pair<long, long>> rows;
        // A row is kept as its first unit and the index of its row mark. Marks at another depth
        // belong to nested tables and are left for their own turn.
        long rowStart = from;
        size_t columns = 1;
        for (long i = from; i < to; ++i)
        {
            const Unit& u = story.units[static_cast<size_t>(i)];
            if (u.depth == depth && u.ch == kCellEnd && (u.flags & kRowEnd))
            {
                rows.emplace_back(rowStart, i);
                rowStart = i + 1;
            }
        }
        if (rowStart < to)
            rows.emplace_back(rowStart, to);
        TableInfo tableInfo;
        // A row's second number is to when it has no mark; the last unit is then looked at
        // instead, which keeps the index within the table.
        for (const auto& row : rows)
            if (const auto* info = doc_.ObjectAs<RowInfo>(
                    story.units[static_cast<size_t>(row.second < to ? row.second : to - 1)].object))
            {
                tableInfo = info->table;
                break;
            }
        auto table = parent.append_child("w:tbl");
        auto pr = table.append_child("w:tblPr");
        WriteWidth(pr.append_child("w:tblW"), tableInfo.widthType, tableInfo.width);
        auto borders = pr.append_child("w:tblBorders");
        for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"})
        {
            const bool inside = std::strncmp(side, "w:inside", 8) == 0;
            auto b = borders.append_child(side);
            b.append_attribute("w:val") = (inside ? tableInfo.insideLine : tableInfo.outsideLine).c_str();
            b.append_attribute("w:sz") = 4;
            b.append_attribute("w:space") = 0;
            b.append_attribute("w:color") = (inside ? tableInfo.insideColor : tableInfo.outsideColor).c_str();
        }
        // The format wants the grid in front of the rows, but the number of columns is known after
        // them. The empty element holds the place and is filled at the end.
        auto grid = table.append_child("w:tblGrid");
        std::vector<pugi::xml_node> built;
        for (const auto& [start, end] : rows)
        {
            auto tr = table.append_child("w:tr");
            const Unit& mark = story.units[static_cast<size_t>(end < to ? end : to - 1)];
            if (auto* info = doc_.ObjectAs<RowInfo>(mark.object); info && info->heading)
                tr.append_child("w:trPr").append_child("w:tblHeader");
            size_t span = 0;
            long cellStart = start;
            for (long i = start; i < end; ++i)
            {
                const Unit& u = story.units[static_cast<size_t>(i)];
                // A cell ends at a cell mark of this depth. The test on i + 1 closes a cell at the
                // row's last unit too, so text without a cell mark is not lost.
                if (!(u.depth == depth && u.ch == kCellEnd && !(u.flags & kRowEnd)) && i + 1 < end)
                    continue;
                auto tc = tr.append_child("w:tc");
                auto tcPr = tc.append_child("w:tcPr");
                auto w = tcPr.append_child("w:tcW");
                // Without an object on the mark the cell is written with the defaults of CellInfo.
                CellInfo info;
                if (auto* c = doc_.ObjectAs<CellInfo>(u.object))
                    info = *c;
                WriteWidth(w, info.widthType, info.width);
                if (info.gridSpan > 1)
                    tcPr.append_child("w:gridSpan").append_attribute("w:val") = info.gridSpan;
                if (info.vMerge == 1)
                    tcPr.append_child("w:vMerge").append_attribute("w:val") = "restart";
                else if (info.vMerge == 2)
                    tcPr.append_child("w:vMerge");
                // A cell counts with the columns it spans: two cells with the spans 1 and 2 make a
                // row of three columns.
                span += static_cast<size_t>(info.gridSpan);
                Block(tc, story, cellStart, i + 1, depth);
                // A table cell has to contain a paragraph, or word processors take the file for
                // damaged.
                if (!tc.child("w:p"))
                    tc.append_child("w:p");
                cellStart = i + 1;
            }
            columns = std::max(columns, span);
        }
        // The widest row decides the number of columns, and 9000 is shared out evenly: three
        // columns get 3000 each. The number starts at 1, so the division holds for a table without
        // rows or cells too.
        for (size_t c = 0; c < columns; ++c)
            grid.append_child("w:gridCol").append_attribute("w:w") = static_cast<int>(9000 / columns);
    }

    // Starts a run with the unit's formatting. The color -16777216 is 0xFF000000, the automatic
    // one, for which no element is written; a unit in plain text gets no properties at all.
    pugi::xml_node NewRun(pugi::xml_node p, const Unit& u)
    {
        auto r = p.append_child("w:r");
        if ((u.flags & kBold) || u.color != -16777216)
        {
            auto pr = r.append_child("w:rPr");
            if (u.flags & kBold)
                pr.append_child("w:b");
            if (u.color != -16777216)
            {
                char hex[8];
                const unsigned bgr = static_cast<unsigned>(u.color);
                // Takes the lowest byte first, since the model has red there: 0x0080FF is written
                // as "FF8000".
                std::snprintf(hex, sizeof hex, "%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
                pr.append_child("w:color").append_attribute("w:val") = hex;
            }
        }
        return r;
    }

    // Writes the units of one paragraph, gathering neighbors of equal formatting into one run.
    // mark is the unit that ends it, or null when a table or the end of the stretch does; it
    // decides whether the paragraph carries a section's settings.
    void Paragraph(pugi::xml_node parent, Story& story, long from, long to, const Unit* mark)
    {
        auto p = parent.append_child("w:p");
        if (mark && mark->ch == kBreak)
            if (auto* info = doc_.ObjectAs<SectionInfo>(mark->object))
                Section(p.append_child("w:pPr").append_child("w:sectPr"), *info);
        std::u16string pending;
        pugi::xml_node run;
        const Unit* runFormat = nullptr;
        // Writes the gathered text into the current run. It has to be called before anything else
        // is added to that run and before a new run begins, or the text would end up in the wrong
        // place.
        auto flush = [&]()
        {
            if (pending.empty())
                return;
            // The innermost field decides: text in its instruction is written as w:instrText, so
            // that it is not shown as content.
            const bool code = !inCode_.empty() && inCode_.back();
            auto t = run.append_child(code ? "w:instrText" : "w:t");
            // Without this attribute blanks at the start and end of the text may be dropped when
            // the file is read.
            t.append_attribute("xml:space") = "preserve";
            t.text() = Utf8(pending).c_str();
            pending.clear();
        };
        const bool withBookmarks = &story == &doc_.main && !doc_.bookmarks.empty();
        // Writes the starts or the ends due at position i. A bookmark of 2 to 5 gets its start in
        // front of unit 2 and its end in front of unit 5, so that the units 2, 3 and 4 lie
        // between.
        auto bookmarks = [&](long i, bool ends)
        {
            for (const auto& [name, range] : doc_.bookmarks)
            {
                const bool start = !ends && range->start == i && !startedBookmarks_.count(name);
                const bool end =
                    ends && range->end <= i && startedBookmarks_.count(name) && !endedBookmarks_.count(name);
                if (!start && !end)
                    continue;
                // Bookmark elements stand beside runs and not inside them. The text so far is
                // written and the run given up, and the next unit then starts a new run behind the
                // bookmark.
                flush();
                run = pugi::xml_node();
                runFormat = nullptr;
                if (start)
                {
                    startedBookmarks_[name] = nextBookmark_++;
                    auto b = p.append_child("w:bookmarkStart");
                    b.append_attribute("w:id") = startedBookmarks_[name];
                    b.append_attribute("w:name") = name.c_str();
                }
                else
                {
                    endedBookmarks_.insert(name);
                    p.append_child("w:bookmarkEnd").append_attribute("w:id") = startedBookmarks_[name];
                }
            }
        };
        for (long i = from; i < to; ++i)
        {
            if (withBookmarks)
            {
                // Ends come before starts, so a bookmark that ends here is closed before the next
                // one begins.
                bookmarks(i, true);
                bookmarks(i, false);
            }
            const Unit& u = story.units[static_cast<size_t>(i)];
            // The comparison is against the unit that began the run; the pointer stays good
            // because writing does not change the story's units.
            const bool sameFormat = runFormat && runFormat->flags == u.flags && runFormat->color == u.color;
            if (!sameFormat)
            {
                flush();
                run = NewRun(p, u);
                runFormat = &u;
            }
            switch (u.ch)
            {
            case kFieldBegin:
            {
                // Each case flushes first, which keeps the text in front of the element it
                // precedes.
                flush();
                auto c = run.append_child("w:fldChar");
                c.append_attribute("w:fldCharType") = "begin";
                if (auto* info = doc_.ObjectAs<FieldInfo>(u.object))
                {
                    if (info->locked)
                        c.append_attribute("w:fldLock") = "true";
                    if (info->dirty)
                        c.append_attribute("w:dirty") = "true";
                    if (!info->data.empty())
                        c.append_child("w:fldData").text() = Base64Encode(info->data).c_str();
                }
                inCode_.push_back(true);
                break;
            }
            case kFieldSeparator:
                // The flush has to come before the flag changes, or the instruction gathered so
                // far would be written as visible text.
                flush();
                run.append_child("w:fldChar").append_attribute("w:fldCharType") = "separate";
                if (!inCode_.empty())
                    inCode_.back() = false;
                break;
            case kFieldEnd:
                flush();
                run.append_child("w:fldChar").append_attribute("w:fldCharType") = "end";
                // Leaving the field brings back the state of the one around it: after a field
                // nested in an instruction, text is instruction again.
                if (!inCode_.empty())
                    inCode_.pop_back();
                break;
            case u'\t':
                flush();
                run.append_child("w:tab");
                break;
            case 0x0B:
                flush();
                run.append_child("w:br");
                break;
            case kBreak:
                flush();
                run.append_child("w:br").append_attribute("w:type") = "page";
                break;
            case kInline:
                flush();
                if (auto* info = doc_.ObjectAs<InlineInfo>(u.object))
                    InlineObject(run, *info);
                break;
            case kAnchor:
                flush();
                if (auto* shape = doc_.ObjectAs<std::shared_ptr<ShapeInfo>>(u.object))
                {
                    // A floating control is a shape in the model but is written as an embedded
                    // object with an absolute position, the form in which Reader::Object finds it
                    // again.
                    if ((*shape)->control)
                        Control(run, *(*shape)->control, (*shape)->picture.value_or(PictureInfo{}), nextShape_++,
                                shape->get());
                    else
                        Anchor(run, **shape);
                }
                break;
            default:
                // Other control characters are left out, as XML 1.0 has no way to hold them.
                if (u.ch >= 0x20 || u.ch == 0x0A)
                    pending += u.ch;
            }
        }
        flush();
        if (withBookmarks)
        {
            // Starts at the mark, and every end up to just after it, close in this paragraph.
            bookmarks(to, true);
            bookmarks(to, false);
            // The position to + 1 lies behind the mark. A bookmark that covers the whole paragraph
            // ends there, and in the last paragraph no later unit would come to close it.
            bookmarks(to + 1, true);
        }
        // Drop the empty run a format change at the end may leave.
        for (pugi::xml_node r = p.child("w:r"); r;)
        {
            // The next run is fetched before the removal, as a removed node can no longer lead to
            // it.
            pugi::xml_node next = r.next_sibling("w:r");
            bool empty = true;
            for (pugi::xml_node c : r.children())
                if (std::strcmp(c.name(), "w:rPr") != 0)
                    empty = false;
            if (empty)
                p.remove_child(r);
            r = next;
        }
    }

    static void Extent(pugi::xml_node node, const char* name, long long cx, long long cy)
    {
        auto e = node.append_child(name);
        e.append_attribute("cx") = cx;
        e.append_attribute("cy") = cy;
    }

    // Writes the picture in its full DrawingML form, with the namespaces declared on the elements
    // themselves. The offset is 0, because an inline picture is placed by the text around it.
    void PictureGraphic(pugi::xml_node parent, const PictureInfo& picture, const std::string& relId, int id)
    {
        auto graphic = parent.append_child("a:graphic");
        graphic.append_attribute("xmlns:a") = "http://schemas.openxmlformats.org/drawingml/2006/main";
        auto data = graphic.append_child("a:graphicData");
        data.append_attribute("uri") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
        auto pic = data.append_child("pic:pic");
        pic.append_attribute("xmlns:pic") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
        auto nv = pic.append_child("pic:nvPicPr");
        auto c = nv.append_child("pic:cNvPr");
        c.append_attribute("id") = id;
        c.append_attribute("name") = ("Picture " + std::to_string(id)).c_str();
        nv.append_child("pic:cNvPicPr");
        auto fill = pic.append_child("pic:blipFill");
        auto blip = fill.append_child("a:blip");
        // Without an image part the blip stays but names nothing, and the frame keeps its size.
        if (!relId.empty())
            blip.append_attribute("r:embed") = relId.c_str();
        fill.append_child("a:stretch").append_child("a:fillRect");
        auto sp = pic.append_child("pic:spPr");
        auto xfrm = sp.append_child("a:xfrm");
        auto off = xfrm.append_child("a:off");
        off.append_attribute("x") = 0;
        off.append_attribute("y") = 0;
        Extent(xfrm, "a:ext", picture.cx, picture.cy);
        sp.append_child("a:prstGeom").append_attribute("prst") = "rect";
    }

    void InlineObject(pugi::xml_node run, const InlineInfo& info)
    {
        const int id = nextShape_++;
        if (info.control)
        {
            // The picture is not added here, as Control adds the one it chooses; doing both would
            // store it twice.
            Control(run, *info.control, info.picture, id, nullptr);
            return;
        }
        // A picture whose bytes were lost keeps its place and size, with no image.
        const std::string relId = AddPicture(info.picture);
        auto inl = run.append_child("w:drawing").append_child("wp:inline");
        Extent(inl, "wp:extent", info.picture.cx, info.picture.cy);
        auto doc = inl.append_child("wp:docPr");
        doc.append_attribute("id") = id;
        doc.append_attribute("name") = ("Picture " + std::to_string(id)).c_str();
        PictureGraphic(inl, info.picture, relId, id);
    }

    // A control: the ActiveX part with its persisted state, and the picture other word
    // processors show in its place; a floating one (shape given) stands off its anchor's column
    // and paragraph.
    void Control(pugi::xml_node run, const ControlInfo& control, const PictureInfo& standIn, int id,
                 const ShapeInfo* floating)
    {
        // A control takes three things to store: its XML part, the binary part with its state, and
        // the object in the text that refers to the XML part and to the picture. The number n ties
        // the two part names together.
        const int n = nextControl_++;
        const std::string xmlPart = "word/activeX/activeX" + std::to_string(n) + ".xml";
        const std::string binPart = "word/activeX/activeX" + std::to_string(n) + ".bin";
        pugi::xml_document ocx;
        auto root = ocx.append_child("ax:ocx");
        root.append_attribute("xmlns:ax") = "http://schemas.microsoft.com/office/2006/activeX";
        root.append_attribute("xmlns:r") = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        root.append_attribute("ax:classid") = control.classId.c_str();
        root.append_attribute("ax:persistence") =
            control.persistence.empty() ? "persistStreamInit" : control.persistence.c_str();
        // Matches the id that WriteDocx gives the one relationship of this part, the one to the
        // binary.
        root.append_attribute("r:id") = "rId1";
        std::ostringstream text;
        ocx.save(text, "", pugi::format_raw);
        media[xmlPart] = {text.str(), "application/vnd.ms-office.activeX+xml"};
        media[binPart] = {control.state, "application/vnd.ms-office.activeX"};
        // Noted for later, because the relationships of the control's part are set by WriteDocx;
        // without them the state would be stored with nothing leading to it.
        activeXRels[xmlPart] = "activeX" + std::to_string(n) + ".bin";
        const std::string controlRel = AddRel(kRelControl, "activeX/activeX" + std::to_string(n) + ".xml");
        // The control's own picture is used when it has bytes, otherwise the one from the text.
        // The sizes below come from the same choice.
        const PictureInfo& picture = control.picture.bytes.empty() ? standIn : control.picture;
        const std::string imageRel = AddPicture(picture);
        auto object = run.append_child("w:object");
        // One point is 12700 EMU or 20 twips, so a twip is 635 EMU: 1524000 EMU give 2400, which
        // is 120 points.
        object.append_attribute("w:dxaOrig") = static_cast<long long>(picture.cx / 635);
        object.append_attribute("w:dyaOrig") = static_cast<long long>(picture.cy / 635);
        // The shape's id is repeated in w:shapeid below, and this is what joins the control to the
        // picture drawn for it. The id is unique as long as id is.
        const std::string shapeId = "_x0000_i" + std::to_string(1024 + id);
        auto shape = object.append_child("v:shape");
        shape.append_attribute("id") = shapeId.c_str();
        shape.append_attribute("type") = "#_x0000_t75";
        std::string style;
        // "position:absolute" is what Reader::Object tests to tell a floating control from one in
        // the line, and the two margins are where it reads the offsets from.
        if (floating)
            style = "position:absolute;margin-left:" + ToText(static_cast<double>(floating->left) / 12700.0) +
                    "pt;margin-top:" + ToText(static_cast<double>(floating->top) / 12700.0) +
                    "pt;z-index:" + std::to_string(id) +
                    ";mso-position-horizontal-relative:margin;mso-position-vertical-relative:text;";
        style += "width:" + ToText(static_cast<double>(picture.cx) / 12700.0) +
                 "pt;height:" + ToText(static_cast<double>(picture.cy) / 12700.0) + "pt";
        shape.append_attribute("style") = style.c_str();
        shape.append_attribute("o:ole") = "";
        if (!imageRel.empty())
        {
            auto image = shape.append_child("v:imagedata");
            image.append_attribute("r:id") = imageRel.c_str();
            image.append_attribute("o:title") = "";
        }
        auto c = object.append_child("w:control");
        c.append_attribute("r:id") = controlRel.c_str();
        c.append_attribute("w:name") = ("Control" + std::to_string(n)).c_str();
        c.append_attribute("w:shapeid") = shapeId.c_str();
    }

public:
    std::map<std::string, std::string> activeXRels; // ActiveX part -> its binary's target

private:
    // Writes the shape itself: a group with its members by recursion, a picture, or a text box.
    // With inGroup true the shape writes its own offset; the outermost one writes 0, since Anchor
    // has already placed it.
    void ShapeContent(pugi::xml_node parent, const ShapeInfo& shape, bool inGroup)
    {
        const int id = nextShape_++;
        if (!shape.group.empty())
        {
            auto group = parent.append_child("wpg:wgp");
            group.append_child("wpg:cNvGrpSpPr");
            auto xfrm = group.append_child("wpg:grpSpPr").append_child("a:xfrm");
            auto off = xfrm.append_child("a:off");
            off.append_attribute("x") = 0;
            off.append_attribute("y") = 0;
            Extent(xfrm, "a:ext", shape.cx, shape.cy);
            // The inner coordinates have the same origin and extent as the group, so the members'
            // offsets and sizes are taken one to one, without scaling.
            auto choff = xfrm.append_child("a:chOff");
            choff.append_attribute("x") = 0;
            choff.append_attribute("y") = 0;
            Extent(xfrm, "a:chExt", shape.cx, shape.cy);
            for (const auto& member : shape.group)
                ShapeContent(group, *member, true);
            return;
        }
        if (shape.picture)
        {
            const std::string relId = AddPicture(*shape.picture);
            auto pic = parent.append_child("pic:pic");
            auto nv = pic.append_child("pic:nvPicPr");
            auto c = nv.append_child("pic:cNvPr");
            c.append_attribute("id") = id;
            c.append_attribute("name") = shape.name.empty() ? "Picture" : shape.name.c_str();
            nv.append_child("pic:cNvPicPr");
            auto fill = pic.append_child("pic:blipFill");
            fill.append_child("a:blip").append_attribute("r:embed") = relId.c_str();
            fill.append_child("a:stretch").append_child("a:fillRect");
            auto xfrm = pic.append_child("pic:spPr").append_child("a:xfrm");
            auto off = xfrm.append_child("a:off");
            off.append_attribute("x") = inGroup ? shape.left : 0;
            off.append_attribute("y") = inGroup ? shape.top : 0;
            Extent(xfrm, "a:ext", shape.cx, shape.cy);
            return;
        }
        auto wsp = parent.append_child("wps:wsp");
        // The outermost shape has its number and name in the anchor's docPr. A member has no
        // anchor, so it carries them itself.
        if (inGroup)
        {
            auto c = wsp.append_child("wps:cNvPr");
            c.append_attribute("id") = id;
            c.append_attribute("name") = shape.name.empty() ? "Text Box" : shape.name.c_str();
        }
        wsp.append_child("wps:cNvSpPr").append_attribute("txBox") = 1;
        auto sp = wsp.append_child("wps:spPr");
        auto xfrm = sp.append_child("a:xfrm");
        auto off = xfrm.append_child("a:off");
        off.append_attribute("x") = inGroup ? shape.left : 0;
        off.append_attribute("y") = inGroup ? shape.top : 0;
        Extent(xfrm, "a:ext", shape.cx, shape.cy);
        sp.append_child("a:prstGeom").append_attribute("prst") = "rect";
        auto line = sp.append_child("a:ln");
        line.append_attribute("w") = 6350;
        line.append_child("a:solidFill").append_child("a:srgbClr").append_attribute("val") = "000000";
        if (shape.text)
        {
            // The text box is a story of its own and starts again at depth 0, with the same
            // paragraph and table code as the main text.
            auto content = wsp.append_child("wps:txbx").append_child("w:txbxContent");
            Block(content, *shape.text, 0, shape.text->Length(), 0);
        }
        wsp.append_child("wps:bodyPr");
    }

    void Anchor(pugi::xml_node run, const ShapeInfo& shape)
    {
        // The number is looked at and not taken: ShapeContent takes it at its start, so the anchor
        // and its content share it. Used as relativeHeight, it also puts later shapes in front of
        // earlier ones.
        const int id = nextShape_;
        auto anchor = run.append_child("w:drawing").append_child("wp:anchor");
        for (const char* a : {"distT", "distB", "distL", "distR"})
            anchor.append_attribute(a) = 0;
        anchor.append_attribute("simplePos") = 0;
        anchor.append_attribute("relativeHeight") = id;
        anchor.append_attribute("behindDoc") = 0;
        anchor.append_attribute("locked") = 0;
        anchor.append_attribute("layoutInCell") = 1;
        anchor.append_attribute("allowOverlap") = 1;
        auto simple = anchor.append_child("wp:simplePos");
        simple.append_attribute("x") = 0;
        simple.append_attribute("y") = 0;
        auto h = anchor.append_child("wp:positionH");
        // The offsets count from the column and the paragraph of the anchor, and Reader::Drawing
        // reads the same two values back.
        h.append_attribute("relativeFrom") = "column";
        h.append_child("wp:posOffset").text() = shape.left;
        auto v = anchor.append_child("wp:positionV");
        v.append_attribute("relativeFrom") = "paragraph";
        v.append_child("wp:posOffset").text() = shape.top;
        Extent(anchor, "wp:extent", shape.cx, shape.cy);
        anchor.append_child("wp:wrapSquare").append_attribute("wrapText") = "bothSides";
        auto doc = anchor.append_child("wp:docPr");
        doc.append_attribute("id") = id;
        // The text made for a nameless shape lives until the end of this statement, long enough
        // for pugixml to copy it into the document.
        doc.append_attribute("name") =
            shape.name.empty() ? ("Shape " + std::to_string(id)).c_str() : shape.name.c_str();
        anchor.append_child("wp:cNvGraphicFramePr");
        auto graphic = anchor.append_child("a:graphic");
        auto data = graphic.append_child("a:graphicData");
        // The address must name the kind of element that ShapeContent writes, so the order of the
        // tests is the same in both: group, picture, text box.
        data.append_attribute("uri") =
            !shape.group.empty() ? "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup"
            : shape.picture      ? "http://schemas.openxmlformats.org/drawingml/2006/picture"
                                 : "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
        ShapeContent(data, shape, false);
    }
};

// The counterpart of ReadProperties: the kind picks the element name, from which the reader
// recovers the kind. A kind without a case of its own is written as text.
std::string WriteProperties(const Document& doc)
{
    pugi::xml_document xml;
    auto decl = xml.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    auto root = xml.append_child("Properties");
    root.append_attribute("xmlns") = "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
    root.append_attribute("xmlns:vt") = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
    // The ids 0 and 1 are reserved, so properties are numbered from 2, in the order of the list.
    int pid = 2;
    for (const CustomProperty& p : doc.properties)
    {
        auto node = root.append_child("property");
        node.append_attribute("fmtid") = kPropertyFormat;
        node.append_attribute("pid") = pid++;
        node.append_attribute("name") = p.name.c_str();
        switch (p.type)
        {
        case PropertyType::Number:
            node.append_child("vt:i4").text() = static_cast<long long>(p.number);
            break;
        case PropertyType::Boolean:
            node.append_child("vt:bool").text() = p.number != 0 ? "true" : "false";
            break;
        case PropertyType::Date:
            node.append_child("vt:filetime").text() = DateToIso(p.number).c_str();
            break;
        case PropertyType::Float:
            node.append_child("vt:r8").text() = ToText(p.number).c_str();
            break;
        default:
            node.append_child("vt:lpwstr").text() = p.text.c_str();
        }
    }
    std::ostringstream out;
    xml.save(out, "", pugi::format_raw);
    return out.str();
}

// The relationships of the main part that Writer creates anew, and the custom properties. ReadDocx
// does not keep these, or each save would add a second set beside the first.
bool IsOurs(const std::string& type)
{
    return type == kRelImage || type == kRelControl || type == kRelCustom;
}
} // namespace

// Reads in two passes: Reader builds the text, then the parts are sorted into those the writer
// makes anew and those to be kept as they are. A package without a usable main part, or with
// broken XML in it, raises a PackageError.
std::unique_ptr<Document> ReadDocx(const std::string& bytes)
{
    const Package package = Package::FromBytes(bytes);
    std::string mainPart;
    // The empty name stands for the package itself, whose relationships say which part is the main
    // one; the name of that part is not fixed.
    for (const Relationship& rel : package.Relationships(""))
        if (rel.type == kRelOfficeDocument)
            mainPart = Package::ResolveTarget("", rel.target);
    if (mainPart.empty() || !package.Has(mainPart))
        throw PackageError("The package holds no word-processing document.");
    const std::string& text = package.Get(mainPart);
    pugi::xml_document xml;
    // By default pugixml drops text that is nothing but white space. The extra flag keeps it, so
    // that a run holding a single blank does not vanish and join two words.
    if (!xml.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata))
        throw PackageError("The document's text is no well-formed XML.");
    pugi::xml_node root = xml.document_element();
    pugi::xml_node body = Child(root, "body");
    if (!Is(root, "document") || !body)
        throw PackageError("The document's main part holds no document body.");
    (void)kNsW;
    auto doc = std::make_unique<Document>();
    // Whatever units a new model starts with are removed, as the reader appends and takes bookmark
    // positions from the length.
    doc->main.units.clear();
    Reader reader(package, mainPart, *doc);
    reader.Body(body);

    // What the model does not describe is kept as it was: every part but the main one, its
    // relationships, the custom properties and the pictures and controls only the text uses.
    std::set<std::string> regenerated = {mainPart, "_rels/.rels"};
    // The targets of parts other than the main one. A picture shared with a header, for example,
    // has to stay in the package even when the main text's copy is written anew.
    std::set<std::string> usedElsewhere;
    for (const auto& [part, data] : package.Parts())
        if (part.ends_with(".rels") && part != "_rels/.rels" &&
            part != mainPart.substr(0, mainPart.rfind('/') + 1) + "_rels/" + mainPart.substr(mainPart.rfind('/') + 1) +
                        ".rels")
        {
            // Gets the owner's name back from that of its relationship part:
            // "word/_rels/header1.xml.rels" gives the folder "word/" and the source
            // "word/header1.xml". The 11 is the length of "_rels/" and ".rels" together.
            const std::string folder = part.substr(0, part.find("_rels/"));
            const std::string source =
                folder + part.substr(part.find("_rels/") + 6, part.size() - part.find("_rels/") - 11);
            // Unreadable relationships of a side part do not stop the document from opening; that
            // part's remaining targets are then not counted as used.
            try
            {
                for (const Relationship& rel : package.Relationships(source))
                    usedElsewhere.insert(Package::ResolveTarget(source, rel.target));
            }
            catch (const PackageError&)
            {
            }
        }
    const std::string mainRels =
        mainPart.substr(0, mainPart.rfind('/') + 1) + "_rels/" + mainPart.substr(mainPart.rfind('/') + 1) + ".rels";
    regenerated.insert(mainRels);
    std::vector<Relationship> keptRels;
    for (const Relationship& rel : package.Relationships(mainPart))
    {
        const std::string target = Package::ResolveTarget(mainPart, rel.target);
        // Three cases arise. A part of our kinds that just the main text uses is dropped, since
        // Writer makes it anew. One that is used elsewhere too stays, but the main part's
        // relationship to it goes, because Writer adds its own. Relationships of other kinds, such
        // as styles and headers, are kept.
        if (IsOurs(rel.type) && !usedElsewhere.count(target))
        {
            regenerated.insert(target);
            if (rel.type == kRelControl)
            {
                // A control brings its binary part and its own relationship part along. Both are
                // made anew with it and would otherwise remain with nothing using them.
                for (const Relationship& inner : package.Relationships(target))
                    regenerated.insert(Package::ResolveTarget(target, inner.target));
                regenerated.insert(target.substr(0, target.rfind('/') + 1) + "_rels/" +
                                   target.substr(target.rfind('/') + 1) + ".rels");
            }
        }
        else if (!IsOurs(rel.type))
            keptRels.push_back(rel);
    }
    for (const Relationship& rel : package.Relationships(""))
        if (rel.type == kRelCustom)
        {
            const std::string part = Package::ResolveTarget("", rel.target);
            if (package.Has(part))
                ReadProperties(package.Get(part), *doc);
            // The part is left out of the kept ones even if it was missing, as WriteDocx makes it
            // from the model's properties.
            regenerated.insert(part);
        }
    for (const auto& [part, data] : package.Parts())
        if (!regenerated.count(part))
        {
            doc->keptParts[part] = data;
            doc->keptTypes[part] = package.ContentType(part);
        }
    // The package's and the main part's other relationships, as read.
    std::vector<Relationship> packageRels;
    for (const Relationship& rel : package.Relationships(""))
        if (rel.type != kRelOfficeDocument && rel.type != kRelCustom)
            packageRels.push_back(rel);
    // Four lines make one relationship: id, type, target, and 1 or 0 for external. decode in
    // WriteDocx reads the same order, so the two have to be changed together.
    auto encode = [](const std::vector<Relationship>& rels)
    {
        std::string text;
        for (const Relationship& r : rels)
            text += r.id + '\n' + r.type + '\n' + r.target + '\n' + (r.external ? "1" : "0") + '\n';
        return text;
    };
    // The lists travel among the kept parts under keys that begin with the byte 1. No real part is
    // named so, and WriteDocx uses that byte to leave them out when it copies the parts.
    doc->keptParts["\x01rels:main"] = encode(keptRels);
    doc->keptParts["\x01rels:package"] = encode(packageRels);
    return doc;
}

// Puts a whole package together: kept parts, the main part, what Writer collected, and then the
// relationships. The document is not const because the writer and the lookup in keptTypes need
// write access; a new document without kept parts works the same way.
std::string WriteDocx(Document& document, bool asTemplate)
{
    Package package;
    auto decode = [&](const char* key)
    {
        std::vector<Relationship> rels;
        // A document that was not read from a file has no such entry and gives an empty list.
        auto it = document.keptParts.find(key);
        if (it == document.keptParts.end())
            return rels;
        std::istringstream in(it->second);
        Relationship r;
        std::string external;
        // A record counts when its four lines are all there, so a cut-off last one is dropped.
        while (std::getline(in, r.id) && std::getline(in, r.type) && std::getline(in, r.target) &&
               std::getline(in, external))
        {
            r.external = external == "1";
            rels.push_back(r);
        }
        return rels;
    };
    for (const auto& [part, data] : document.keptParts)
        if (!part.starts_with('\x01'))
            package.Put(part, data, document.keptTypes[part]);

    pugi::xml_document xml;
    auto decl = xml.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    auto root = xml.append_child("w:document");
    root.append_attribute("xmlns:w") = kNsW;
    root.append_attribute("xmlns:r") = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    root.append_attribute("xmlns:wp") = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
    root.append_attribute("xmlns:a") = "http://schemas.openxmlformats.org/drawingml/2006/main";
    root.append_attribute("xmlns:pic") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
    root.append_attribute("xmlns:wps") = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
    root.append_attribute("xmlns:wpg") = "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup";
    root.append_attribute("xmlns:v") = "urn:schemas-microsoft-com:vml";
    root.append_attribute("xmlns:o") = "urn:schemas-microsoft-com:office:office";
    // The body must be complete before the lines below: media, activeXRels and rels are empty
    // until Body has run.
    Writer writer(document);
    writer.Body(root.append_child("w:body"));
    std::ostringstream text;
    xml.save(text, "", pugi::format_raw);
    package.Put("word/document.xml", text.str(), asTemplate ? kTypeTemplate : kTypeDocument);
    for (const auto& [part, content] : writer.media)
        package.Put(part, content.first, content.second);
    // Gives each control's XML part its link to the binary, under the id "rId1" that
    // Writer::Control wrote into that XML.
    for (const auto& [part, target] : writer.activeXRels)
        package.SetRelationships(part, {Relationship{"rId1", kRelActiveXBinary, target, false}});
    // Kept relationships come first, with their ids unchanged, because kept parts and settings
    // refer to them. The added ids begin with "rIdQ" and belong to kinds that ReadDocx does not
    // keep, so saving a reopened document again does not repeat them.
    std::vector<Relationship> mainRels = decode("\x01rels:main");
    mainRels.insert(mainRels.end(), writer.rels.begin(), writer.rels.end());
    package.SetRelationships("word/document.xml", mainRels);

    std::vector<Relationship> packageRels = decode("\x01rels:package");
    // The main part is written under this fixed name whatever it was called when read, so its
    // relationship is made anew and was left out of the kept ones.
    packageRels.push_back(Relationship{"rIdQDoc", kRelOfficeDocument, "word/document.xml", false});
    // Without properties neither the part nor its relationship is written, so the package does not
    // point to a part it lacks.
    if (!document.properties.empty())
    {
        package.Put("docProps/custom.xml", WriteProperties(document),
                    "application/vnd.openxmlformats-officedocument.custom-properties+xml");
        packageRels.push_back(Relationship{"rIdQCustom", kRelCustom, "docProps/custom.xml", false});
    }
    package.SetRelationships("", packageRels);
    return package.ToBytes();
}
} // namespace quarnet::word
