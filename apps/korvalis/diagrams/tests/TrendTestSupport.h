#pragma once
// What the trend tests share: frames of a sequence whose temperatures and times the test chooses
// (some of them unreadable), a main window whose progress display the test can cancel, and the
// program's application object so that the application mode can be set.

#include "DiagramTestSupport.h"

#include "basalt/CSV.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/UserInfo.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/diagrams/TrendDataCollectorMultiObject.h"
#include "korvalis/shell/KorvalisApp.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnet::trendtest
{
// An object's record as the text stream writes it, and a record read back into an object.
inline std::string Saved(const IPersistent& object)
{
    COStreamText out;
    object.Save(&out);
    return out.GetString().GetString();
}

inline void ReadInto(IPersistent& object, const std::string& text)
{
    CIStreamText in;
    in.OpenFromString(CString(text.c_str()), "test");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    object.Load(&in);
}

using diagramtest::DiagramTestDoc;

constexpr double kDay = 86400.0;
// 2024-01-01 00:00 UTC as a date.
constexpr double kEpoch = 45292.0;

// A frame of a sequence: a uniform temperature plus a ramp of `ramp` Kelvin from left to right,
// at a time in seconds after kEpoch. A broken frame cannot be read.
class TrendFrame : public CPreloadImage
{
public:
    TrendFrame(int index, double seconds, double kelvin, double ramp = 0, bool broken = false, int width = 16,
               int height = 12)
        : m_index(index), m_time(kEpoch + seconds / kDay), m_kelvin(kelvin), m_ramp(ramp), m_broken(broken),
          m_width(width), m_height(height)
    {
        quarnet::test::RegisterTestTypes();
    }
    CString GetPreImageClassId() override { return "sequence"; }
    int IsValid() override { return 1; }
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        ++loads;
        if (m_broken)
            return 0;
        thermo->m_typeId = quarnet::test::kLinearTypeId;
        thermo->m_width = m_width;
        thermo->m_height = m_height;
        if (!thermo->AllocRawData())
            return 0;
        const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
            {
                const double k = m_kelvin + (m_width > 1 ? m_ramp * x / (m_width - 1) : 0.0);
                thermo->m_raw[static_cast<size_t>(y) * stride + x] = static_cast<WORD>(k * 10 + 0.5);
            }
        thermo->m_rawMin = static_cast<WORD>(m_kelvin * 10);
        thermo->m_rawMax = static_cast<WORD>((m_kelvin + m_ramp) * 10);
        return 1;
    }
    CSize GetSize() override { return CSize(m_width, m_height); }
    CString GetPath(int* isFile = nullptr) override
    {
        if (isFile)
            *isFile = 0;
        return CString(("*frame" + std::to_string(m_index) + ".irsu").c_str());
    }
    CString GetStoragePath(int* isFile = nullptr) override { return GetPath(isFile); }
    CString GetFileName() override { return CString(("frame" + std::to_string(m_index) + ".irsu").c_str()); }
    DATE GetDateTime() override { return m_time; }
    const CThermo* GetHeader() override { return nullptr; }
    int HasAnnex() override { return 0; }
    int IsReserved() override { return 0; }

    void SetBroken(bool broken) { m_broken = broken; }
    int loads = 0;

private:
    int m_index;
    double m_time, m_kelvin, m_ramp;
    bool m_broken;
    int m_width, m_height;
};

// A main window whose progress display answers "cancelled" once a given number of steps passed.
class ProgressMainFrame : public CMDIFrameWnd, public IUserInfo
{
public:
    void ShowText(const CString&) override {}
    void BeginProgress(const CString& text, int, int) override
    {
        texts.push_back(text);
        steps = 0;
    }
    void SetProgress(int) override {}
    int Progress(double percent) override
    {
        if (percent < 100)
            ++steps;
        return cancelAfter >= 0 && steps > cancelAfter ? 0 : 1;
    }
    std::vector<CString> texts;
    int steps = 0;
    int cancelAfter = -1;
};

// The program's application with one thermogram document in a main window, as the diagram tests
// have it, and the frames the test gives it.
struct TrendFrameWindow
{
    test::ScopedQuarnetRoot root;
    KorvalisApp app;
    diagramtest::TestClasses classes;
    CZpDiagramFactory factory;
    ProgressMainFrame* main = nullptr;
    ThermoDoc* doc = nullptr;

