/*
 * Supplies an image whose loading, identity and stored annexes a test controls through the
 * constructor and public fields. Loading fills in size, time and title but no pixels, so a test
 * that needs pixels derives from the class and adds them after the base call. SaveConnexion keeps
 * the collection as text in the object and LoadConnexion offers it again, which gives a round trip
 * without a disk. The counters tell a test how often the document loaded or saved.
 */
#pragma once
// Frames for document tests: images held in memory with a name, a time and a class id, that load
// a small thermogram or fail to load.

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/Thermo.h"

#include <cstring>

namespace quarnet::testing
{
class TestImage : public CPreloadImage
{
public:
    TestImage(const CString& name, DATE time = 0, const CString& classId = "single", bool loadable = true)
        : m_name(name), m_time(time), m_classId(classId), m_loadable(loadable)
    {
    }
    static CRefcountPtr<CPreloadImage> Make(const CString& name, DATE time = 0, const CString& classId = "single",
                                            bool loadable = true)
    {
        return CRefcountPtr<CPreloadImage>(new TestImage(name, time, classId, loadable));
    }

    CString GetPreImageClassId() override { return m_classId; }
    // Valid even when the image is set to fail, so the failure appears only when the thermogram is
    // loaded.
    int IsValid() override { return 1; }
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        // Counted before the failure check, so failed attempts are included.
        ++loads;
        if (!m_loadable)
        {
            SetLastError(CString("cannot load"));
            return 0;
        }
        thermo->m_width = 4;
        thermo->m_height = 3;
        thermo->m_dateTime = m_time;
        // At most size - 1 bytes are copied and the last byte is left as it is, so a name that
        // fills the rest needs that byte to be zero already.
        std::strncpy(thermo->m_fileTitle, m_name.GetString(), sizeof(thermo->m_fileTitle) - 1);
        return 1;
    }
    CSize GetSize() override { return CSize(4, 3); }
    // Without a source the path is a star and the name, such as "*a" for "a", and isFile becomes
    // 0; with a source it is that path and 1.
    CString GetPath(int* isFile = nullptr) override
    {
        if (isFile)
            *isFile = m_source.IsEmpty() ? 0 : 1;
        return m_source.IsEmpty() ? CString("*") + m_name : m_source;
    }
    CString GetStoragePath(int* isFile = nullptr) override { return GetPath(isFile); }
    CString GetFileName() override { return m_name; }
    DATE GetDateTime() override { return m_time; }
    const CThermo* GetHeader() override { return nullptr; }
    int HasAnnex() override { return m_annex; }
    int IsReserved() override { return 0; }

    // Offers the stored collection text and voice comment, as an image with annexes does.
    void LoadConnexion(ConnexionLoader* loader) override
    {
        // A loader without a collection tag does not want the collection, so the text is not even
        // opened.
        if (!storedCollection.IsEmpty() && !loader->GetCollectionTag().IsEmpty())
        {
            CIStreamText in;
            in.OpenFromString(storedCollection, m_name);
            CString name;
            // The text is handed over only when its first record carries the loader's tag; by then
            // the stream already stands inside that record.
            if (in.BeginRecordIn(name) && name == loader->GetCollectionTag())
                loader->LoadCollection(&in);
        }
        if (!voiceComment.IsEmpty())
            loader->SetVoiceComment(voiceComment);
    }
    void SaveConnexion(ConnexionSaver* saver) override
    {
        COStreamText out;
        saver->SaveCollection(&out);
        // Each save replaces the text of the one before, so a later load sees the latest state
        // only.
        storedCollection = out.GetString();
        ++saves;
    }
    CString storedCollection;
    CString voiceComment;
    int saves = 0;

    CString m_name;
    DATE m_time;
    CString m_classId;
    bool m_loadable;
    CString m_source;
    int m_annex = 0;
    int loads = 0;
};
} // namespace quarnet::testing
