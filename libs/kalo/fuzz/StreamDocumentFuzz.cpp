// Feeds arbitrary bytes as a thermogram document stream to the recognition, the load and the
// rewrite with new annex records.
#include "basalt/Stream.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// One temporary folder per process, serving as QUARNET_ROOT too, so nothing outside it is read.
const std::string& WorkDir()
{
    static const std::string dir = []
    {
        char pattern[] = "/tmp/stream_document_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string path = made ? made : "/tmp";
        setenv("QUARNET_ROOT", path.c_str(), 1);
        quarnet::test::RegisterTestTypes(true);
        return path;
    }();
    return dir;
}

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
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const CString source(path.c_str());
    quarnet::IsStreamDocumentFile(source);
    auto thermo = quarnet::CThermo::Create();
    CString error;
    quarnet::LoadStreamDocument(source, thermo, quarnet::CKalo::lfPixels, &error);
    Saver saver;
    try
    {
        quarnet::RewriteStreamDocument(source, CString((WorkDir() + "/rewritten.zvk").c_str()), &saver);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 0;
}
