#pragma once
// What the automation objects' sources share: a document's state, the base of the objects that
// belong to a document, the ranges that follow a story's edits, and the objects and makers one
// source hands to another. Private to platform/word.

#include "word/Controls.h"
#include "word/Model.h"
#include "word/Objects.h"
#include "word/Word.h"

#include <cctype>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarnet::word
{
class DocWindow;

namespace detail
{
// The members' dispatch ids, by their names, in every source of the objects.
using namespace dispid;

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

// A document state with its control host, whose controls reach the document through their site.
DocPtr MakeDocState();

inline std::u16string U16(std::string_view s)
{
    return com::Utf8ToUtf16(s);
}
inline std::string U8(std::u16string_view s)
{
    return com::Utf16ToUtf8(s);
}

inline std::u16string NameOf(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

inline std::u16string Lower(std::u16string s)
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

// The document (Documents.cpp).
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

IDispatch* NewDocument(const DocPtr& doc);
IDispatch* NewSections(const DocPtr& doc);
IDispatch* NewRangeSections(const DocPtr& doc, long start, long end);
// The 1-based index of the section that holds the position of the main text.
long SectionIndexAt(const Document& model, long pos);

// Ranges, the selection and the document's window (Ranges.cpp).
IDispatch* NewRange(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, long start, long end);
IDispatch* NewSelection(const DocPtr& doc);
IDispatch* NewWindow(const DocPtr& doc);
Tracked& SelectionOf(const DocPtr& doc);
DocWindow& WindowOf(const DocPtr& doc);
// Screen pixels per point at the document's zoom.
double PixelsPerPoint(const DocState& doc);

// Fields (Fields.cpp).
IDispatch* NewFields(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, long start, long end);

// Tables (Tables.cpp).
// A table is found again by its first cell mark and its depth: text typed into its first cell
// goes before that mark, text put before the table moves it.
long FirstMark(const TableSpan& t);
IDispatch* NewTables(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, long start, long end, int depth);
// Cells of a row (row >= 0), or of a range of a table (rangeStart >= 0).
IDispatch* NewCells(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, long tableStart, int depth,
                    long rowMark, long rangeStart, long rangeEnd);

// Shapes (Shapes.cpp).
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

IDispatch* NewInlineShapes(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, long start, long end);
// The document's floating shapes, or as a shape range those anchored in [from, to) of the main
// text.
IDispatch* NewShapes(const DocPtr& doc, long from = 0, long to = std::numeric_limits<long>::max());

// Document properties (Properties.cpp).
IDispatch* NewProperties(const DocPtr& doc);

// The running application (Application.cpp): one per process, started (with its add-ins) on
// first use and again after Quit ended it; and what a document asks of it.
class ApplicationObj;
ApplicationObj* TheApplication();
bool ApplicationVisible();
// Raises an event of ApplicationEvents4 at every connected sink; arguments in call order.
void FireEvent(ApplicationObj& app, DISPID id, std::vector<VARIANT> arguments);
// DocumentBeforeClose and DocumentBeforeSave; true when a sink cancelled.
bool FireBeforeEvent(ApplicationObj& app, DISPID id, const DocPtr& doc);
long DisplayAlerts(const ApplicationObj& app);
void CloseDocument(ApplicationObj& app, const DocPtr& doc);
} // namespace detail
} // namespace quarnet::word
