// The document (Documents.Item, Application.ActiveDocument): its content, sections, bookmarks and
// stories, saving and closing.

#include "afx/MessageBox.h"
#include "com/ErrnoResult.h"
#include "win/WriteAll.h"
#include "word/DocObject.h"
#include "word/DocWindow.h"
#include "word/Office.h"
#include "word/Package.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace quarnet::word::detail
{
namespace
{
// Answers automation calls on a document by turning dispatch ids into reads and edits of its
// model. DocumentObj::Call is the main entry: it hands out ranges, sections, bookmarks and stories
// as further objects, which share the same DocPtr and look their part of the model up again at
// each call, so that an edit made through one shows in the others. Save brings the controls' state
// into the model, serializes it and replaces the file by a rename. Closing runs the add-ins'
// event, then the question, the save and CloseDocument. The counter here tracks the states still
// in memory.
std::atomic<long> liveDocumentStates{0};
} // namespace

// A state counts itself from construction to destruction; the counter is atomic, so states may
// begin and end on different threads without a lost count.
DocState::DocState()
{
    ++liveDocumentStates;
}

DocState::~DocState()
{
    --liveDocumentStates;
}

DocPtr MakeDocState()
{
    auto doc = std::make_shared<DocState>();
    // The document owns the control host and the host owns this callback. A DocPtr captured here
    // would close a cycle that keeps the document in memory for good, so the callback holds a weak
    // pointer.
    std::weak_ptr<DocState> weak = doc;
    doc->controls = std::make_unique<ControlHost>(
        [weak]() -> IDispatch*
        {
            // The lock gives null once the last DocPtr is gone. A closed document is refused as
            // well, although its state may live on in objects a client still holds.
            DocPtr alive = weak.lock();
            return alive && !alive->closed ? NewDocument(alive) : nullptr;
        });
    return doc;
}

// While doc->object is set, repeated requests give the same pointer, so a client sees one identity
// for the document. An object handed out again gets an AddRef because the caller releases what it
// receives; doc->object itself is stored without a reference of its own.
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

namespace
{
// A section known by its number, counted from 1, and not by its place: the bounds are looked up
// afresh at each call. When an earlier section goes, the object speaks of the section that has
// moved up to its number, and it fails once the number is past the last one.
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
            // A section's settings hang on the break that ends it, the unit at end - 1; the last
            // section has no such break and keeps them in lastSection. With sections 0 to 10 and
            // 10 to 25, section 1 reads the object of unit 9 and section 2 reads lastSection.
            SectionInfo* info =
                index_ == static_cast<long>(sections.size())
                    ? &Model().lastSection
                    : Model().ObjectAs<SectionInfo>(Model().main.units[static_cast<size_t>(end - 1)].object);
            if (info == nullptr)
                Fail("The section has been deleted.");
            if (IsPut(flags))
            {
                // The number becomes an enumerator by a plain cast, and the .docx writer uses that
                // as an index into its five type names. Values outside 0 to 4 must therefore be
                // refused before they are stored.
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
} // namespace

// Gives the number, from 1, of the first section whose end lies beyond pos. With section ends 10
// and 25, position 9 is in section 1 and position 10 in section 2; a position of 25 or more counts
// as the last section instead of failing.
long SectionIndexAt(const Document& model, long pos)
{
    const auto sections = model.Sections();
    for (size_t i = 0; i < sections.size(); ++i)
        if (pos < sections[i].second)
            return static_cast<long>(i + 1);
    return static_cast<long>(sections.size());
}

namespace
{
// The document's sections, or those a range of the main text touches (from the one its start
// lies in to the one its last character lies in).
class SectionsObj : public DocObject
{
public:
    using DocObject::DocObject;
    // range_ stays null in the form made for the whole document, which Call takes as the sign to
    // count from section 1 to the last. The initializer can use Model() because the DocObject base
    // already holds the document by then; the doc parameter has been moved from.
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
            // The last section is found from the last character, end - 1, since end itself may
            // already lie in the next one. With section ends 10, 20 and 30, the range 5 to 20
            // gives first 1 and last 2 (position 19), so a count of 2. An empty range falls back
            // on start and touches one section.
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
            // The index counts within the range, while the object made carries the document's
            // number: with first 3, item 1 is section 3 of the document.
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
} // namespace

IDispatch* NewSections(const DocPtr& doc)
{
    return new SectionsObj(doc);
}

IDispatch* NewRangeSections(const DocPtr& doc, long start, long end)
{
    return new SectionsObj(doc, start, end);
}

namespace
{
// Holds the bookmark's name and not its range, so it follows a bookmark that Add has moved
// elsewhere. It turns invalid when the name leaves the model, whichever object removed it.
class BookmarkObj : public DocObject
{
public:
    BookmarkObj(DocPtr doc, std::string name) : DocObject(std::move(doc)), name_(std::move(name)) {}
    bool IsValid() const override { return DocObject::IsValid() && Model().bookmarks.count(name_) != 0; }

protected:
    HRESULT Call(DISPID id, WORD, const Args&, VARIANT* result) override
    {
        // The lookup needs the name to be present, which is what IsValid tests. The reference
        // leads into the bookmark itself, so nothing may read it after RemoveBookmark below.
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
            // A string is taken as the name, anything else as a number from 1 in the container's
            // own order. A number out of range leaves name empty; since Add refuses empty names,
            // that ends in the failure below.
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
            // The length is measured in UTF-8 bytes, and blanks, tabs and line ends are refused
            // anywhere in the name.
            if (name.empty() || name.size() > 40 || name.find_first_of(" \t\r\n") != std::string::npos)
                Fail("The bookmark name is not valid.", E_INVALIDARG);
            long start = 0, end = 0;
            // The range is asked for its bounds through IDispatch, so the argument can be any
            // object that answers these two ids. Without a range the bookmark is set at 0, 0, the
            // start of the main text.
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
        // The text boxes are collected anew at each call. Count gives kinds of story and not
        // stories: a main text with three text boxes counts 2.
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

// Writes the bytes into a new file at the path; 0, or the errno of the failure.
int WriteWhole(const std::string& path, const std::string& bytes)
{
    // The mode 0666 is narrowed by the process's umask. O_TRUNC empties a leftover of an earlier
    // save, so no old bytes can remain behind the new ones.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    // The error is held in its own variable because the close that follows may change errno.
    if (const int error = quarnet::win::WriteAll(fd, bytes.data(), bytes.size()); error != 0)
    {
        ::close(fd);
        return error;
    }
    // Some file systems report a failed write no earlier than at close, so its result counts as
    // part of the write.
    return ::close(fd) != 0 ? errno : 0;
}

// Writes beside the target and renames at the end, so a failure on the way leaves the earlier file
// as it was. The document's name, template flag and saved flag change after the rename has
// succeeded, and a failed save thus leaves them untouched.
void Save(const DocPtr& doc, const std::u16string& path, bool asTemplate)
{
    try
    {
        // Must come before WriteDocx, which takes the controls' state from the model.
        doc->controls->SaveAll(*doc->model);
        const std::string bytes = WriteDocx(*doc->model, asTemplate);
        Package::FromBytes(bytes); // a package we cannot read back is never written
        const std::string target = U8(path);
        // The temporary file lies in the target's own folder: a rename replaces a file in one step
        // within one file system, and across two it would fail.
        const std::string temporary = target + ".saving~";
        // A failure carries the system's own code, so that its message says why (a full disk, a
        // folder that takes no files).
        if (const int error = WriteWhole(temporary, bytes))
        {
            std::remove(temporary.c_str());
            Fail("The document could not be saved as " + target + ".", com::HResultFromErrno(error));
        }
        if (std::rename(temporary.c_str(), target.c_str()) != 0)
        {
            // errno is read before remove, which may overwrite it.
            const int error = errno;
            std::remove(temporary.c_str());
            Fail("The document could not be saved as " + target + ".", com::HResultFromErrno(error));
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
} // namespace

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
        // Either kind of slash ends the folder: "/docs/a.docx" gives "/docs", and a name without a
        // slash gives an empty path.
        const size_t slash = doc_->fullName.find_last_of(u"/\\");
        return RetText(result, slash == std::u16string::npos ? u"" : doc_->fullName.substr(0, slash));
    }
    case DocType:
        return RetLong(result, doc_->isTemplate ? 1 : 0);
    case DocSaved:
        // The comma expression stores the flag and then returns S_OK. A client may set it to true
        // to have the document closed without a question, as DocClose looks at nothing else to
        // find unsaved changes.
        if (IsPut(flags))
            return doc_->saved = Args::ToBool(args.PutValue()), S_OK;
        return RetBool(result, doc_->saved);
    case DocContent:
        return RetObject(result, NewRange(doc_, &model.main, nullptr, 0, model.main.Length()));
    case DocRange:
    {
        // Both bounds are optional, and without them the range covers the whole main text.
        const long start = args.Long(0, 0);
        const long end = args.Long(1, model.main.Length());
        return RetObject(result, NewRange(doc_, &model.main, nullptr, start, end));
    }
    case DocSections:
        return RetObject(result, NewSections(doc_));
    case DocTables:
        return RetObject(result, NewTables(doc_, &model.main, nullptr, 0, model.main.Length(), 1));
    case DocFields:
        return RetObject(result, NewFields(doc_, &model.main, nullptr, 0, model.main.Length()));
    case DocInlineShapes:
        return RetObject(result, NewInlineShapes(doc_, &model.main, nullptr, 0, model.main.Length()));
    case DocShapes:
        return RetObject(result, NewShapes(doc_));
    case DocBookmarks:
        return RetObject(result, new BookmarksObj(doc_));
    case DocActiveWindow:
        return RetObject(result, NewWindow(doc_));
    case DocStoryRanges:
        return RetObject(result, new StoryRangesObj(doc_));
    case DocCustomProperties:
        return RetObject(result, NewProperties(doc_));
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
        // A name without a slash is that of a document never saved, or a bare file name. It is
        // refused, since it would be written relative to the process's current folder.
        if (path.empty() || path.find(u'/') == std::u16string::npos)
            Fail("SaveAs needs the full name of the file.", E_INVALIDARG);
        long format = args.Long(1, -1);
        if (format == -1)
            format = Lower(path).ends_with(u".dotx") ? kFormatXmlTemplate : kFormatXmlDocument;
        if (format != kFormatXmlDocument && format != kFormatXmlTemplate)
            Fail("This file format cannot be written: documents are saved as .docx or .dotx.",
                 static_cast<HRESULT>(0x800A1066));
        // The add-ins are asked after the path and the format have been checked and before
        // anything is written, so a cancel leaves both the file and the document as they were.
        if (FireBeforeEvent(*TheApplication(), events::DocumentBeforeSave, doc_))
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
        if (FireBeforeEvent(*app, events::DocumentBeforeClose, doc_))
            Fail("The document was not closed: an add-in cancelled it.", static_cast<HRESULT>(0x800A1066));
        // Without a question, both -1 and -2 save a document that has changes, and 0 discards
        // them.
        bool saving = save != 0 && !doc_->saved;
        if (save == -2 && !doc_->saved && DisplayAlerts(*app) != 0)
        {
            const std::string question = "Do you want to save the changes to " + U8(NameOf(doc_->fullName)) + "?";
            const int answer = AfxMessageBox(question.c_str(), MB_YESNOCANCEL | MB_ICONEXCLAMATION);
            // Cancel and a closed message box both come here. The failure is raised before the
            // save and before CloseDocument, so the document stays open.
            if (answer != IDYES && answer != IDNO)
                Fail("The document was not closed.", static_cast<HRESULT>(0x800A1066));
            saving = answer == IDYES;
            if (saving && doc_->fullName.find(u'/') == std::u16string::npos)
                Fail("The document was not closed: it has no file to be saved in.", static_cast<HRESULT>(0x800A1066));
        }
        // A failing save leaves this method before CloseDocument, and the unsaved text is not
        // lost.
        if (saving && doc_->fullName.find(u'/') != std::u16string::npos)
            Save(doc_, doc_->fullName, doc_->isTemplate);
        // After this call just app is used, and no longer the document.
        CloseDocument(*app, doc_);
        FireEvent(*app, events::DocumentChange, {});
        return S_OK;
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}
} // namespace quarnet::word::detail

namespace quarnet::word
{
// Counts states in memory and not open documents: a closed one is included for as long as an
// object or a DocPtr holds its state.
long LiveDocumentCount()
{
    return detail::liveDocumentStates.load();
}

// Gives -1 for null, for an object of another kind and for a document that is no longer valid, so
// that 0 remains a real count.
long UndoEntryCount(IDispatch* document)
{
    // The private interface id is the test of origin: it must succeed before the pointer may be
    // treated as a DispObject and cast further. The reference it returns is released at the end,
    // whatever the cast gave.
    DispObject* ours = nullptr;
    if (document == nullptr ||
        FAILED(document->QueryInterface(IID_IQuarnetWordObject, reinterpret_cast<void**>(&ours))))
        return -1;
    long count = -1;
    if (auto* object = dynamic_cast<detail::DocumentObj*>(ours); object && ours->IsValid())
        count = object->Doc()->model->undoEntries;
    ours->Release();
    return count;
}
} // namespace quarnet::word
