#pragma once
// What the clipart, shape and section tests share: the clipart class registered as the module
// registers it (served by the test program's own copy), a document of the word processor that
// quits with the test, clipart traits, frame data that records what it was asked for, and a
// floating shape holding a clipart.

#include "FakeShapes.h"
#include "skandor_addin/content/ClipartCreationContext.h"
#include "skandor_addin/content/LegacyPlaceHolder.h"
#include "skandor_addin/content/ReportClipart.h"
#include "skandor_addin/word/WordCalls.h"

#include "com/Activation.h"
#include "com/AtlCom.h"
#include "com/ClassFactory.h"
#include "com/DispatchProxy.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportDataProvider.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/tests/support/TestReportProviders.h"
#include "win/Registry.h"
#include "word/Word.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quarnet::test
{
using namespace word::dispid;
using wordcall::Arg;

inline const char kProgId[] = "SkandorAddin.ThermoClipart.1";
inline const char kClassKey[] = "CLSID\\{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}";

inline void SetDefault(const std::string& path, const char* text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(strlen(text) + 1));
    RegCloseKey(key);
}

inline const char kPlaceHolderProgId[] = "ZvkReport.PlaceHolder.1";
inline const char kPlaceHolderClassKey[] = "CLSID\\{5C21B3E1-5F4D-4767-AB9D-BE9EAC2346CE}";

// The earlier report system's placeholder class as the module registers it, served by this
// program's own copy of it.
class RegisteredPlaceHolder
{
public:
    RegisteredPlaceHolder()
    {
        SetDefault(std::string(kPlaceHolderProgId) + "\\CLSID", "{5C21B3E1-5F4D-4767-AB9D-BE9EAC2346CE}");
        SetDefault(std::string(kPlaceHolderClassKey) + "\\ProgID", kPlaceHolderProgId);
        CComPtr<IClassFactory> factory;
        EXPECT_EQ(CComClassFactory::CreateFactory<CComClassFactory>(
                      &com::CreateComObject<SkandorLegacy542::CLegacyPlaceHolder>, nullptr, IID_IClassFactory,
                      reinterpret_cast<void**>(&factory)),
                  S_OK);
        EXPECT_EQ(CoRegisterClassObject(CLSID_LegacyPlaceHolder, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &m_cookie),
                  S_OK);
    }
    ~RegisteredPlaceHolder()
    {
        CoRevokeClassObject(m_cookie);
        DeleteRegistryTree(HKEY_CLASSES_ROOT, kPlaceHolderProgId);
        DeleteRegistryTree(HKEY_CLASSES_ROOT, kPlaceHolderClassKey);
    }

private:
    DWORD m_cookie = 0;
};

// The clipart class as the module registers it (with the earlier system's placeholder, which the
// converters look for in every document), served by this program's own copy of it.
class RegisteredClipart
{
public:
    RegisteredClipart()
    {
        SetDefault(std::string(kProgId) + "\\CLSID", "{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}");
        SetDefault(std::string(kClassKey) + "\\ProgID", kProgId);
        CComPtr<IClassFactory> factory;
        EXPECT_EQ(CComClassFactory::CreateFactory<CComClassFactory>(&com::CreateComObject<CComReportClipart>, nullptr,
                                                                    IID_IClassFactory,
                                                                    reinterpret_cast<void**>(&factory)),
                  S_OK);
        EXPECT_EQ(
            CoRegisterClassObject(CLSID_ThermoClipart, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie),
            S_OK);
    }
    ~RegisteredClipart()
    {
        CoRevokeClassObject(m_cookie);
        DeleteRegistryTree(HKEY_CLASSES_ROOT, kProgId);
        DeleteRegistryTree(HKEY_CLASSES_ROOT, kClassKey);
    }

private:
    RegisteredPlaceHolder m_placeHolder;
    DWORD m_cookie = 0;
};

class WordDocument
{
public:
    WordDocument()
    {
        EXPECT_EQ(word::GetApplication(&application), S_OK);
        document = wordcall::Object(wordcall::Object(application, AppDocuments), DocsAdd);
        wordcall::Put(wordcall::Object(document, DocContent), RangeText, Arg("first\rsecond"));
    }
    ~WordDocument()
    {
        SilentCloseWordDocument(document);
        com::InvokeByDispid(application, AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
    }
    CComPtr<IDispatch> Range(long start, long end) { return wordcall::Object(document, DocRange, {start, end}); }
    CComPtr<IDispatch> Content() { return wordcall::Object(document, DocContent); }

    CComPtr<IDispatch> application;
    CComPtr<IDispatch> document;
};

inline CReportClipartTraits Traits(const char* id, int imageIndex)
{
    CReportClipartTraits traits(id, id, "", 0xFFFFFF, 0, SIZE{40, 30}, 0, 0);
    traits.SetImageIndex(imageIndex);
    return traits;
}

// What a frame's data was asked for; it renders no picture and hands out the values it is given.
class RecordingFrameData : public IReportFrameData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    int GetImage(const CReportFrameDataImageParams& params, ::IStream*) override
    {
        requests.push_back(params.GetTraits().clipartId.GetString() + std::string(":") +
                           std::to_string(params.GetTraits().infraredImageIndex) + ":" +
                           std::to_string(params.GetObjectIndex()));
        sizes.push_back(params.GetPictureSize());
        return 0;
    }
    void GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out) override { out = values; }
    void GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out) override { out = notations; }
    CRefcountPtr<CReportFieldValueCollection> values;
    CRefcountPtr<CNotationsTableData> notations;
    std::vector<std::string> requests;
    std::vector<SIZE> sizes;
};

// A control made directly, and a floating shape (or group member) that holds it.
inline CComPtr<IDispatch> FloatingClipart(const CReportClipartTraits& traits)
{
    ClipartCreationContext::Instance().SetNextTraits(traits);
    CComPtr<IDispatch> control;
    EXPECT_EQ(com::CreateComObject<CComReportClipart>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)),
              S_OK);
    CComPtr<IDispatch> format =
        ScriptedDispatch::Make({{OLEFormatClassType, ScriptedDispatch::Text(u"SkandorAddin.ThermoClipart.1")},
                                {OLEFormatObject, ScriptedDispatch::Object(control)}});
    return ScriptedDispatch::Make({{500, ScriptedDispatch::Object(format)},
                                   {ShapeWidth, ScriptedDispatch::Long(30)},
                                   {ShapeHeight, ScriptedDispatch::Long(15)}});
}
} // namespace quarnet::test
