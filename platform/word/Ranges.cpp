// Ranges of a story with their font, the document's selection (a range the user moves), and
// the document's window with its zoom, which reports where a range stands on the screen.

#include "word/DocObject.h"
#include "word/DocWindow.h"
#include "word/Layout.h"
#include "word/Office.h"
#include "word/RangePicture.h"
#include "word/WordClipboard.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace quarnet::word::detail
{
namespace
{
// Font settings over a tracked span, read from and written to the units themselves. Nothing is
// cached, so two font objects over the same text see each other's changes at their next call.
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
        // An insertion point stands for the character behind it: start and end both 7 become the
        // span 7 to 8. At the very end of a story, last drops back to the story's length, the
        // loops run zero times, a read answers 0 and a write changes nothing.
        const long start = range_.range_.start, end = std::max(range_.range_.end, start + 1);
        const long last = std::min(end, story.Length());
        if (IsPut(flags))
        {
            // Any nonzero value switches bold on, so automation's True (-1) and 1 both work.
            const long value = Args::ToLong(args.PutValue());
            for (long i = start; i < last; ++i)
            {
                Unit& u = story.units[static_cast<size_t>(i)];
                // The member is tested inside the loop, but an unknown one leaves at the first
                // unit, before anything has been altered.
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
        // Stays empty until the first unit is seen, so a genuine value of 0 is not mistaken for
        // "nothing read yet".
        std::optional<long> common;
        for (long i = start; i < last; ++i)
        {
            const Unit& u = story.units[static_cast<size_t>(i)];
            const long v = id == FontBold ? ((u.flags & kBold) ? -1 : 0) : u.color;
            if (id != FontBold && id != FontColor)
                return DISP_E_MEMBERNOTFOUND;
            // One differing unit settles the answer: bold over "ab" with only the "a" bold gives
            // -1, then 0, and returns kUndefined without reading further.
            if (common && *common != v)
                return RetLong(result, kUndefined);
            common = v;
        }
        return RetLong(result, common.value_or(0));
    }

private:
    Tracked range_;
};

// A range as scripts hold it: a tracked span of one story plus the members that read or edit it.
// Each edit ends by setting the span or leaving it to the tracking, then calls Changed. The
// selection borrows these members by making a temporary range over its own ends.
class RangeObj : public DocObject
{
public:
    RangeObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long start, long end)
        : DocObject(std::move(doc)), range_(story, std::move(keep), start, end)
    {
    }
    // Lets the window's GetPoint read the story and ends without going through automation calls.
    const Tracked& Span() const { return range_; }

protected:
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override;

private:
    // The selection calls the protected Call directly and reads the ends back from range_
    // afterwards.
    friend class SelectionObj;
    Tracked range_;
};
} // namespace

// The start is clamped first and then serves as the lower limit for the end, so the range is never
// reversed: 8 and 3 in a story of length 10 give 8 to 8. keep is the shared owner of a text box's
// story; ranges of the main text, which is a member of the model, can pass null.
IDispatch* NewRange(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, long start, long end)
{
    start = std::clamp(start, 0L, story->Length());
    end = std::clamp(end, start, story->Length());
    return new RangeObj(doc, story, std::move(keep), start, end);
}

