// Feeds arbitrary bytes to the HTML report as its template, over an image with spots, an area and
// a line: the count and the writing pass must end, whatever the lines, tags and list blocks, and
// leave behind nothing but the page and its pictures, which go after each run.
#include "afx/ModalHook.h"
#include "basalt/ScreenDPIInfo.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/reports/HtmlReport.h"
#include "shell/ShellExecute.h"
#include "testsupport/FuzzRuntimeFolder.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace
{
using namespace quarnet;

struct Setup
{
    ThermoDoc* document = nullptr;

    Setup()
    {
        test::EnsureFuzzRuntimeFolder("html_template");
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        // Every message box answers OK and the desktop takes every page without opening it.
        afx::SetModalHook(
            [](const afx::ModalRequest&, afx::ModalAnswer& answer)
            {
                answer.result = IDOK;
                return true;
            });
        shell::SetOpenHook([](const CString&, const CString&) { return true; });
        document = new ThermoDoc;
        document->ShowLiveImage(testing::GradientImage::Make(40, 30), 1);
        CThermo* thermo = document->GetThermo();
        AnalysisObjects* objects = document->GetAnalysisObjects();
        for (POINT p : {POINT{1, 1}, POINT{30, 20}})
        {
            auto* spot = new AnaPointObj(document->GetAnaObjectOwner(), -1, p);
            objects->AddObject(spot);
            spot->Calculate(thermo);
        }
        auto* area = new AnaHistObj(document->GetAnaObjectOwner(), -1, e_HistRect, CRect(2, 2, 20, 20));
        area->UpdateGeometry(thermo->GetImageRect());
        objects->AddObject(area);
        area->Calculate(thermo);
        auto* line = new AnaProfObj(document->GetAnaObjectOwner(), -1, e_ProfLine, CRect(0, 0, 1, 1));
        line->SetEndPoints({0, 5}, {30, 25});
        line->UpdateGeometry(thermo->GetImageRect());
        line->Calculate(thermo);
        objects->AddObject(line);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    const std::string base =
        std::filesystem::temp_directory_path().string() + "/html_template_" + std::to_string(::getpid());
    std::filesystem::create_directories(base + "/page_data");
    {
        std::ofstream out(base + "/template.html", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    HtmlReport report;
    report.SetTemplatePath((base + "/template.html").c_str());
    report.SetOutputPath((base + "/page.html").c_str());
    report.SetDataFolder((base + "/page_data").c_str(), "page_data");
    const auto counted = report.Generate(true);
    const auto written = report.Generate(false);
    // Weights only add up; a pass that ran leaves its page.
    if (counted.first < 0 || counted.second < 0 || written.first < 0 || written.second < 0)
        __builtin_trap();
    if (written.first != INT_MAX && !std::filesystem::exists(base + "/page.html"))
        __builtin_trap();
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return 0;
}
