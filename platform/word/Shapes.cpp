// Inline shapes (pictures and controls in the text), floating shapes with their text frames and
// group items, and the objects inside them.

#include "com/Activation.h"
#include "com/HGlobal.h"
#include "word/DocObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnet::word::detail
{
namespace
{
// Sizes and places in the model are whole EMU, while callers give and get points. An inch is
// 914400 EMU or 72 points, which makes 12700 EMU to the point.
constexpr double kEmuPerPoint = 12700.0;

// Rounds to the nearest whole EMU, halves away from zero: 72 points give 914400, 0.5 points give
// 6350. There is no range check here, so a limit on the value belongs in the caller, as the inline
// shape's width and height do it.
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
    // Nothing is cached between calls: the position, the object id and the control description are
    // looked up anew each time, because edits may have moved, replaced or removed the unit since
    // this object was made.
    HRESULT Call(DISPID id, WORD, const Args&, VARIANT* result) override
    {
        const Story& story = at_.GetStory();
        const long pos = at_.range_.start;
        // The tracked range must still cover exactly one unit, lie inside the story and hold the
        // expected marker. After ConvertToShape the unit holds kAnchor, so an object made for the
        // inline shape fails here from then on instead of reading a floating shape's data as
        // InlineInfo.
        if (at_.range_.end != pos + 1 || pos >= story.Length() || story.units[static_cast<size_t>(pos)].ch != marker_)
            Fail("The object has been deleted.");
        const uint32_t objectId = story.units[static_cast<size_t>(pos)].object;
        ControlInfo* control = nullptr;
        // The marker also decides how the model stores the description: an inline object is an
        // InlineInfo held by value, a floating one a shared pointer to ShapeInfo. Asking for the
        // wrong type would not find it. A plain picture leaves control null and fails below.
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
        // A known ProgID is returned at once. Otherwise it is looked up from the class id and
        // written back into the description, so that the next call needs no lookup. For a class
        // without a registered ProgID the class id text is the answer, and since that is not
        // written back, the lookup is tried again next time.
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
                    // The string from ProgIDFromCLSID belongs to the caller and comes from the COM
                    // task allocator, so it is released with CoTaskMemFree once progId has its own
                    // copy.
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
            // The object id is the key under which AddOLEObject adopts a control and
            // ConvertToShape rekeys it, so the id read from the unit now leads to the right one.
            // QueryInterface adds a reference for dispatch, which goes on to RetObject; running
            // gives up its own on return.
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

// Declared early because InlineShapeObj, which comes first, returns a floating shape from its
// conversion.
IDispatch* NewShape(const DocPtr& doc, std::shared_ptr<ShapeInfo> shape, long anchor);

class InlineShapeObj : public DocObject
{
public:
    InlineShapeObj(DocPtr doc, Story* story, std::shared_ptr<Story> keep, long pos)
        : DocObject(std::move(doc)), at_(story, std::move(keep), pos, pos + 1)
    {
    }
    // Deleting the shape empties the tracked range, and converting it changes the unit to kAnchor.
    // Either makes this object invalid, even though the document itself is still open.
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
        // The pointer leads to the description inside the model, so the width and height written
        // through it below are seen by every other object for this shape.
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
            // The id is saved before the unit gets its new one: Rekey and Forget below both need
            // the old key to find what is kept for the inline object.
            const uint32_t inlineId = story.units[static_cast<size_t>(pos)].object;
            shape->name = (shape->control ? "Control " : "Picture ") + std::to_string(inlineId);
            Unit& u = story.units[static_cast<size_t>(pos)];
            // The unit is changed in place and not erased and inserted again, so the story keeps
            // its length and no tracked position moves. All that is needed from info was copied
            // into shape before AddObject is called.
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
            // extent is the side being read or written, other the side that follows it under a
            // locked aspect ratio.
            long long& extent = id == InlineShapeWidth ? info->picture.cx : info->picture.cy;
            long long& other = id == InlineShapeWidth ? info->picture.cy : info->picture.cx;
            if (IsPut(flags))
            {
                const double points = Args::ToDouble(args.PutValue());
                // The limit is 22 * 72 * 10 = 15840 points, with both ends excluded. The condition
                // is written as a negated test so that NaN, which fails every comparison, is
                // refused as well.
                if (!(points > 0 && points < 22 * 72 * 10))
                    Fail("The value is out of range.", E_INVALIDARG);
                const long long emu = ToEmu(points);
                // This must run before extent is overwritten, since the ratio comes from the old
                // size. With 914400 by 457200 EMU and a new width of 144 points (1828800 EMU), the
                // height becomes 457200 * 1828800 / 914400 = 914400. A zero extent has no ratio,
                // and the test also keeps the division from having a zero divisor.
                if (info->lockAspectRatio && extent > 0)
                    other = static_cast<long long>(std::llround(static_cast<double>(other) * emu / extent));
                extent = emu;
                // The control description carries its own copy of the picture's size. Both sides
                // are copied, because the locked ratio may have changed the other one too.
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
                // Any nonzero number locks the ratio; reading gives -1 for true, as Office's
                // tri-state values do.
                info->lockAspectRatio = Args::ToLong(args.PutValue()) != 0;
                return S_OK;
            }
            return RetLong(result, info->lockAspectRatio ? -1 : 0);
        case InlineShapeDelete:
            Changed();
            // The id is read from the unit, so the control is forgotten before Erase takes the
            // unit away.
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
        // The positions are collected anew on each call, in text order, so an index counts the
        // shapes that are there now. The end is held to the story's length, in case the range
        // reaches past it.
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
                // The Range argument is asked for its start through automation, so anything that
                // answers this DISPID will do. A failed answer stops the call before the story is
                // changed.
                VARIANT startV;
                VariantInit(&startV);
                DISPPARAMS none{};
                if (FAILED(
                        where->Invoke(RangeStart, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &startV, nullptr, nullptr)))
                    Fail("The range of the new object is not valid.");
                at = startV.lVal;
            }
            // The last place allowed is before the story's final unit, which therefore stays last.
            // In a story of 10 units a start of 10 becomes 9.
            at = std::clamp<long>(at, 0, story.Length() - 1);
            InlineInfo info;
            CComPtr<IUnknown> control = doc_->controls->Create(progId, info);
            // The new unit starts as a copy of the one it is put before, and so takes over its
            // properties, table depth among them. The row end flag must go, or a shape put before
            // a row's end mark would itself count as the end of a row. The copied object id is
            // replaced as well, or two units would share one description.
            Unit u = story.units[static_cast<size_t>(at)];
            u.ch = kInline;
            u.flags &= static_cast<uint8_t>(~kRowEnd);
            u.object = Model().AddObject(info);
            // The control is adopted under the id just stored in the unit, the id OLEFormatObj
            // later reads from the text to find it.
            doc_->controls->Adopt(u.object, control);
            story.Insert(at, {u});
            Changed();
            return RetObject(result, new InlineShapeObj(doc_, &story, range_.Keep(), at));
        }
        case InlineShapesItem:
        {
            // A missing index reads as 0 and fails the range check, because the collection counts
            // from 1.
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
            // A frame's story ends with a paragraph mark of its own: AddTextbox makes it with just
            // that one unit. A length of 1 therefore means an empty frame, and text begins at 2.
            return RetLong(result, shape_->text && shape_->text->Length() > 1 ? -1 : 0);
        case TextFrameTextRange:
            if (!shape_->text)
                Fail("This shape holds no text.");
            // The story is passed twice, as the pointer to work on and as the shared pointer that
            // keeps it alive, so the range stays usable after the shape has left the document.
            return RetObject(result, NewRange(doc_, shape_->text.get(), shape_->text, 0, shape_->text->Length()));
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::shared_ptr<ShapeInfo> shape_;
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
            // The anchor -1 says that the member has no place of its own in the text; grouping
            // erased its anchor or gave it to the group.
            return RetObject(result, new ShapeObj(doc_, shape_->group[static_cast<size_t>(index - 1)], -1));
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::shared_ptr<ShapeInfo> shape_;
};

} // namespace

HRESULT ShapeObj::Call(DISPID id, WORD flags, const Args& args, VARIANT* result)
{
    // One body serves place and size alike. It works on the field of the shared ShapeInfo by
    // reference, so other objects for the same shape see the change at once. For a member of a
    // group, left and top are offsets from the group's corner, not places on the page.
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
        // Without a tracked anchor there is no unit through which OLEFormatObj could find the
        // control's id. The main story is part of the model, so no shared pointer is passed to
        // keep it alive.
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
        // As with inline shapes, the id must be read from the anchor before the anchor is erased.
        if (shape_->control)
            doc_->controls->Forget(Model().main.units[static_cast<size_t>(tracked_->range_.start)].object);
        Model().main.Erase(tracked_->range_.start, tracked_->range_.start + 1);
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

namespace
{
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
        // Both limits are clamped to the story, so the default range of 0 to the largest long
        // means the whole main text. The anchors found are in text order, and every index below
        // counts in this list.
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
                    // An element copied from an array of VARIANTs may own memory, such as a
                    // string. For a plain number this does nothing.
                    VariantClear(&element);
                }
            }
            else
                indexes.push_back(args.Long(0, 0));
            std::vector<std::shared_ptr<ShapeInfo>> chosen;
            // The indexes are turned into shape pointers now, so later edits cannot shift their
            // meaning. The new collection finds its members by walking the text, so order and
            // repeats in the request have no effect: indexes 3, 1, 3 give two shapes, the first
            // and then the third.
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
            // All members are checked before the first change, so a refused grouping leaves the
            // shapes and the text as they were.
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
            // The right and bottom edges start at the left and top ones and not at 0, or shapes
            // lying wholly at negative places would give a group that is too large.
            right = left;
            bottom = top;
            for (const auto& m : members)
            {
                right = std::max(right, m->left + m->cx);
                bottom = std::max(bottom, m->top + m->cy);
            }
            // For shapes from 10 to 30 and from 50 to 90 the group begins at 10 and is 80 wide,
            // and the members' offsets become 0 and 40.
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
            // Erasing from the last anchor back to the second keeps the positions still to be
            // erased valid. The first anchor stays, since the loop ends after index 1, and is then
            // given the group's object id.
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
            // The text of the box is a story of its own with one paragraph mark, which
            // TextFrameObj counts as no text.
            shape->text = std::make_shared<Story>(&Model());
            shape->text->units.push_back(Unit{kParagraph});
            // Without a usable Anchor argument the box is anchored at the start of the first
            // paragraph. A failed request for the anchor's start is not an error here; this
            // default then stands.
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
            // A copy of the unit at the anchor, with the marker, row end flag and object id
            // replaced for the same reasons as in AddOLEObject.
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
    // An empty list means no filter, as in a collection made from positions. Otherwise shapes are
    // compared by pointer, so a chosen one is still recognised after edits have moved its anchor.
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
} // namespace

IDispatch* NewInlineShapes(const DocPtr& doc, Story* story, std::shared_ptr<Story> keep, long start, long end)
{
    return new InlineShapesObj(doc, story, std::move(keep), start, end);
}

IDispatch* NewShapes(const DocPtr& doc, long from, long to)
{
    return new ShapesObj(doc, from, to);
}
} // namespace quarnet::word::detail