namespace
{
// A break with an object is a section break, whose properties hang on that object. A page break
// has object 0 and counts as ordinary text that may be overwritten.
bool IsStructure(const Unit& u)
{
    return u.ch == kCellEnd || (u.ch == kBreak && u.object != 0);
}

// Answers the members of a range. start and end are references into the tracked span, so assigning
// them moves this range itself, and an edit of the story may move them too. That is why several
// cases copy the ends to locals before editing. Refusals go through Fail, which leaves the call.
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
            // The whole span is checked before the first edit, so a refusal leaves the story as it
            // was. Cell marks at the tail were already stripped from the span; one in the middle
            // is refused.
            for (long i = start; i < stop; ++i)
                if (IsStructure(story.units[static_cast<size_t>(i)]))
                    Fail("The text cannot replace table cells or section breaks.");
            const std::u16string text = Args::ToText(args.PutValue());
            // The position is fixed here because the erase and the insert may move start. With a
            // range 10 to 15 whose last unit is a cell mark, stop is 14; putting "ab" erases 10 to
            // 14 and leaves the range at 10 to 12, in front of the mark.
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
                // Hidden while any open field is still in its code, not just the innermost. A
                // field nested in another's code gives [true, true]; its separator makes that
                // [true, false], and its result stays hidden because the outer code is still open.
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
            // The text can be longer or shorter than end minus start, since a cell mark yields two
            // characters and field codes yield none. Offsets in it are therefore not story
            // positions.
            return RetText(result, text);
        }
    case RangeStart:
    case RangeEnd:
        if (IsPut(flags))
        {
            // Either end may be moved past the other, which is then dragged along: setting the
            // start of 5 to 8 to 12 gives 12 to 12, and setting its end to 3 gives 3 to 3. Values
            // outside the story are clamped, not refused.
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
        return RetObject(result, NewFields(doc_, &story, range_.Keep(), start, end));
    case RangeTables:
        return RetObject(result, NewTables(doc_, &story, range_.Keep(), start, end, 1));
    case RangeCells:
    {
        // The cells of the innermost table the range is in.
        int depth = start < story.Length() ? story.units[static_cast<size_t>(start)].depth : 0;
        if (depth == 0)
            Fail("This is not a table.", static_cast<HRESULT>(0x800A1211));
        // Asks only for tables at the nesting depth found at the start, so a range inside a nested
        // table gets the inner table and not the one around it.
        auto tables = Document::Tables(story, start, start, depth);
        if (tables.empty())
            Fail("This is not a table.", static_cast<HRESULT>(0x800A1211));
        // The end is pushed to at least start + 1 so that an insertion point still covers the unit
        // it stands at and finds its cell.
        return RetObject(result, NewCells(doc_, &story, range_.Keep(), FirstMark(tables.front()), depth, 0, start,
                                          std::max(end, start + 1)));
    }
    case RangeInlineShapes:
        return RetObject(result, NewInlineShapes(doc_, &story, range_.Keep(), start, end));
    case RangeEnhMetaFileBits:
        // The range's picture as the layout sets it (read only).
        if (IsPut(flags))
            Fail("The picture of a range cannot be set.", E_INVALIDARG);
        // The picture is drawn from the layout of the main text; positions in a text box's story
        // would point at unrelated units there.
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
        // Both forms leave the range covering its old content plus the new text. For 5 to 8 and a
        // text of length 2 the result is 5 to 10, whether the text went in at 5 or at 8. The old
        // ends are saved first because the insertion may move them.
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
        // Only the two ends are looked at. A table lying wholly between plain paragraphs passes
        // the test, while a range with an end in a table is refused if it holds a cell mark; text
        // within one cell may go.
        const bool cutsTable = stop > start && (story.units[static_cast<size_t>(start)].depth > 0 ||
                                                story.units[static_cast<size_t>(stop - 1)].depth > 0);
        if (cutsTable)
            for (long i = start; i < stop; ++i)
                if (story.units[static_cast<size_t>(i)].ch == kCellEnd)
                    Fail("The range cannot be deleted across table cells.");
        // The control host is told about each inline object before the erase, because the object
        // numbers are read from the units about to disappear.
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
        // The break inherits the formatting of the unit it is put before, or default values at the
        // story's end. The row-end flag and the object number belong to that neighbour and are
        // cleared.
        Unit u = start < story.Length() ? story.units[static_cast<size_t>(start)] : Unit{};
        u.ch = kBreak;
        u.flags &= static_cast<uint8_t>(~kRowEnd);
        u.object = 0;
        if (type == 2 || type == 3 || type == 4 || type == 5)
        {
            // The break closes the first part of the section with the section's properties; the
            // part after it starts as the break's type says.
            SectionInfo* following = &Model().lastSection;
            // The search begins at end, since breaks inside the range are about to be erased. The
            // first section break outside a table holds the properties of the section being split;
            // if none follows, those are in lastSection.
            for (long i = end; i < story.Length(); ++i)
                if (const Unit& next = story.units[static_cast<size_t>(i)]; next.ch == kBreak && next.depth == 0)
                    if (SectionInfo* info = Model().ObjectAs<SectionInfo>(next.object))
                    {
                        following = info;
                        break;
                    }
            // The copy must be made before the start type changes. Splitting a new-page section
            // with type 3 gives a first part that still starts on a new page and a second part
            // that starts continuous; in the other order both would be continuous.
            u.object = Model().AddObject(*following);
            following->start = type == 3   ? SectionStart::Continuous
                               : type == 4 ? SectionStart::EvenPage
                               : type == 5 ? SectionStart::OddPage
                                           : SectionStart::NewPage;
        }
        else if (type != 7)
            Fail("This kind of break is not known.", E_INVALIDARG);
        // The erase comes after the type has been checked, so an unknown type does not cost the
        // range its content.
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
            // The private interface is answered by this library's own objects, which makes the
            // cast to DispObject meaningful. A foreign object fails the query and is refused like
            // a missing one.
            if (other == nullptr ||
                FAILED(other->QueryInterface(IID_IQuarnetWordObject, reinterpret_cast<void**>(&ours))))
                Fail("FormattedText takes a range.", DISP_E_TYPEMISMATCH);
            RangeObj* source = dynamic_cast<RangeObj*>(ours);
            // Gives back the reference taken by the query. The caller's argument keeps the object
            // alive for the rest of the call, so source remains usable.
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
            // One anchor in the span is enough to switch to saving everything, because a shape's
            // text box may hold controls that this scan of the span does not see.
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
            // The units are copied out, and then cloned into this document's model, before
            // anything is erased. The source may lie in the same story or overlap the target, and
            // its positions would no longer fit after the erase.
            std::vector<Unit> units(from.units.begin() + s, from.units.begin() + e);
            units = Model().CloneUnits(units, &source->Model());
            const long at = start;
            story.Erase(start, end);
            story.Insert(at, units);
            start = at;
            // The range ends up around the inserted copy: four units placed over the range 20 to
            // 22 leave it at 20 to 24.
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
        // The bound i + 1 < size leaves out the last box, which has no successor, and also handles
        // an empty list without subtracting from an unsigned zero.
        for (size_t i = 0; i + 1 < boxes.size(); ++i)
            if (boxes[i].get() == &story)
                return RetObject(result, NewRange(doc_, boxes[i + 1].get(), boxes[i + 1], 0, boxes[i + 1]->Length()));
        return RetObject(result, nullptr);
    }
    // Anchors are looked up in the main text, so a range of another story asks for the empty span
    // 0 to 0 instead of its own positions.
    case RangeShapeRange:
        if (&story != &Model().main)
            return RetObject(result, NewShapes(doc_, 0, 0));
        return RetObject(result, NewShapes(doc_, start, end));
    case RangeSelect:
        // A new span replaces the document's selection. Selected text and selected shapes exclude
        // each other, so the shapes flag is cleared with it.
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
} // namespace

