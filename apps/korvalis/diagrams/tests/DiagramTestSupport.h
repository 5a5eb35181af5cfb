/*
 * Builds a running application around a single document, so that a diagram test needs neither an
 * image file nor a user. DiagramFrame registers the test classes, opens the document through its
 * template and loads a GradientImage into it; Add then makes analysis objects from the class infos
 * in TestClasses. The objects answer from plain vectors, so a test can work out the expected
 * figures by hand. Posted messages wait until Pump runs, which is why tests call it after opening,
 * changing or closing windows.
 */
#pragma once
// What the diagram tests share: a thermogram of a diagonal gradient, analysis objects whose values
// the tests choose, and a main window with one thermogram document made as File New makes it.

#include "afx/MDIFrameWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/analysis/AnaDiagramValues.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnaRectObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/diagrams/ZpDiagramFactory.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/shell/KorvalisResources.h"
#include "testsupport/TempRoot.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace quarnet::diagramtest
{
// A diagonal gradient of the linear test type (Kelvin = raw / 10), 280 K top left to 340 K
// bottom right.
class GradientImage : public CPreloadImage
{
public:
    GradientImage(int width, int height) : m_width(width), m_height(height) { quarnet::test::RegisterTestTypes(); }
    CString GetPreImageClassId() override { return "single"; }
    int IsValid() override { return 1; }
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        thermo->m_typeId = quarnet::test::kLinearTypeId;
        thermo->m_width = m_width;
        thermo->m_height = m_height;
        // AllocRawData takes no arguments, so the type and size have to be in the thermogram
        // before the call.
        if (!thermo->AllocRawData())
            return 0;
        // Rows are stepped by the thermogram's own row width, which need not equal m_width.
        const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
        // The largest x + y, at least 1 so that a 1 by 1 image does not divide by zero. For 64 by
        // 48 it is 110: pixel (55, 0) gets 2800 + 600 * 55 / 110 = 3100, which is 310 K.
        const int span = std::max(m_width + m_height - 2, 1);
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                thermo->m_raw[static_cast<size_t>(y) * stride + x] = static_cast<WORD>(2800 + 600 * (x + y) / span);
        thermo->m_rawMin = 2800;
        thermo->m_rawMax = 3400;
        std::strncpy(thermo->m_fileTitle, "gradient.irsu", sizeof(thermo->m_fileTitle) - 1);
        return 1;
    }
    CSize GetSize() override { return CSize(m_width, m_height); }
    CString GetPath(int* isFile = nullptr) override
    {
        // The caller may pass null; otherwise 0 tells it that the path names no file.
        if (isFile)
            *isFile = 0;
        return "*gradient.irsu";
    }
    CString GetStoragePath(int* isFile = nullptr) override { return GetPath(isFile); }
    CString GetFileName() override { return "gradient.irsu"; }
    DATE GetDateTime() override { return 0; }
    const CThermo* GetHeader() override { return nullptr; }
    int HasAnnex() override { return 0; }
    int IsReserved() override { return 0; }

private:
    int m_width, m_height;
};

