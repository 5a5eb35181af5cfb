#include "korvalis/reports/SequenceSaver.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "basalt/CustomException.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/UserInfo.h"
#include "basalt_desk/ExtendedMessageBox.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoRestorePoint.h"
#include "kalo/types/KaloSq.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/acquisition/RecordingLocationDialog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/StaticRegistrations.h"
#include "win/Exception.h"
#include "win/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace quarnet
{
namespace
{
constexpr const char* kLocationKey = "Location";
constexpr const char* kSeparatelyKey = "StoreFramesSeparately";

// Creates the folder and the folders above it (either separator); true when it exists afterwards.
bool CreateFolderPath(const CString& folder)
{
    const std::filesystem::path path(win::ToNativePath(folder).GetString());
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

// Asks whether to go on after a frame that could not be saved: Yes goes on, Cancel stops.
bool AskContinue(CWnd* parent, const CString& error)
{
    const CString question = TranslateText("ES064", "Continue?");
    const CString text = error.IsEmpty() ? question : error + "\n" + question;
    return ExtendedMessageBox(parent, text, MB_ICONWARNING, {{IDYES, CString()}, {IDCANCEL, CString()}}, IDYES) ==
           IDYES;
}
} // namespace

CRefcountPtr<RecordingLocation> LoadSequenceSaverLocation()
{
    CString text;
    int separately = 0;
    if (CWinApp* app = AfxGetApp())
    {
        text = app->GetProfileString(names::SequenceSaverSection, kLocationKey, "");
        separately = static_cast<int>(app->GetProfileInt(names::SequenceSaverSection, kSeparatelyKey, 0));
    }
    const int flags = separately ? 0 : RecordingLocation::kFramesInOneFile;
    CRefcountPtr<RecordingLocation> location;
    if (!text.IsEmpty())
        location = CRefcountPtr<RecordingLocation>(new RecordingLocation(text, flags));
    // A stored text without a folder or a name is no location; the default one serves instead.
    if (!location || !location->IsValid())
    {
        location = RecordingLocation::InitDefault(TranslateText("QV001788", "record"));
        location->SetFramesInOneFile(!separately);
    }
    return location;
}

void SaveSequenceSaverLocation(const RecordingLocation& location)
{
    if (CWinApp* app = AfxGetApp())
    {
        app->WriteProfileString(names::SequenceSaverSection, kLocationKey, location.GetPathPattern());
        app->WriteProfileInt(names::SequenceSaverSection, kSeparatelyKey,
                             location.HasFlag(RecordingLocation::kFramesInOneFile) ? 0 : 1);
    }
}

SequenceSaver::SequenceSaver(ThermoDoc* document, std::vector<int> frameIndices)
    : m_document(document), m_indices(std::move(frameIndices))
{
}

bool SequenceSaver::Run(CWnd* parent)
{
    if (!m_document || m_indices.empty())
        return false;
    const CRefcountPtr<RecordingLocation> loaded = LoadSequenceSaverLocation();
    RecordingLocationDialog dialog(*loaded, parent);
    if (dialog.DoModal() != IDOK)
        return false;
    const CRefcountPtr<RecordingLocation> chosen = dialog.GetLocation();
    if (!chosen->IsEqual(*loaded))
        SaveSequenceSaverLocation(*chosen);
    return Save(*chosen, parent);
}

bool SequenceSaver::Save(const RecordingLocation& location, CWnd* parent)
{
    if (!m_document)
        return false;
    CWaitCursor wait;
    auto* progress = dynamic_cast<IUserInfo*>(AfxGetMainWnd());
    if (progress)
        progress->BeginProgress(TranslateText("S0002", "Saving"), 0, 100);

    CRefcountPtr<RunningRecordingLocation> running(
        new RunningRecordingLocation(CRefcountPtr<RecordingLocation>(new RecordingLocation(location))));
    running->FindNextIndex(false);

    // What the user sees (corrections and palette range) goes with every saved frame.
    ThermoRestorePoint restore;
    if (CCorrectParameterSet* parameters = m_document->GetCorrectParameterSet())
        parameters->CreateRestorePoint(m_document->GetThermo(), restore);
    if (PalScale* scale = m_document->GetPalScale())
        CCorrectParameterSet::AddRestoreValues(*scale, restore);

    const bool oneFile = location.HasFlag(RecordingLocation::kFramesInOneFile);
    ImageSequence* set = m_document->GetImageSequence();
    CKaloSqWriter::factory* factory = nullptr;
    CRefcountPtr<CKaloSqWriter> writer;
    CString sequencePath;
    CString refused;
    bool first = true;
    bool result = true;
    try
    {
        const size_t count = m_indices.size();
        for (size_t i = 0; i < count; ++i)
        {
            CPreloadImage* image = set ? set->GetFrame(m_indices[i]) : nullptr;
            bool saved = false;
            CString error;
            if (image)
            {
                const CThermo* header = image->GetHeader();
                const double time = image->GetDateTime();
                const CString text = header ? header->GetMessageText() : CString();
                if (first)
                {
                    first = false;
                    if (oneFile)
                    {
                        CreateFolderPath(location.GetDirectory());
                        factory = CKaloSqManager::GetSequenceWriter();
                    }
                    else
                    {
                        // The frames of an earlier save stay as they are: a folder that exists is
                        // passed by.
                        CString path = running->MakeFreeFilePath(time, text, {CString()});
                        if (path.IsEmpty() || !CreateFolderPath(path))
                        {
                            if (path.IsEmpty())
                                path = running->MakeFilePath(time, text);
                            CString message;
                            message.Format(TranslateText("SD082", "Failed to create directory: '%s'.").GetString(),
                                           path.GetString());
                            throw new CCustomException(message);
                        }
                    }
                }
                if (oneFile)
                {
                    // An earlier sequence file is never overwritten: the writer makes its file new
                    // under the first free name and writes into that very file. One that could not
                    // be made is tried again with the next frame, under the same name unless it
                    // was taken meanwhile.
                    if (!writer && factory)
                        writer = running->ClaimSequenceFile(time, text, *factory, {}, sequencePath, refused);
                    if (writer)
                    {
                        saved = image->AppendTo(writer, &restore) != 0;
                        if (!saved)
                            error = image->GetLastError();
                    }
                    else
                        error = refused;
                }
                else
                {
                    saved = image->SaveWithRestorePoint(running->MakeFramePath(time, text), &restore, 1, 1) != 0;
                    if (!saved)
                        error = image->GetLastError();
                }
            }
            if (!saved && !AskContinue(parent, error))
            {
                result = false;
                break;
            }
            if (progress && !progress->Progress(static_cast<double>((i + 1) * 100 / count)))
                break;
        }
    }
    catch (CException* e)
    {
        // The framework's own error box: the exception's text with the error icon.
        const CString text = win::ExceptionMessage(e);
        e->Delete();
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }
    // The sequence file is whole only once it is closed; a failure there is not a success.
    if (writer && !writer->Close())
    {
        CString text = writer->GetLastError();
        if (text.IsEmpty())
            text.Format(TranslateText("Failed to create file: '%s'.").GetString(), sequencePath.GetString());
        ExtendedMessageBox(parent, text, MB_ICONERROR, {{IDOK, CString()}}, IDOK);
        result = false;
    }
    if (progress)
        progress->SetProgress(100);
    return result;
}
} // namespace quarnet
