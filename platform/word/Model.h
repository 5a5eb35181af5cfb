#pragma once
// The content of a word-processing document as one run of characters per story, the way the
// object model addresses it: every position is a character index, and structure is carried by
// marker characters:
//
//     '\r'  end of a paragraph           0x0C  section break (ends its paragraph too) or page break
//     0x07  end of a table cell, or of a table row (flag kRowEnd)
//     0x13, 0x14, 0x15  start, separator and end of a field (code between start and separator,
//           result between separator and end)
//     0x01  an inline object (picture)   0x08  the anchor of a floating shape
//
// Each character carries the table depth of its paragraph (0 outside tables; a nested table's
// paragraphs have depth 2), its run formatting, and for the markers the id of the object that
// describes them (the field's data, the section's break, the cell's span). Ranges held by the
// object model register with their story, which keeps their ends right under every edit.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace quarnet::word
{
inline constexpr char16_t kParagraph = u'\r';
inline constexpr char16_t kBreak = 0x0C;
inline constexpr char16_t kCellEnd = 0x07;
inline constexpr char16_t kFieldBegin = 0x13;
inline constexpr char16_t kFieldSeparator = 0x14;
inline constexpr char16_t kFieldEnd = 0x15;
inline constexpr char16_t kInline = 0x01;
inline constexpr char16_t kAnchor = 0x08;

enum UnitFlags : uint8_t
{
    kRowEnd = 1,
    kBold = 2,
};

struct Unit
{
    char16_t ch = 0;
    uint8_t depth = 0;
    uint8_t flags = 0;
    int32_t color = -16777216; // automatic
    uint32_t object = 0;       // id of the marker's object, 0 for none
};

// Section types as Word numbers them (WdSectionStart).
enum class SectionStart
{
    Continuous = 0,
    NewColumn = 1,
    NewPage = 2,
    EvenPage = 3,
    OddPage = 4
};

struct SectionInfo
{
    SectionStart start = SectionStart::NewPage;
    // Page size and margins in twentieths of a point.
    int pageWidth = 11906, pageHeight = 16838;
    int marginTop = 1417, marginBottom = 1134, marginLeft = 1134, marginRight = 1134;
};

struct FieldInfo
{
    std::string data; // w:fldData, the field's stored binary data (as bytes)
    bool locked = false;
    bool dirty = false;
};

// Preferred widths as Word numbers their kinds (WdPreferredWidthType).
enum class WidthType
{
    Auto = 1,
    Percent = 2, // width in fiftieths of a percent
    Points = 3   // width in twips
};

struct CellInfo
{
    int gridSpan = 1;
    int vMerge = 0; // 0 none, 1 restart, 2 continue
    WidthType widthType = WidthType::Auto;
    int width = 0; // in the unit of its type, 0 for automatic
};

// What belongs to a table as a whole. Every row carries a copy, so that the table keeps it
// whichever rows are deleted; changes are made to all rows.
struct TableInfo
{
    WidthType widthType = WidthType::Auto;
    int width = 0;
    // Borders around the table and between its cells: the line kind (w:val) and the colour as
    // the package writes it ("auto" or six hex digits RRGGBB).
    std::string outsideLine = "single", insideLine = "single";
    std::string outsideColor = "auto", insideColor = "auto";
};

struct RowInfo
{
    bool heading = false;
    TableInfo table;
};

// A picture inline or in a floating shape, or the picture that stands for a control.
struct PictureInfo
{
    std::string bytes;        // the image file's bytes
    std::string contentType;  // image/png, image/x-emf, ...
    long long cx = 0, cy = 0; // extent in EMU
};

class Story;

// A control hosted in the text: its class and persisted state, and the picture other word
// processors show for it.
struct ControlInfo
{
    std::string classId;     // "{...}"
    std::string persistence; // "persistStorage" or "persistStreamInit"
    std::string state;       // the .bin part's bytes
    std::string progId;
    PictureInfo picture;
};

struct InlineInfo
{
    PictureInfo picture;
    std::optional<ControlInfo> control;
    bool lockAspectRatio = true;
};

struct ShapeInfo
{
    long long left = 0, top = 0, cx = 0, cy = 0; // EMU, relative to the anchor's column and paragraph
    std::string name;
    std::shared_ptr<Story> text;                   // a text box's story, or null
    std::vector<std::shared_ptr<ShapeInfo>> group; // a group's members
    std::optional<PictureInfo> picture;
    // A floating control (picture: what stands for it); the document's control host keeps it
    // running under the id of its anchor's object. Only a shape of its own (no group's member)
    // holds one.
    std::optional<ControlInfo> control;
};

using ObjectInfo = std::variant<SectionInfo, FieldInfo, CellInfo, RowInfo, InlineInfo, std::shared_ptr<ShapeInfo>>;

// A range that follows edits of its story.
struct TrackedRange
{
    long start = 0;
    long end = 0;
};

class Document;

class Story
{
public:
    explicit Story(Document* document) : document_(document) {}
    Document* GetDocument() const { return document_; }

    std::vector<Unit> units;

    long Length() const { return static_cast<long>(units.size()); }
    std::u16string Text(long start, long end) const;

    // Inserts units at pos; tracked ranges move as Word moves them: a position after pos, or at
    // pos when it is the start of a range (or both ends of a collapsed one), moves by the count.
    void Insert(long pos, const std::vector<Unit>& inserted);
    // Inserts plain text with the depth and formatting of the text at pos.
    void InsertText(long pos, std::u16string_view text);
    void Erase(long start, long end);

    void Track(TrackedRange* range) { ranges_.insert(range); }
    void Untrack(TrackedRange* range) { ranges_.erase(range); }

    // The paragraph around pos: [start, end) where end is after its end mark.
    std::pair<long, long> Paragraph(long pos) const;

private:
    Document* document_;
    std::set<TrackedRange*> ranges_;
};

// Custom document property types as Office numbers them (MsoDocProperties).
enum class PropertyType
{
    Number = 1,
    Boolean = 2,
    Date = 3,
    String = 4,
    Float = 5
};

struct CustomProperty
{
    std::string name;
    PropertyType type = PropertyType::String;
    std::string text;  // string value (UTF-8)
    double number = 0; // number, float, boolean (0/1) and date (OLE automation date, UTC)
};

// A field found in a story: the positions of its three markers (separator -1 when it has none).
struct FieldSpan
{
    long begin = 0, separator = -1, end = 0;
};

// A table found in a story: its range and, for each row, the cells' [start, end) ranges (end
// after the cell mark) and the row end mark's position.
struct TableSpan
{
    long start = 0, end = 0;
    int depth = 1;
    struct Row
    {
        std::vector<std::pair<long, long>> cells;
        long endMark = 0;
    };
    std::vector<Row> rows;
};

class Document
{
public:
    Document();

    Story main{this};
    SectionInfo lastSection; // the properties of the final section (no break character)
    std::vector<CustomProperty> properties;
    // Bookmarks of the main story by name; their ranges follow its edits.
    std::map<std::string, std::unique_ptr<TrackedRange>> bookmarks;
    void SetBookmark(const std::string& name, long start, long end);
    void RemoveBookmark(const std::string& name);
    // Parts of the package this model does not describe (styles, settings, themes...), kept
    // as they were read and written back.
    std::map<std::string, std::string> keptParts;
    std::map<std::string, std::string> keptTypes;
    // Edits of the document's text kept for undoing since it was made or its list was cleared.
    long undoEntries = 0;

    uint32_t AddObject(ObjectInfo info);
    ObjectInfo* Object(uint32_t id);
    template <class T> T* ObjectAs(uint32_t id)
    {
        ObjectInfo* o = Object(id);
        return o ? std::get_if<T>(o) : nullptr;
    }
    // A copy of the units with every marker's object duplicated (for copies of text), taken from
    // this document or, with from, from another one.
    std::vector<Unit> CloneUnits(const std::vector<Unit>& units, Document* from = nullptr);

    // Fields in order of their start, nested ones after their parents; an unended field is
    // reported up to the story's end.
    static std::vector<FieldSpan> Fields(const Story& story, long start, long end);
    // Tables of the given depth that lie in [start, end).
    static std::vector<TableSpan> Tables(const Story& story, long start, long end, int depth);
    // Sections: [start, end) of each, end after its break character (the last ends with the story).
    std::vector<std::pair<long, long>> Sections() const;

    // Stories of text boxes anywhere in the document, in order of their anchors.
    std::vector<std::shared_ptr<Story>> TextBoxStories();

private:
    uint32_t nextId_ = 1;
    std::map<uint32_t, ObjectInfo> objects_;
};

// Field type from a field code, as Word numbers them (WdFieldType): the first word of the code.
int FieldTypeFromCode(std::u16string_view code);

// Reading and writing .docx packages. Read throws PackageError for what cannot be a document.
std::unique_ptr<Document> ReadDocx(const std::string& bytes);
// template: write the main part as a template (.dotx) rather than a document.
std::string WriteDocx(Document& document, bool asTemplate);
} // namespace quarnet::word
