#pragma once
// Thermogram document streams: one thermogram with the annexes a host keeps with it (analysis
// collection, preview pictures, further records) in a binary record stream. At top level a
// composite record "zvk_document", found among the first five records, holds a composite named
// after the image type that stored the thermogram ("header" and "image" inside) and the annexes.

#include "basalt/RefCount.h"
#include "basalt/Stream.h"
#include "win/String.h"

namespace quarnet
{

class CKaloType;
class CThermo;
struct CKaloVisualLayerInfo;

// The record name of the document at top level.
inline constexpr const char* kStreamDocumentTag = "zvk_document";

// Implemented by the host: reads the annexes of a loaded image.
class ConnexionLoader
{
public:
    virtual ~ConnexionLoader() = default;
    virtual CString GetCollectionTag() = 0;
    virtual CString GetPreviewTag() = 0;
    virtual void LoadCollection(IIStream* stream) = 0;
    virtual void LoadCollection(const CString& path) = 0;
    virtual void LoadPreview(IIStream* stream) = 0;
    virtual void SetVisualImage(const CString& path) = 0;
    virtual void SetVoiceComment(const CString& path) = 0;
    virtual void SetVisualLayerInfo(const CKaloVisualLayerInfo* info) = 0;
};

// Implemented by the host: writes the annexes of an image being saved.
class ConnexionSaver
{
public:
    virtual ~ConnexionSaver() = default;
    virtual CString GetCollectionTag() = 0;
    virtual CString GetPreviewTag() = 0;
    virtual void SaveCollection(const CString& path) = 0;
    // Writes the collection record (name included) and returns 0, or returns 1 having written
    // nothing to keep the stored record.
    virtual int SaveCollection(IOStream* stream) = 0;
    // The same for the preview picture record.
    virtual int SavePreview(IOStream* stream) = 0;
    virtual CString GetVisualImagePath() = 0;
};

// Finds the document record and the image type in an open input stream. The stream is not owned;
// the reader remembers where it stood when the reader was made.
class StreamDocumentReader
{
public:
    explicit StreamDocumentReader(IIStream* stream);

    // Enters "zvk_document" when it is one of the first five top-level records: 1. Otherwise the
    // stream goes back to where it started: 0.
    int EnterDocument();
    // The registered image type named by the first matching record of the document; the stream
    // stands behind that record's name. Throws when there is none.
    CKaloType* FindDocumentType();
    // Stands at the content of the named record of the document; throws when there is none.
    void SeekRecord(const char* name);
    // Reads the thermogram from the type record the stream stands at (after FindDocumentType).
    void LoadDocument(CKaloType* type, CThermo* thermo, unsigned flags);

    IIStream* GetStream() const { return m_stream; }

private:
    IIStream* m_stream;
    CRefcountPtr<IStreamPosition> m_start;
};

// Non-zero when the file is a thermogram document stream; 0 for anything else, unreadable too.
int IsStreamDocumentFile(const CString& path);
// Reads the thermogram of a document stream file: 1, or 0 with the reason in error when given.
int LoadStreamDocument(const CString& path, CThermo* thermo, unsigned flags, CString* error);
// Writes target from the document of source with the saver's collection and preview records.
// Top-level records outside the document are kept in their order, those before it before it.
// Throws on every failure; the caller keeps the previous file.
void RewriteStreamDocument(const CString& source, const CString& target, ConnexionSaver* saver);

} // namespace quarnet
