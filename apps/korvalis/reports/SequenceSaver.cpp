#include "korvalis/reports/SequenceSaver.h"

#include "afx/CommonDialogs.h"
#include "afx/MessageBox.h"
#include "kalo/core/PreloadImage.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/FileSystem.h"

#include <string>

namespace quarnet
{
SequenceSaver::SequenceSaver(ThermoDoc* document, std::vector<int> frameIndices)
    : m_document(document), m_indices(std::move(frameIndices))
{
}

int SequenceSaver::Run(CWnd* parent)
{
    if (!m_document || m_indices.empty())
        return 0;
    CFolderPickerDialog picker(nullptr, 0, parent);
    if (picker.DoModal() != IDOK || picker.GetFolderPath().IsEmpty())
        return -1;
    CString folder = picker.GetFolderPath();
    if (folder.Right(1) != "/" && folder.Right(1) != "\\")
        folder += "/";
    ImageSequence* set = m_document->GetImageSequence();
    int written = 0;
    int skipped = 0;
    for (int index : m_indices)
    {
        CPreloadImage* frame = set->GetFrame(index);
        int isFile = 0;
        const CString source = frame ? frame->GetPath(&isFile) : CString();
        const CString name = frame ? frame->GetFileName() : CString();
        if (!frame || !isFile || name.IsEmpty() || !::CopyFile(source, folder + name, TRUE))
        {
            ++skipped;
            continue;
        }
        ++written;
    }
    if (skipped)
    {
        CString text;
        text.Format("%d of %d images could not be saved.", skipped, static_cast<int>(m_indices.size()));
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    return written;
}
} // namespace quarnet
