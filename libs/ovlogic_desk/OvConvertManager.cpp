/*
 * Exports organiser images as ordinary pictures or rewrites them as ".zvki" files, one at a time.
 * Both ways take the measurement behind each item, read it through a short-lived holder, write a
 * file named after the image and collect the paths that failed for a single message. A step
 * counter runs alongside and can end the loop early, in which case the files already written stay
 * and are counted. The picture export asks once for format and folder, whereas the ".zvki"
 * conversion writes into the given folder and asks for each file it would replace.
 */
#include "ovlogic_desk/OvConvertManager.h"

#include "afx/MessageBox.h"
#include "basalt/Drawing.h"
#include "basalt/OStreamBinary.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ExportFileDialog.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "ovlogic/ImageReadOnce.h"
#include "ovlogic_desk/MeasurementDrawing.h"
#include "ovlogic_desk/OvStepWork.h"

#include <filesystem>
#include <string>

namespace quarnet
{
namespace
{
// Drops the folder and the last extension only: "shot.01.jpg" gives "shot.01".
CString OvConvertStem(const CString& path)
{
    return CString(std::filesystem::path(path.GetString()).stem().string().c_str());
}

// With an empty folder the result is the bare name, which Convert relies on when it has no folder
// to suggest.
CString OvConvertJoin(const CString& folder, const CString& name)
{
    return CString((std::filesystem::path(folder.GetString()) / name.GetString()).string().c_str());
}

// One message naming what could not be converted.
void ReportOvConvertFailures(const std::vector<CString>& failed)
{
    if (failed.empty())
        return;
    CString text = CTranslatorCSV::Instance().Translate("OV0447", "These images could not be converted:");
    for (const CString& path : failed)
        text += "\n" + CString(std::filesystem::path(path.GetString()).filename().string().c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// Compares without regard to case, so ".ZVKI" matches too. The cast to unsigned char is needed
// because tolower is undefined for negative values, which a plain char may hold.
bool IsZvkiPath(const CString& path)
{
    std::string ext = std::filesystem::path(path.GetString()).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".zvki";
}
} // namespace

BOOL COvConvertManager::CanConvert(const std::vector<COvShellItemRef>& items)
{
    for (const COvShellItemRef& item : items)
        if (item && item->GetMeasurement())
            return TRUE;
    return FALSE;
}

int COvConvertManager::ConvertTo(const std::vector<COvShellItemRef>& items, const CString& targetFolder, int format,
                                 std::vector<CString>* failed)
{
    // A format that is neither JPEG nor BMP gets the PNG extension.
    const char* ext = format == CDrawingExporter::FormatJpeg  ? ".jpg"
                      : format == CDrawingExporter::FormatBmp ? ".bmp"
                                                              : ".png";
    int written = 0;
    // One image after the other, each given back once written, the program answering meanwhile.
    COvStepWork work(CTranslatorCSV::Instance().Translate("OVL0143", "Exporting images"),
                     static_cast<int>(items.size()), nullptr);
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Empty items and items without a measurement are passed over: they count neither as
        // written nor as failed.
        if (CMeasurementPtr measurement = items[i] ? items[i]->GetMeasurement() : nullptr)
        {
            const CString target = OvConvertJoin(targetFolder, OvConvertStem(measurement->GetPath()) + ext);
            // The holder's scope ends before the step is reported below, so one image is let go
            // before the next is read.
            const CImageReadOnce image(measurement);
            bool ok = image.Get() != nullptr;
            if (ok)
            {
                CMeasurementDrawing drawing(image.Get(), 1.0, 0);
                ok = CDrawingExporter(&drawing).SaveBitmap(target, format);
            }
            if (ok)
                ++written;
            else if (failed)
                failed->push_back(measurement->GetPath());
        }
        // Reported for skipped items as well, so the count reaches the total given to the counter.
        // On a stop the remaining images are not listed as failures.
        if (!work.Done(static_cast<int>(i + 1)))
            break;
    }
    GiveBackFreedMemory();
    return written;
}

int COvConvertManager::Convert(const std::vector<COvShellItemRef>& items, const COvFolderItemRef& folder, CWnd* parent)
{
    CMeasurementPtr first;
    // The assignment inside the condition is intended: the loop stops at the first item that has a
    // measurement, whose name the dialog then suggests.
    for (const COvShellItemRef& item : items)
        if ((first = item ? item->GetMeasurement() : nullptr))
            break;
    if (!first)
        return 0;
    CString folderPath;
    if (folder)
        folder->GetSystemPath(folderPath);
    // The order of these entries fixes the meaning of the filter index, which counts from 1; the
    // choice of format below must follow the same order.
    const CString filter = "PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp||";
    int filterIndex = 1;
    CString chosen;
    if (!ExportFileDialog(parent, filter, filterIndex, OvConvertJoin(folderPath, OvConvertStem(first->GetPath())),
                          chosen))
        return 0;
    const int format = filterIndex == 2   ? CDrawingExporter::FormatJpeg
                       : filterIndex == 3 ? CDrawingExporter::FormatBmp
                                          : CDrawingExporter::FormatPng;
    // Only the folder of the chosen path is used, since each image keeps its own name: choosing
    // "out/x.png" for a.zvki and b.zvki writes "out/a.png" and "out/b.png".
    const CString target = CString(std::filesystem::path(chosen.GetString()).parent_path().string().c_str());
    std::vector<CString> failed;
    const int written = ConvertTo(items, target, format, &failed);
    ReportOvConvertFailures(failed);
    return written;
}

BOOL COvConvertZVKManager::CanConvert(const std::vector<COvShellItemRef>& items)
{
    for (const COvShellItemRef& item : items)
        if (CMeasurementPtr measurement = item ? item->GetMeasurement() : nullptr)
            if (!IsZvkiPath(measurement->GetPath()))
                return TRUE;
    return FALSE;
}

BOOL COvConvertZVKManager::ConvertFile(CMeasurement& measurement, const CString& target, CString& error)
{
    // The image must be loaded and have a thermogram before a file is created, so a failure here
    // leaves the disk untouched.
    if (!measurement.LoadImage() || !measurement.GetThermo())
    {
        error = measurement.GetLoadError();
        return FALSE;
    }
    const std::filesystem::path file(target.GetString());
    // The data goes into a neighbour of the target, "a.zvki.tmp" for "a.zvki", so an existing
    // target stays whole until the new file is complete.
    std::filesystem::path temp = file;
    temp += ".tmp";
    std::error_code fsError;
    // The stream and its writer live inside this block, so they are destroyed before the rename
    // or, after an exception, before the removal; an open file could block either on Windows.
    try
    {
        COStreamBinary out(temp.string().c_str());
        CImageStreamWriter writer(&out, 1);
        writer.WriteKaloImage(measurement.GetThermo());
        // Closed inside the try, so that an exception while the file is being finished also leads
        // to the clean-up below.
        writer.Close();
    }
    catch (...)
    {
        std::filesystem::remove(temp, fsError);
        error = CTranslatorCSV::Instance().Translate("OV0448", "The file cannot be written.");
        return FALSE;
    }
    std::filesystem::rename(temp, file, fsError);
    if (fsError)
    {
        // This call overwrites the error code, which is harmless as the rename's result has
        // already been tested.
        std::filesystem::remove(temp, fsError);
        error = CTranslatorCSV::Instance().Translate("OV0448", "The file cannot be written.");
        return FALSE;
    }
    return TRUE;
}

int COvConvertZVKManager::ConvertUI(const std::vector<COvShellItemRef>& items, const COvFolderItemRef& folder,
                                    CWnd* parent)
{
    CString folderPath;
    // Without a folder that has a path in the file system there is nowhere to write, and the
    // answer is 0 with no message.
    if (!folder || !folder->GetSystemPath(folderPath))
        return 0;
    std::vector<CString> failed;
    int written = 0;
    {
        // One image after the other, each given back once written, the program answering meanwhile.
        COvStepWork work(CTranslatorCSV::Instance().Translate("OVL0144", "Converting images"),
                         static_cast<int>(items.size()), parent);
        for (size_t i = 0; i < items.size(); ++i)
        {
            CMeasurementPtr measurement = items[i] ? items[i]->GetMeasurement() : nullptr;
            if (measurement && !IsZvkiPath(measurement->GetPath()))
            {
                const CString target = OvConvertJoin(folderPath, OvConvertStem(measurement->GetPath()) + ".zvki");
                // With an error code passed in, the test does not throw; if it fails, the file
                // counts as absent and no question is asked.
                std::error_code exists;
                bool convert = true;
                if (std::filesystem::exists(target.GetString(), exists))
                {
                    // The name goes in by replacement: a translated text is no format string.
                    CString question = CTranslatorCSV::Instance().Translate("OV0449", "%s already exists. Replace it?");
                    question.Replace("%s", std::filesystem::path(target.GetString()).filename().string().c_str());
                    // Answering No keeps the existing file and passes over the image, which then
                    // counts neither as written nor as failed.
                    convert = AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
                }
                if (convert)
                {
                    const CImageReadOnce image(measurement);
                    CString error;
                    // The reading is checked first, so ConvertFile is not called without an image;
                    // either failure puts the path on the list.
                    if (image.Get() && ConvertFile(*image.Get(), target, error))
                        ++written;
                    else
                        failed.push_back(measurement->GetPath());
                }
            }
            if (!work.Done(static_cast<int>(i + 1)))
                break;
        }
    }
    GiveBackFreedMemory();
    // Told once the work is over: what the user did during it was not aimed at this message.
    ReportOvConvertFailures(failed);
    return written;
}
} // namespace quarnet