// ---------------------------------------------------------------------------------------------
// Selection and windows

Tracked& SelectionOf(const DocPtr& doc)
{
    // Made on first use, as an insertion point at the start of the main text. The reference
    // returned is valid until doc->selection is replaced, which several members here do.
    if (!doc->selection)
        doc->selection = std::make_unique<Tracked>(&doc->model->main, nullptr, 0, 0);
    return *doc->selection;
}

namespace
{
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
            // The new span is fully built from sel before the assignment destroys the old one.
            // After this line sel no longer refers to a live object.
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
            // Changing id before falling through makes the shapes test below fail on purpose, so
            // inline shapes go to the range member even while floating shapes are selected.
            id = RangeInlineShapes;
            [[fallthrough]];
        case RangeShapeRange:
            if (id == RangeShapeRange && doc_->shapesSelected)
                return RetObject(result, NewShapes(doc_));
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
            // NewRange creates a RangeObj, so the cast from its interface pointer holds. The guard
            // below releases it also when Fail leaves the call early.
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
                // Copied back only while the document still has the same selection object; had the
                // call replaced it, sel would refer to a destroyed one.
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
        // A selection in a text box has no section of its own and counts as standing in the first.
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
        // With 3 sections and the selection in section 2, going 5 on gives 7, which is clamped to
        // 3 and read at index 2. The clamp needs last to be at least 1, so the list must not be
        // empty.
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
        // The clipboard is read before the selection is deleted, so a clipboard without a picture
        // leaves the document untouched.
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
        // Keeps the picture in front of the story's last unit: with length 10 and the selection at
        // 10, it goes in at 9 and the selection moves to 10. An empty story gives -1, which
        // selects a default unit and position 0.
        const long at = std::min(start, story.Length() - 1);
        Unit u = at >= 0 ? story.units[static_cast<size_t>(at)] : Unit{};
        u.ch = kInline;
        // The formatting is copied from a neighbour that may be the end of a table row; the
        // picture must not be taken for a second one.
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
        // Adds a shape's picture, then its group members, then its own text, and closes with a
        // paragraph. A generic lambda cannot name itself, so it receives itself as the second
        // argument to recurse into groups.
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
        // The flag stands for all floating shapes at once, with no list of chosen ones: each
        // anchor of the main text is taken.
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
            // The clipboard is filled before any anchor is erased, so a clipboard that cannot be
            // opened leaves the shapes in the document.
            if (!RtfToClipboard(ToRtf(pieces)))
                Fail("The clipboard cannot be opened.");
            // Erased from the back so that the remaining positions still fit. With anchors at 4
            // and 9, erasing 4 first would shift the other to 8.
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
                // The text gathered so far goes out ahead of the picture, which keeps the pieces
                // in document order. A moved-from string has no specified content, hence the clear
                // before it is filled again.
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
        // The deletion spares the story's last paragraph mark, so after cutting a whole story the
        // selection could still span that mark. Collapsing it leaves an insertion point.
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

// Declared ahead because WindowOf hands it to the window, while its body needs the selection and
// layout code further down.
void OnWindowClick(const std::weak_ptr<DocState>& weak, DocWindow::Click click, POINT at);
} // namespace