    TrendFrameWindow()
    {
        InstallBasaltIntoWindowLayer();
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        RegisterKorvalisResources();
        afx::RegisterStrings(nullptr, {{diagramtest::DiagramFrame::kTemplateId, "\nImage\nImage\n\n\n\n"}});
        app.AddDocTemplate(new CMultiDocTemplate(diagramtest::DiagramFrame::kTemplateId, RUNTIME_CLASS(DiagramTestDoc),
                                                 RUNTIME_CLASS(ThermoFrame), RUNTIME_CLASS(ThermoView)));
        main = new ProgressMainFrame;
        main->LoadFrame(diagramtest::DiagramFrame::kTemplateId);
        app.m_pMainWnd = main;
        main->MoveWindow(0, 0, 1200, 900);
        main->ShowWindow(SW_SHOW);
        app.OnFileNew();
        auto* frame = dynamic_cast<ThermoFrame*>(main->MDIGetActive());
        auto* view = frame ? dynamic_cast<ThermoView*>(frame->GetActiveView()) : nullptr;
        doc = view ? view->GetThermoDocument() : nullptr;
        Pump();
    }
    ~TrendFrameWindow()
    {
        app.GetApplicationMode().SetMode(CApplicationMode::Analysis, 1);
        if (app.m_pMainWnd)
        {
            app.CloseAllDocuments(TRUE);
            main->DestroyWindow();
        }
        Pump();
    }
    TrendFrameWindow(const TrendFrameWindow&) = delete;
    TrendFrameWindow& operator=(const TrendFrameWindow&) = delete;

    static void Pump() { diagramtest::DiagramFrame::Pump(); }

    // Frames i = 0 .. count-1 at i * spacing seconds with kelvin(i); the first is shown.
    template <class Kelvin>
    std::vector<TrendFrame*> OpenFrames(int count, double spacing, Kelvin kelvin, double ramp = 0, int width = 16,
                                        int height = 12)
    {
        PreloadImageVector images;
        std::vector<TrendFrame*> frames;
        for (int i = 0; i < count; ++i)
        {
            auto* frame = new TrendFrame(i, i * spacing, kelvin(i), ramp, false, width, height);
            frames.push_back(frame);
            images.push_back(CRefcountPtr<CPreloadImage>(frame));
        }
        doc->GetImageSequence()->AppendFrames(images, 1);
        doc->SelectFrame(0);
        Pump();
        return frames;
    }
    std::vector<TrendFrame*> OpenFrames(int count, double spacing = 1.0)
    {
        return OpenFrames(count, spacing, [](int i) { return 300.0 + i; });
    }

    template <class T> T* Add(const AnaObjectClassInfoImpl<T>& info)
    {
        auto* object = static_cast<T*>(info.Create(doc->GetAnaObjectOwner(), -1));
        doc->GetAnalysisObjects()->AddObject(object);
        object->OnAdded();
        return object;
    }
    AnaPointObj* AddSpot(int x, int y)
    {
        auto* spot = static_cast<AnaPointObj*>(AnaPointObj::GetClassInfoStatic().Create(doc->GetAnaObjectOwner(), -1));
        doc->GetAnalysisObjects()->AddObject(spot);
        spot->SetPosition(POINT{x, y});
        spot->OnAdded();
        return spot;
    }
    AnaHistObj* AddRect(const CRect& rect)
    {
        auto* area = Add(classes.rect);
        area->SetRect(rect);
        return area;
    }
};

// The points of a source as the engine takes them (points it cannot place are left out).
inline std::vector<DiagramPoint> Points(IDiagramDataSource& source)
{
    std::vector<DiagramPoint> points;
    DiagramPointHandle handle = source.BeginPoints();
    while (handle && points.size() < 100000)
    {
        DiagramPoint p;
        source.NextPoint(handle, p.x, p.low, p.high);
        if (std::isfinite(p.x) && std::isfinite(p.low) && std::isfinite(p.high))
            points.push_back(p);
    }
    return points;
}

// A table written into memory.
class MemoryCsv : public CCSVBase
{
public:
    MemoryCsv() : CCSVBase("\t") {}
    int Eof() override { return 1; }
    char GetChar() override { return '\n'; }
    void PutString(const CString& text) override { out += text.GetString(); }
    std::vector<std::vector<std::string>> Rows() const
    {
        std::vector<std::vector<std::string>> rows;
        std::string line;
        for (char c : out + (out.empty() || out.back() == '\n' ? "" : "\n"))
        {
            if (c == '\r')
                continue;
            if (c != '\n')
            {
                line += c;
                continue;
            }
            std::vector<std::string> cells;
            std::string cell;
            for (char d : line)
                if (d == '\t')
                {
                    cells.push_back(cell);
                    cell.clear();
                }
                else
                    cell += d;
            cells.push_back(cell);
            rows.push_back(cells);
            line.clear();
        }
        return rows;
    }
    std::string out;
};
} // namespace quarnet::trendtest
