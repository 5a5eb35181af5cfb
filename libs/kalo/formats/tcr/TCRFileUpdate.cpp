#include "kalo/formats/tcr/TCRFileUpdate.h"

#include "basalt/CustomException.h"
#include "basalt/TempSiblingFile.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/formats/tcr/TCRDataSegments.h"
#include "kalo/formats/tcr/TCRImageBrisavoFile.h"
#include "win/Exception.h"
#include "win/File.h"
#include "win/FileSystem.h"

namespace quarnet::tcr
{

void UpdateTCRFile(const CThermo& thermo, const CString& path, const TCRFamilyOpener& open)
{
    SegmentList list;
    int platform = 0;
    int bigEndian = 0;
    {
        std::unique_ptr<CTCRSegmentFile> reader = open(path);
        if (reader->IsJpegForm())
        {
            // Rewriting the segments natively would replace the picture by a bare TC2 file.
            CString text;
            text.Format(TranslateText("The parameters of '%s' cannot be saved in the file: it is a JPEG picture "
                                      "that carries TC2 data.")
                            .GetString(),
                        path.GetString());
            throw new CCustomException(text);
        }
        platform = reader->GetPlatform();
        bigEndian = reader->IsBigEndian();
        reader->ReadAllRaw(list);
    }

    // Only the no-enlargement flag of the old extension survives.
    SegmentPtr old;
    for (const SegmentPtr& segment : list)
        if (segment->GetType() == kSegZVKExtension)
        {
            old = segment;
            break;
        }
    RemoveZVKExtensions(list);
    const auto* oldRaw = dynamic_cast<const CDataSegmentUnrecognizedData*>(static_cast<IDataSegment*>(old));
    list.push_back(SegmentPtr(CDataSegmentZVKExtension::FromThermo(thermo, oldRaw)));

    // A file the user may not change stays as it is, as it would where deleting it is refused.
    const DWORD attributes = GetFileAttributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        AfxThrowFileException(CFileException::accessDenied, 5, path);

    CTempSiblingFile temp(path);
    if (temp.m_targetPath.IsEmpty() || temp.m_tempPath.IsEmpty())
        AfxThrowFileException(CFileException::badPath, 3, path);
    {
        CFile file;
        CFileException error;
        if (!file.Open(temp.m_tempPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error))
            AfxThrowFileException(error.m_cause, error.m_lOsError, temp.m_tempPath);
        CTCRSegmentFileWriter writer(file, platform, bigEndian);
        writer.Write(list);
        file.Close();
    }
    // The old file is replaced in one step, only now that the new one is complete.
    temp.Commit();
}

void UpdateBrisavoFile(const CThermo& thermo, const CString& path)
{
    UpdateTCRFile(thermo, path,
                  [](const CString& p)
                  {
                      auto reader = std::make_unique<CTCRImageBrisavoFile>(p);
                      reader->CheckFamily();
                      return std::unique_ptr<CTCRSegmentFile>(std::move(reader));
                  });
}

} // namespace quarnet::tcr
