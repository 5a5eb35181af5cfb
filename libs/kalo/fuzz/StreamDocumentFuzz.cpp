// Feeds arbitrary bytes as a thermogram document stream to the recognition, the load and the
// rewrite with new annex records; what loads is used as a program would.
#include "basalt/Stream.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/Thermo.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
// The static initialiser runs once per process, on the first call, and also registers the test
// types. The entry point therefore calls this before it loads anything.
const std::string& WorkDir()
{
    static const std::string dir = []
    {
        std::string path = quarnet::fuzz::MakeWorkDir("stream_document_fuzz");
        quarnet::test::RegisterTestTypes(true);
        return path;
    }();
    return dir;
}

// Supplies the annexes for the rewrite: SaveCollection writes a small record holding the integer 1
// under the same name GetCollectionTag returns, while SavePreview writes nothing and answers 1
// instead of 0.
class Saver : public quarnet::ConnexionSaver
{
public:
    CString GetCollectionTag() override { return "plenarix_collection"; }
    CString GetPreviewTag() override { return "preview_picture"; }
    void SaveCollection(const CString&) override {}
    int SaveCollection(quarnet::IOStream* stream) override
    {
        stream->BeginRecordOut("plenarix_collection");
        stream->WriteInt(1);
        return 0;
    }
    int SavePreview(quarnet::IOStream*) override { return 1; }
    CString GetVisualImagePath() override { return ""; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + "/document.zvk";
    quarnet::fuzz::WriteInput(path, data, size);
    const CString source(path.c_str());
    // The answer is dropped on purpose of coverage: the load below runs even on bytes that
    // recognition turns down.
    quarnet::IsStreamDocumentFile(source);
    auto thermo = quarnet::CThermo::Create();
    CString error;
    if (quarnet::LoadStreamDocument(source, thermo, quarnet::CKalo::lfPixels, &error))
        quarnet::fuzz::UseThermogram(thermo);
    Saver saver;
    try
    {
        // Runs whether or not the load succeeded, and writes to a second file name, so source and
        // result stay apart.
        quarnet::RewriteStreamDocument(source, CString((WorkDir() + "/rewritten.zvk").c_str()), &saver);
    }
    catch (CException* e)
    {
        // The exception is caught by pointer, so the handler has to release it.
        e->Delete();
    }
    return 0;
}