// Creates the document's window on first request, so even asking for its handle or visibility
// brings it into being. Later calls return the same window.
DocWindow& WindowOf(const DocPtr& doc)
{
    if (!doc->window)
    {
        // The document state owns the window and the window owns its handlers. A shared pointer
        // captured there would close a cycle and keep both alive for good, so the handlers hold a
        // weak one and lock it when called.
        std::weak_ptr<DocState> weak = doc;
        doc->window = std::make_unique<DocWindow>(U8(NameOf(doc->fullName)), [weak](DocWindow::Click click, POINT at)
                                                  { OnWindowClick(weak, click, at); });
        // The user's close of a document's window closes the document, as Document.Close does
        // (asking about unsaved changes): a document whose window is gone is not kept open.
        doc->window->SetCloseHandler(
            [weak]
            {
                // The locked pointer keeps the state alive through the close, even if the close
                // drops the last other owner. The closed flag stops a second close of the same
                // document.
                DocPtr alive = weak.lock();
                if (!alive || alive->closed)
                    return;
                IDispatch* object = NewDocument(alive);
                VARIANT ignored;
                VariantInit(&ignored);
                DISPPARAMS none{};
                object->Invoke(DocClose, IID_NULL, 0, DISPATCH_METHOD, &none, &ignored, nullptr, nullptr);
                VariantClear(&ignored);
                object->Release();
            });
    }
    return *doc->window;
}

// The factor between layout points and window pixels, at 96 pixels and 72 points to the inch:
// 1.333 at 100 percent and 2.0 at 150. GetPoint multiplies by it and a click divides by it, so
// both must use this function to agree.
double PixelsPerPoint(const DocState& doc)
{
    return 96.0 / 72.0 * static_cast<double>(doc.zoom) / 100.0;
}

namespace
{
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
            // Stored after the range check, so a refused value keeps the old zoom. PixelsPerPoint
            // reads it afresh on each call, and the change takes effect with the next GetPoint or
            // click.
            doc_->zoom = percent;
            return S_OK;
        }
        return RetLong(result, doc_->zoom);
    }
};

// Gives access to the zoom. Each request makes a new object, but the value lives in the document
// state, so all of them show the same percentage.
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
    // An omitted argument is skipped, so a caller may ask for just some of the measures.
    if (v == nullptr)
        return;
    // Two forms are accepted: a variable typed as a 32-bit integer, and an untyped variable that
    // holds a variant.
    if (v->vt == (VT_I4 | VT_BYREF) && v->plVal)
        *v->plVal = value;
    else if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal)
    {
        // Releases whatever the variable held, such as a string or an object, before its type is
        // overwritten; otherwise that would leak.
        VariantClear(v->pvarVal);
        v->pvarVal->vt = VT_I4;
        v->pvarVal->lVal = value;
    }
    else
        Fail("GetPoint returns its measures through variables passed by reference.", DISP_E_TYPEMISMATCH);
}

