/*
 * Writes a document's analysis collection to a record stream and reads it back. The public load
 * and save methods choose the stream and look after the paths, the undo history and the error
 * text, while Read and Write do the work. Read first parses, keeping filters, objects, connections
 * and palette in local variables, and then commits them to the document in a fixed order. Settings
 * that take effect during parsing are copied beforehand and put back on failure. Application
 * messages mark the start and the outcome of a read, and the stages of a reset.
 */
#include "korvalis/document/Collection.h"

#include "kalo/core/CorrectParameterSet.h"
#include "korvalis/document/CorrectionTarget.h"
#include "ovlogic/LegacyNotations.h"

#include "afx/Cursor.h"
#include "afx/WinApp.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/Stream.h"
#include "basalt/StreamMemory.h"
#include "kalo/core/PalScale.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"
#include "win/Exception.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace quarnet
{
namespace
{
// The wait cursor while the program runs (there is no cursor to show without the application).
struct BusyCursor
{
    BusyCursor()
    {
        if (AfxGetApp())
            cursor.emplace();
    }
    // Held as an optional so that the wait cursor ends with the enclosing scope, on early returns
    // and exceptions too.
    std::optional<CWaitCursor> cursor;
};

// Thrown by value for content that parses but is not acceptable. Read catches it by reference, so
// unlike a CException it needs no Delete.
struct ReadFailure
{
    CString text;
};

// One link as read, kept as type and index because the objects it names join the document's list
// only after parsing. A field missing from the record leaves its default here, type 0 or index -1.
struct Connection
{
    int fromType = 0;
    int fromIndex = -1;
    int toType = 0;
    int toIndex = -1;
};

// Turns the stored class name into the numeric type that FindObjectByTypeIndex expects. An unknown
// name throws and so fails the whole read, just as an unknown entry under "objects" does.
int ReadTypeKey(IIStream* stream)
{
    const CString key = stream->ReadStr();
    if (!FindAnaObjectClass(key))
        throw ReadFailure{CString("Unknown object type \"") + key + "\"."};
    return FindAnaObjectClass(key)->GetType();
}

// Does not delete the exception; the caller does that after taking the text. The zeroed buffer
// yields an empty string when no message is supplied, which Read replaces with a general sentence.
CString ExceptionText(CException* e)
{
    char text[512] = {};
    e->GetErrorMessage(text, sizeof(text));
    return CString(text);
}
} // namespace

CCollection::CCollection(ThermoDoc* document) : m_document(document), m_places(document) {}

CCollection::~CCollection() = default;

// The path ends up in exactly one of two members: m_filePath after success, m_unreadablePath after
// failure. Both are emptied first, so neither can still name an earlier file.
bool CCollection::LoadFromText(const CString& path)
{
    // Cleared before the read because earlier undo steps belong to the content about to be
    // replaced, and again afterwards so that nothing recorded while loading can be undone. A
    // failed load loses the history as well.
    m_document->GetUndoHistory()->Clear();
    m_filePath.Empty();
    m_unreadablePath.Empty();
    bool ok = false;
    try
    {
        CIStreamText stream(path);
        ok = Read(&stream, true);
        if (ok)
            m_filePath = path;
    }
    catch (CException* e)
    {
        // The file could not be opened: a failed read like any other.
        SetLastError(ExceptionText(e));
        e->Delete();
        // Read never ran in this case, so the failure message it would have sent is sent here.
        // Receivers get it without a preceding CollectionReadBegin.
        SendAppMessage(AppMsg::CollectionRead, 1, nullptr);
    }
    if (!ok)
        m_unreadablePath = path;
    m_document->GetUndoHistory()->Clear();
    return ok;
}

// Text in memory has no file behind it, so m_filePath stays empty even after success; the name is
// only handed to the stream.
bool CCollection::LoadFromTextData(const CString& text, const CString& name)
{
    m_document->GetUndoHistory()->Clear();
    m_filePath.Empty();
    CIStreamText stream;
    stream.OpenFromString(text, name);
    const bool ok = Read(&stream, true);
    m_document->GetUndoHistory()->Clear();
    return ok;
}

// For a collection embedded in a larger stream. The caller must already have consumed the record
// name, since Read goes straight to the composite when nameCheck is false. The undo history is
// left alone here.
bool CCollection::LoadFromStream(IIStream* stream)
{
    m_filePath.Empty();
    if (!Read(stream, false))
        return false;
    m_filePath = stream->GetPath();
    return true;
}

bool CCollection::SaveToText(const CString& path, bool remember)
{
    try
    {
        COStreamText stream(path);
        Write(&stream);
        // Closed inside the try so that a CException raised while closing also makes the save
        // fail, and before m_filePath is touched, so the path is adopted only for a completed
        // file.
        stream.Close();
    }
    catch (CException* e)
    {
        // Write clears this pointer only at its normal end. After an exception the local stream is
        // already destroyed, so the pointer would dangle without this line.
        m_saveStream = nullptr;
        SetLastError(ExceptionText(e));
        e->Delete();
        return false;
    }
    // With remember false a copy is written and the collection stays tied to its previous path.
    if (remember)
        m_filePath = path;
    return true;
}

bool CCollection::SaveToStream(IOStream* stream)
{
    try
    {
        Write(stream);
    }
    catch (CException* e)
    {
        m_saveStream = nullptr;
        SetLastError(ExceptionText(e));
        e->Delete();
        return false;
    }
    return true;
}

// Record names and nesting here must match what Read looks for, because Read skips most names it
// does not know without an error. Exceptions pass through to the two save methods, which reset
// m_saveStream.
void CCollection::Write(IOStream* stream)
{
    BusyCursor wait;
    m_saveStream = stream;
    ThermoDoc* doc = m_document;
    stream->BeginRecordOut("plenarix_collection");
    stream->BeginCompositeOut();
    stream->BeginRecordOut("version");
    stream->WriteInt(kVersion);
    // Comes ahead of the objects because Read hands the value to the stream as soon as it meets
    // it; records read before that are loaded at 96.
    stream->BeginRecordOut("dpi");
    stream->WriteInt(CScreenDPIInfo::Instance().GetDPIX());

    stream->BeginRecordOut("image");
    stream->BeginCompositeOut();
    const CThermo* thermo = doc->GetThermo();
    stream->BeginRecordOut("width");
    stream->WriteInt(thermo ? thermo->m_width : 0);
    stream->BeginRecordOut("height");
    stream->WriteInt(thermo ? thermo->m_height : 0);
    if (doc->GetView())
    {
        stream->BeginRecordOut("auto_scroll");
        stream->WriteInt(doc->GetAutoScroll() ? 1 : 0);
    }
    stream->BeginRecordOut("filters");
    doc->GetFilterList()->Save(stream);
    // A range that selects everything is expressed by leaving the record out; Read resets the
    // range when an image record has none.
    if (!doc->GetRangeOI()->SelectsAll())
    {
        stream->BeginRecordOut("range_oi");
        stream->BeginCompositeOut();
        doc->GetRangeOI()->Save(stream);
        stream->EndCompositeOut();
    }
    stream->EndCompositeOut();

    AnalysisObjects* objects = doc->GetAnalysisObjects();
    std::vector<AnaObject*> stored;
    if (objects->GetCount() > 0)
    {
        stream->BeginRecordOut("objects");
        stream->BeginCompositeOut();
        for (int i = 0; i < objects->GetCount(); ++i)
        {
            AnaObject* object = objects->GetAt(i);
            if (!object->TestState(AnaObject::e_StatePersistent))
                continue;
            // Remembers what really went into the file, so that connections are limited to pairs
            // stored on both ends. If A is linked to B and B is not persistent, A is written but
            // the connection is not.
            stored.push_back(object);
            stream->BeginRecordOut(object->GetClassInfo()->GetName());
            object->Save(stream);
        }
        stream->EndCompositeOut();
    }
    std::vector<std::pair<AnaObject*, AnaObject*>> connections;
    for (AnaObject* object : stored)
        for (AnaObject* linked : object->GetLinkedObjects())
            if (std::find(stored.begin(), stored.end(), linked) != stored.end())
                connections.emplace_back(object, linked);
    if (!connections.empty())
    {
        stream->BeginRecordOut("connections");
        stream->BeginCompositeOut();
        for (const auto& [from, to] : connections)
        {
            stream->BeginRecordOut("connection");
            stream->BeginCompositeOut();
            stream->BeginRecordOut("from_type");
            stream->WriteStr(from->GetClassInfo()->GetName());
            stream->BeginRecordOut("from_index");
            // Objects are identified by class and index, not by their position in the file. Read
            // looks them up by the same pair, so an object's index has to survive Save and Load.
            stream->WriteInt(from->GetIndex());
            stream->BeginRecordOut("to_type");
            stream->WriteStr(to->GetClassInfo()->GetName());
            stream->BeginRecordOut("to_index");
            stream->WriteInt(to->GetIndex());
            stream->EndCompositeOut();
        }
        stream->EndCompositeOut();
    }
    if (!doc->GetLegacyNotations().IsEmpty())
    {
        stream->BeginRecordOut("Annotations");
        doc->GetLegacyNotations().Save(stream);
    }
    stream->BeginRecordOut("voluntary_storage");
    stream->BeginCompositeOut();
    m_places.Save(stream);
    // Sent while the "voluntary_storage" composite is open and m_saveStream is set, so whatever a
    // receiver writes to that stream lands inside this record.
    SendAppMessage(AppMsg::CollectionWriting, 0, nullptr);
    stream->EndCompositeOut();
    // The parts from here on get no BeginRecordOut from this method; their Save calls have to
    // write their own record names, which Read expects at this level of the collection.
    CKaloVisualLayerInfo layer;
    if (doc->GetVisualLayerInfo(layer))
        layer.Save(stream);
    if (doc->GetReferenceTemperature().GetEnabled())
        doc->GetReferenceTemperature().Save(stream);
    doc->GetPalScale()->Save(stream);
    stream->EndCompositeOut();
    m_saveStream = nullptr;
}

// Returns false with the last error set when parsing fails, true once the content is committed.
// Each composite is read until BeginRecordIn returns false, and records may come in nearly any
// order. Both outcomes clear m_loading before sending CollectionRead, with 0 for success and 1 for
// failure, so receivers no longer see a load in progress.
bool CCollection::Read(IIStream* stream, bool nameCheck)
{
    BusyCursor wait;
    ThermoDoc* doc = m_document;
    m_loading = 1;
    m_dpi = 96;
    m_places.ForgetLoaded();
    SetStreamDPI(stream, 96);
    SendAppMessage(AppMsg::CollectionReadBegin, 0, nullptr);

    // What acts at once while reading comes back when the read fails.
    const ImageRangeOI savedRange = *doc->GetRangeOI();
    const CLegacyNotations savedNotations = doc->GetLegacyNotations();
    const bool savedAutoScroll = doc->GetAutoScroll();
    CKaloVisualLayerInfo savedLayer;
    const bool savedHasLayer = doc->GetVisualLayerInfo(savedLayer);
    const CReferenceTemperature savedReference = doc->GetReferenceTemperature();

    // Filled during parsing but not given to the document until everything was read, so a failure
    // simply drops it. The objects and connections below work the same way.
    AnaFilterList filters;
    // The palette record as read, applied only when the whole collection was read.
    CStreamMemory palette;
    bool paletteRead = false;
    std::vector<std::unique_ptr<AnaObject>> objects;
    std::vector<Connection> connections;
    CString error;
    bool failed = false;
    try
    {
        CString name;
        if (nameCheck)
        {
            stream->Check(stream->BeginRecordIn(name));
            if (name != "plenarix_collection")
                throw ReadFailure{CString("The file holds no analysis collection.")};
        }
        stream->BeginCompositeIn();
        while (stream->BeginRecordIn(name))
        {
            if (name == "version")
            {
                const int version = stream->ReadInt();
                if (version != kVersion)
                    throw ReadFailure{CString("Unsupported version of the analysis collection.")};
            }
            else if (name == "dpi")
            {
                const int dpi = stream->ReadInt();
                // A DPI that cannot be (0 or below) is taken as the usual 96.
                m_dpi = dpi > 0 ? dpi : 96;
                SetStreamDPI(stream, m_dpi);
            }
            else if (name == "image")
            {
                stream->BeginCompositeIn();
                bool rangeRead = false;
                CString note;
                CString inner;
                while (stream->BeginRecordIn(inner))
                {
                    if (inner == "auto_scroll" && doc->GetView())
                        doc->SetAutoScroll(stream->ReadInt() != 0);
                    else if (inner == "range_oi")
                    {
                        stream->BeginCompositeIn();
                        CString roi;
                        while (stream->BeginRecordIn(roi))
                        {
                            if (roi == ImageRangeOI::PersistentTag())
                            {
                                doc->GetRangeOI()->Load(stream);
                                rangeRead = true;
                            }
                            else
                                stream->SkipRecord();
                        }
                    }
                    else if (inner == "filters")
                        filters.Load(stream, doc->GetThermo());
                    else if (inner == "note")
                        note = stream->ReadStr();
                    else
                        stream->SkipRecord();
                }
                if (!note.IsEmpty())
                    doc->SetNotationsText(note);
                // Applies only when an image record is present; a collection without one leaves
                // the document's range as it was.
                if (!rangeRead)
                    doc->GetRangeOI()->Reset();
            }
            else if (name == "objects")
            {
                stream->BeginCompositeIn();
                CString key;
                while (stream->BeginRecordIn(key))
                {
                    const AnaObjectClassInfo* info = FindAnaObjectClass(key);
                    if (!info)
                        throw ReadFailure{CString("Unknown object type \"") + key + "\"."};
                    // The unique_ptr owns the object until the commit, so an exception from Load
                    // frees it along with those read before.
                    std::unique_ptr<AnaObject> object(info->Create(doc->GetAnaObjectOwner(), -1));
                    if (!object)
                        throw ReadFailure{CString("Unknown object type \"") + key + "\"."};
                    object->Load(stream);
                    object->OnAdded();
                    objects.push_back(std::move(object));
                }
            }
            else if (name == "connections")
            {
                stream->BeginCompositeIn();
                CString record;
                while (stream->BeginRecordIn(record))
                {
                    if (record != "connection")
                    {
                        stream->SkipRecord();
                        continue;
                    }
                    Connection c;
                    stream->BeginCompositeIn();
                    CString field;
                    while (stream->BeginRecordIn(field))
                    {
                        if (field == "from_type")
                            c.fromType = ReadTypeKey(stream);
                        else if (field == "to_type")
                            c.toType = ReadTypeKey(stream);
                        else if (field == "from_index")
                            c.fromIndex = stream->ReadInt();
                        else if (field == "to_index")
                            c.toIndex = stream->ReadInt();
                        else
                            stream->SkipRecord();
                    }
                    connections.push_back(c);
                }
            }
            else if (name == "Annotations")
            {
                CLegacyNotations read(0);
                read.Load(stream);
                doc->SetLegacyNotations(std::make_unique<CLegacyNotations>(read), true);
            }
            else if (name == "voluntary_storage")
            {
                stream->BeginCompositeIn();
                CString record;
                while (stream->BeginRecordIn(record))
                {
                    // Entries without a registered factory are skipped and the rest is still read,
                    // whereas an unknown analysis object type ends the read.
                    IPersistentFactory* factory = IPersistentFactory::Find(record);
                    if (!factory)
                    {
                        stream->SkipRecord();
                        continue;
                    }
                    if (IPersistent* object = IPersistentFactory::Create(factory, stream, this))
                        factory->DeleteEmptyObject(object);
                }
            }
            else if (name == "kalo_visual_layer_info")
            {
                CKaloVisualLayerInfo layer;
                layer.Load(stream);
                doc->SetVisualLayerInfo(layer, false);
            }
            else if (name == CReferenceTemperature::PersistentTag())
            {
                CReferenceTemperature reference;
                reference.Load(stream);
                doc->SetReferenceTemperature(reference);
            }
            else if (name == "palscale_info")
            {
                // Rewinds so that a repeated palette record is copied from the start of the
                // buffer, over the earlier one.
                palette.SeekBegin();
                CopyRecord(name, stream, &palette);
                paletteRead = true;
            }
            else
                stream->SkipRecord();
        }
    }
    catch (const ReadFailure& f)
    {
        failed = true;
        error = f.text;
    }
    catch (const AnaFilterError& f)
    {
        failed = true;
        error = f.what();
    }
    catch (CException* e)
    {
        failed = true;
        error = ExceptionText(e);
        e->Delete();
    }

    if (failed)
    {
        // Nothing of a collection that could not be read stays in the document.
        *doc->GetRangeOI() = savedRange;
        doc->GetRangeOI()->Refresh();
        doc->SetLegacyNotations(std::make_unique<CLegacyNotations>(savedNotations), true);
        doc->SetAutoScroll(savedAutoScroll);
        // Whether a layer existed is saved separately from its content, because a document that
        // had none must have the newly read one cleared, not overwritten with a default.
        if (savedHasLayer)
            doc->SetVisualLayerInfo(savedLayer, false);
        else
            doc->ClearVisualLayerInfo();
        if (!(doc->GetReferenceTemperature() == savedReference))
            doc->SetReferenceTemperature(savedReference);
        // The discarded objects are destroyed while m_loading is still 1.
        objects.clear();
        m_loading = 0;
        SetLastError(error.IsEmpty() ? CString("The analysis collection cannot be read.") : error);
        SendAppMessage(AppMsg::CollectionRead, 1, nullptr);
        return false;
    }

    // The filters go in before the correction is reset, because ResetImageCorrection checks the
    // new list for an emissivity filter and leaves the image alone if it finds one.
    doc->GetFilterList()->Assign(filters);
    ResetImageCorrection(doc, false);
    doc->SendAppMessage(AppMsg::ObjectChanged, 2, nullptr);

    AnalysisObjects* list = doc->GetAnalysisObjects();
    // Hands over a separate copy of the pointers, last object first, so that removal does not walk
    // the very list it is shrinking.
    list->RemoveObjects(std::vector<AnaObject*>(list->GetObjects().rbegin(), list->GetObjects().rend()), true);
    std::vector<AnaObject*> added;
    // release() gives up ownership, so the objects are no longer freed by this method and must go
    // straight into the list.
    for (auto& object : objects)
        added.push_back(object.release());
    list->AddObjects(added);
    // Sent only after all objects are in the list. The parameter is 1 while more follow and 0 for
    // the last: three objects give 1, 1, 0.
    for (size_t i = 0; i < added.size(); ++i)
        doc->SendAppMessage(AppMsg::ObjectAdded, i + 1 < added.size() ? 1 : 0, added[i]);

    for (const Connection& c : connections)
    {
        // Needs the objects in the list already, since either end may be any of them. A connection
        // whose end is not found, or which Link refuses, is dropped without failing the read.
        AnaObject* from = list->FindObjectByTypeIndex(c.fromType, c.fromIndex);
        AnaObject* to = list->FindObjectByTypeIndex(c.toType, c.toIndex);
        if (from && to && from->Link(to, 1))
        {
            doc->SendAppMessage(AppMsg::ObjectsConnected, 0, from);
            doc->SendAppMessage(AppMsg::ObjectsConnected, 1, to);
        }
    }
    // An older collection keeps its palette in the window places; a palette record of a newer
    // one comes after it and wins.
    m_places.ApplyLegacyScale();
    // Without a palette record the palette stays as it is.
    if (paletteRead)
    {
        try
        {
            // Back to the start of the copied record; its name has to be read first to bring the
            // stream to the content that Load takes.
            palette.SeekBegin();
            CString name;
            if (palette.BeginRecordIn(name))
                doc->GetPalScale()->Load(&palette);
        }
        catch (CException* e)
        {
            // The rest of the collection is already in the document by now, so a palette that
            // cannot be loaded is given up and the read still counts as successful.
            e->Delete();
        }
    }
    m_loading = 0;
    SendAppMessage(AppMsg::CollectionRead, 0, nullptr);
    return true;
}

// With always false, an emissivity filter in the list counts as the image's own correction and
// nothing is changed. With true, that check is skipped. Without a frame image there is no
// thermogram to take parameters from, and the call does nothing.
void CCollection::ResetImageCorrection(ThermoDoc* doc, bool always)
{
    // Without a correction of its own the image takes the thermogram's parameters again; a
    // closing document's pictures are let go and not worth recomputing.
    CThermo* thermo = doc->GetFramePreloadImage(true) ? doc->GetThermo() : nullptr;
    if (!thermo || doc->IsClosing() || (!always && doc->GetFilterList()->GetEmissivityFilter()))
        return;
    CCorrectParameterSet own(thermo, CString());
    CorrectionTarget(doc, nullptr).SetCorrectParameters(own, 0);
}

// Empties the collection but keeps m_unreadablePath and the window places, which
// ResetForNewImageSet clears as well. Receivers hear CollectionResetting while the old content is
// still there and CollectionReset once it is gone.
void CCollection::Reset()
{
    m_document->GetUndoHistory()->Clear();
    m_filePath.Empty();
    m_dpi = 96;
    SendAppMessage(AppMsg::CollectionResetting, 0, nullptr);
    AnalysisObjects* all = m_document->GetAnalysisObjects();
    all->RemoveObjects(std::vector<AnaObject*>(all->GetObjects().rbegin(), all->GetObjects().rend()), true);
    m_document->GetFilterList()->RemoveAll();
    ResetImageCorrection(m_document, true);
    m_document->GetRangeOI()->Reset();
    m_document->SendAppMessage(AppMsg::ObjectChanged, 2, nullptr);
    m_document->SetLegacyNotations(nullptr, true);
    SendAppMessage(AppMsg::CollectionReset, 0, nullptr);
}

// The places are dealt with after Reset, so receivers of its two messages still find the old ones.
// A default FramePlace then replaces the current place.
void CCollection::ResetForNewImageSet()
{
    Reset();
    m_unreadablePath.Empty();
    m_places.ForgetLoaded();
    m_places.SetPlace(FramePlace());
}
} // namespace quarnet