// An empty vector gives three zeros, as there is no element to dereference or count to divide by.
// The default samples 20, 25, 30, 28, 22 give 20, 30 and 125 / 5 = 25.
inline void MinMaxAvg(const std::vector<double>& v, double& lo, double& hi, double& avg)
{
    lo = hi = avg = 0;
    if (v.empty())
        return;
    lo = *std::min_element(v.begin(), v.end());
    hi = *std::max_element(v.begin(), v.end());
    avg = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

// A line whose samples the test sets.
class TestLine : public AnaProfObj
{
public:
    using AnaProfObj::AnaProfObj;
    std::vector<double> GetProfileTemperatures() const override { return samples; }
    void GetMinMaxAvg(double& lo, double& hi, double& avg) override { MinMaxAvg(samples, lo, hi, avg); }
    std::vector<double> samples{20, 25, 30, 28, 22};
};

// An area whose pixel temperatures the test sets.
class TestArea : public AnaObject, public IDiagramObject
{
public:
    using AnaObject::AnaObject;
    std::vector<double> GetAreaTemperatures() const override { return values; }
    void GetMinMaxAvg(double& lo, double& hi, double& avg) override { MinMaxAvg(values, lo, hi, avg); }
    std::vector<double> values{20, 25, 30, 28, 22};
};

// The test classes stand in for the program's own while a fixture lives.
struct TestClasses
{
    AnaObjectClassInfoImpl<TestLine> line{"line", e_ProfLine, nullptr};
    AnaObjectClassInfoImpl<TestArea> area{"ellipse", e_HistEllipse, nullptr};
    // Rectangles are histogram areas, as the program's are.
    AnaObjectClassInfoImpl<AnaHistObj> rect{"rect", e_HistRect, nullptr};
    // The registry is given the addresses of members, so this object must stay where it is until
    // the destructor has unregistered them.
    TestClasses()
    {
        RegisterAnaObjectClass(&line);
        RegisterAnaObjectClass(&area);
        RegisterAnaObjectClass(&rect);
    }
    ~TestClasses()
    {
        UnregisterAnaObjectClass(&line);
        UnregisterAnaObjectClass(&area);
        UnregisterAnaObjectClass(&rect);
    }
};

// Adds dynamic creation, which the document template needs to make the document from its runtime
// class.
class DiagramTestDoc : public ThermoDoc
{
    DECLARE_DYNCREATE(DiagramTestDoc)
};

// A main window with one thermogram document showing a gradient, and the diagram factory.
struct DiagramFrame
{
    static constexpr UINT kTemplateId = 7410;
    // Members are destroyed in reverse order: the factory goes first, then the class
    // registrations, the application and the root.
    test::ScopedQuarnetRoot root;
    CWinApp app{"DiagramTest"};
    TestClasses classes;
    CZpDiagramFactory factory;
    CMDIFrameWnd* main = nullptr;
    ThermoDoc* doc = nullptr;

    explicit DiagramFrame(int w = 64, int h = 48)
    {
        InstallBasaltIntoWindowLayer();
        // A fixed resolution keeps pixel sizes the same on any screen.
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        RegisterKorvalisResources();
        afx::RegisterStrings(nullptr, {{kTemplateId, "\nImage\nImage\n\n\n\n"}});
        app.AddDocTemplate(new CMultiDocTemplate(kTemplateId, RUNTIME_CLASS(DiagramTestDoc), RUNTIME_CLASS(ThermoFrame),
                                                 RUNTIME_CLASS(ThermoView)));
        main = new CMDIFrameWnd;
        main->LoadFrame(kTemplateId);
        // Set before OnFileNew, because the document's child frame is created inside the
        // application's main window.
        app.m_pMainWnd = main;
        main->MoveWindow(0, 0, 1200, 900);
        main->ShowWindow(SW_SHOW);
        app.OnFileNew();
        // Each step passes null on, so a failed File New leaves doc null instead of crashing here.
        auto* frame = dynamic_cast<ThermoFrame*>(main->MDIGetActive());
        auto* view = frame ? dynamic_cast<ThermoView*>(frame->GetActiveView()) : nullptr;
        doc = view ? view->GetThermoDocument() : nullptr;
        if (doc)
            doc->ShowLiveImage(CRefcountPtr<CPreloadImage>(new GradientImage(w, h)), 1);
        Pump();
    }
    ~DiagramFrame()
    {
        if (app.m_pMainWnd)
        {
            // Documents close while the main window still exists; the window goes after them.
            app.CloseAllDocuments(TRUE);
            main->DestroyWindow();
        }
        // Handles what closing has posted while the application and the factory are still alive.
        Pump();
    }
    DiagramFrame(const DiagramFrame&) = delete;
    DiagramFrame& operator=(const DiagramFrame&) = delete;

    static void Pump()
    {
        afx::PumpPending();
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    template <class T> T* Add(const AnaObjectClassInfoImpl<T>& info)
    {
        // Needs a document, so doc must not be null. The cast holds because the info is typed for
        // the class it creates.
        auto* object = static_cast<T*>(info.Create(doc->GetAnaObjectOwner(), -1));
        doc->GetAnalysisObjects()->AddObject(object);
        object->OnAdded();
        return object;
    }
    std::vector<AnaObject*> Objects() const { return doc->GetAnalysisObjects()->GetObjects(); }
};
} // namespace quarnet::diagramtest