// The window as scripts see it. It holds only the document, and the members that need the real
// window fetch it through WindowOf.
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
                // The wish is stored apart from the actual state. Setting True while the
                // application is hidden leaves the window hidden but keeps windowWanted true.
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
        // Objects of another document are refused, since their positions would be looked up in the
        // wrong layout. An object that is no longer valid is refused too.
        if (inDoc == nullptr || inDoc->Doc() != doc_ || !ours->IsValid())
            Fail("GetPoint needs a range or a shape of the document.", E_INVALIDARG);

        Story& main = Model().main;
        // The layout is computed anew for each call and gives one box per unit of the main text,
        // in points, so a text position serves directly as an index.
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
            // With no boxes there is no character to measure, so the answer is an empty line at
            // the top left margin. Margins are stored in twentieths of a point: 1440 becomes 72
            // points.
            if (boxes.empty())
                box = LayoutBox{Model().lastSection.marginLeft / 20.0, Model().lastSection.marginTop / 20.0, 0,
                                kLayoutLineHeight};
            else if (s >= e)
            {
                // An insertion point takes the position and height of the unit behind it, with no
                // width. At the end of the story it falls back to the last unit.
                box = boxes[static_cast<size_t>(std::min(s, main.Length() - 1))];
                box.width = 0;
            }
            else
            {
                box = boxes[static_cast<size_t>(s)];
                // The right and bottom edges are kept apart from the box because left and top may
                // still move. Boxes at 100,72 of 50 by 14 and at 72,86 of 30 by 14 give edges 72,
                // 72, 150 and 100, so 78 by 28.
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
        // The window's origin is added to the position only, as width and height do not depend on
        // it. At 100 percent a left of 72 points lies 96 pixels from the origin.
        SetOut(args.At(0), origin.x + std::lround(box.left * scale));
        SetOut(args.At(1), origin.y + std::lround(box.top * scale));
        SetOut(args.At(2), std::lround(box.width * scale));
        SetOut(args.At(3), std::lround(box.height * scale));
        return S_OK;
    }
};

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
    // HitTest answers with a negative position when nothing was hit; the selection then falls back
    // to the start of the text, and the tests on pos below skip the word search.
    long start = std::max(pos, 0L), end = start;
    auto isWordChar = [&](long i)
    {
        const char16_t c = main.units[static_cast<size_t>(i)].ch;
        // Anything printable except a space counts as part of a word, punctuation included, so
        // double-clicking "end." takes the full stop too.
        return c >= 0x20 && c != u' ' && c != u'\t';
    };
    if (pos >= 0 && click == DocWindow::Click::Double)
    {
        if (main.units[static_cast<size_t>(pos)].ch == kInline)
            end = pos + 1;
        else if (isWordChar(pos))
        {
            // Grows from the clicked character in both directions: in "ab cd" followed by a
            // paragraph mark, a double click at 3 or 4 selects 3 to 5. The bounds are tested first
            // so that no unit outside the story is read.
            while (start > 0 && isWordChar(start - 1))
                --start;
            while (end < main.Length() && isWordChar(end))
                ++end;
        }
    }
    Tracked& selection = SelectionOf(doc);
    const bool inside = &selection.GetStory() == &main && selection.range_.start <= pos && pos < selection.range_.end;
    // A right click inside the selection leaves it alone, so the sinks see the text the user had
    // marked. A right click elsewhere moves it, as a double click does everywhere.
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
    // Sinks write their answer through this pointer into the local variable, so the event has to
    // be finished before this function returns.
    arguments[1].pboolVal = &cancel;
    FireEvent(*TheApplication(),
              click == DocWindow::Click::Double ? events::WindowBeforeDoubleClick : events::WindowBeforeRightClick,
              arguments);
    // Gives back the reference from the creation above, since the vector does not clear its
    // variants. A sink that wants to keep the selection object must have taken its own reference.
    arguments[0].pdispVal->Release();
    // Left alone, the word processor's own answer is the selection made above (it has no
    // context menu to show here).
}
} // namespace

// The object carries no position of its own. It looks up the document's current selection at each
// call, so an object obtained earlier follows later changes.
IDispatch* NewSelection(const DocPtr& doc)
{
    return new SelectionObj(doc);
}

IDispatch* NewWindow(const DocPtr& doc)
{
    return new WindowObj(doc);
}
} // namespace quarnet::word::detail

namespace quarnet::word
{
// Accepts a window or a document object and answers null for a null pointer, a foreign object, one
// that is no longer valid or any other kind. For the accepted kinds the window is created if it
// does not exist yet.
HWND WindowHandleOf(IDispatch* windowOrDocument)
{
    DispObject* ours = nullptr;
    if (windowOrDocument == nullptr ||
        FAILED(windowOrDocument->QueryInterface(IID_IQuarnetWordObject, reinterpret_cast<void**>(&ours))))
        return nullptr;
    HWND handle = nullptr;
    if (ours->IsValid())
    {
        if (auto* window = dynamic_cast<detail::WindowObj*>(ours))
            handle = window->Handle();
        else if (auto* document = dynamic_cast<detail::DocumentObj*>(ours))
            handle = detail::WindowOf(document->Doc()).Handle();
    }
    // Released after the handle has been read, because the cast pointers above refer to the same
    // object.
    ours->Release();
    return handle;
}
} // namespace quarnet::word
