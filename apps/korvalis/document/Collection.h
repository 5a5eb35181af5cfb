#pragma once
// The analysis collection of the document: its analysis objects and their connections, the image
// settings, notations and the places of its windows, written as the record tree
// "plenarix_collection" in text files and in binary streams, and read back into the document.

#include "basalt/ErrorInfo.h"
#include "korvalis/document/CollectionThermoFramePlace.h"
#include "korvalis/shell/AppMessageSender.h"
#include "win/String.h"

namespace quarnet
{
class IIStream;
class IOStream;
class ThermoDoc;

class CCollection : public AppMessageSender, public IErrorInfo
{
public:
    static constexpr int kVersion = 4;

    explicit CCollection(ThermoDoc* document);
    ~CCollection() override;

    bool LoadFromText(const CString& path);
    // The same on text in memory (the name stands for the file in error texts).
    bool LoadFromTextData(const CString& text, const CString& name);
    // The stream stands after the record name "plenarix_collection".
    bool LoadFromStream(IIStream* stream);
    bool SaveToText(const CString& path, bool remember);
    bool SaveToStream(IOStream* stream);
    void Reset();

    int IsLoading() const { return m_loading; }
    IOStream* GetSaveStream() const { return m_saveStream; }
    const CString& GetFilePath() const { return m_filePath; }
    // The collection file whose last reading failed; empty after a successful one. Saving never
    // writes over it, so what could not be read is not lost.
    const CString& GetUnreadablePath() const { return m_unreadablePath; }
    int GetDPI() const { return m_dpi; }
    CollectionThermoFramePlace& GetWindowPlaces() { return m_places; }
    ThermoDoc* GetDocument() const { return m_document; }
    // Reset, and what the collection remembered of the image set (the unreadable file, the
    // window place read with it) is forgotten: as a new document's collection.
    void ResetForNewImageSet();

private:
    // The image's correction parameters become the thermogram's (always, or only when the image
    // has no correction).
    static void ResetImageCorrection(ThermoDoc* doc, bool always);
    void Write(IOStream* stream);
    bool Read(IIStream* stream, bool nameCheck);

    ThermoDoc* m_document;
    CollectionThermoFramePlace m_places;
    CString m_filePath;
    CString m_unreadablePath;
    int m_dpi = 96;
    int m_loading = 0;
    IOStream* m_saveStream = nullptr;
};
} // namespace quarnet
