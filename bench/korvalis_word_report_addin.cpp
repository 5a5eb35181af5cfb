// The report add-in's side of the korvalis_word_report benchmark: its factory over the word
// processor's object model and its report picture class served by the benchmark.
#include "skandor_addin/content/ReportClipart.h"
#include "skandor_addin/word/ReportDocumentManager.h"
#include "skandor_addin/word/WordReportFactory.h"

#include "com/Activation.h"
#include "com/ClassFactory.h"
#include "win/Error.h"
#include "win/Registry.h"
#include "word/Word.h"

#include <cstring>
#include <string>

namespace quarnet::bench
{
namespace
{
// Writes the unnamed default value of a key below HKEY_CLASSES_ROOT, creating the key if needed. A
// key that can't be opened is passed over without a message.
void SetReportBenchClassDefault(const std::string& path, const char* text)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The size of a REG_SZ value counts its closing null: the 28 characters of the program id are
    // stored as 29 bytes.
    RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1));
    RegCloseKey(key);
}
} // namespace

CRefcountPtr<IReportFactory> MakeAddinReportFactory()
{
    // The two entries link the program id to the class id and back, so a look-up works from either
    // side.
    SetReportBenchClassDefault("SkandorAddin.ThermoClipart.1\\CLSID", "{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}");
    SetReportBenchClassDefault("CLSID\\{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}\\ProgID", "SkandorAddin.ThermoClipart.1");
    CComPtr<IClassFactory> classFactory;
    CComClassFactory::CreateFactory<CComClassFactory>(&com::CreateComObject<CComReportClipart>, nullptr,
                                                      IID_IClassFactory, reinterpret_cast<void**>(&classFactory));
    DWORD cookie = 0;
    // From here on COM creates this class through the factory above, inside this process.
    // MULTIPLEUSE lets one registration serve any number of requests.
    CoRegisterClassObject(CLSID_ThermoClipart, classFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    CComPtr<IDispatch> application;
    word::GetApplication(&application);
    // The document manager and the factory must work on the same application object, so both get
    // this one.
    CRefcountPtr<CReportDocumentManager> documents(new CReportDocumentManager(application));
    return CRefcountPtr<IReportFactory>(new CWordReportFactory(application, documents));
}
} // namespace quarnet::bench
