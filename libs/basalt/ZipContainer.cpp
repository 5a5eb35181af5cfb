/*
 * Gives callers whole-entry access to a ZIP archive: find by name, read into a vector, add from
 * memory. CZipFile passes the archive kit's file calls on to the caller's CFile, and CZipContainer
 * owns that adapter together with the archive working on it. A failed open, read or add discards
 * the archive before the exception goes on, so queued additions are lost and later operations are
 * refused. Additions reach the file when the container is closed or destroyed.
 */
#include "basalt/ZipContainer.h"

#include "win/Exception.h"
#include "win/File.h"

namespace quarnet
{

void CZipFile::Flush()
{
    m_file->Flush();
}

ULONGLONG CZipFile::GetPosition() const
{
    return m_file->GetPosition();
}

ULONGLONG CZipFile::Seek(LONGLONG offset, int from)
{
    return m_file->Seek(offset, static_cast<UINT>(from));
}

ULONGLONG CZipFile::GetLength() const
{
    return m_file->GetLength();
}

void CZipFile::SetLength(ULONGLONG length)
{
    m_file->SetLength(length);
}

CString CZipFile::GetFilePath() const
{
    try
    {
        return m_file->GetFilePath();
    }
    catch (CException* e)
    {
        // The path is wanted only for messages, so a file that has none yields an empty string.
        e->Delete();
        return CString();
    }
}

UINT CZipFile::Read(void* buffer, UINT count)
{
    return m_file->Read(buffer, count);
}

void CZipFile::Write(const void* buffer, UINT count)
{
    m_file->Write(buffer, count);
}

bool CZipFile::IsClosed() const
{
    return m_file->m_hFile == CFile::hFileNull;
}

CZipContainer::CZipContainer(const CString& path) : m_mode(0)
{
    m_archive = std::make_unique<CZipArchive>();
    m_archive->SetCaseSensitivity(false);
    try
    {
        m_archive->Open(path);
    }
    catch (CException*)
    {
        CloseAfterException();
        throw;
    }
}

CZipContainer::CZipContainer(CFile* file, int mode) : m_mode(mode)
{
    m_file = std::make_unique<CZipFile>(file);
    m_archive = std::make_unique<CZipArchive>();
    m_archive->SetCaseSensitivity(false);
    try
    {
        m_archive->Open(*m_file, mode == 0   ? CZipArchive::zipOpenReadOnly
                                 : mode == 2 ? CZipArchive::zipCreate
                                             : CZipArchive::zipOpen);
    }
    catch (CException*)
    {
        // The destructor does not run when a constructor throws, so the archive and its adapter
        // are released here.
        CloseAfterException();
        throw;
    }
}

CZipContainer::~CZipContainer()
{
    Close();
}

void CZipContainer::CloseAfterException()
{
    if (m_archive)
        m_archive->Close(CZipArchive::afAfterException);
    // The archive keeps a reference to the adapter, so it goes first. Default destruction would
    // take the members in the opposite order.
    m_archive.reset();
    m_file.reset();
}

void CZipContainer::Close()
{
    if (m_archive)
    {
        try
        {
            m_archive->Close(CZipArchive::afNoException, m_mode != 0);
        }
        catch (CException* e)
        {
            // A failed write leaves the archive open, so it is discarded here. The exception ends
            // here because the destructor also comes this way.
            CloseAfterException();
            e->Delete();
        }
        m_archive.reset();
    }
    m_file.reset();
}

void CZipContainer::CheckOpen() const
{
    if (!m_archive)
        AfxThrowInvalidArgException();
}

int CZipContainer::FindFile(const CString& name)
{
    CheckOpen();
    const ZIP_INDEX_TYPE index = m_archive->FindFile(name, CZipArchive::ffDefault);
    return index == ZIP_FILE_INDEX_NOT_FOUND ? -1 : static_cast<int>(index);
}

void CZipContainer::ReadFile(int index, std::vector<unsigned char>* data)
{
    CheckOpen();
    try
    {
        // Checked before the cast to 16 bits, which would turn 65536 into 0 and read the first
        // entry. The -1 of FindFile is refused here too, and that closes the container.
        if (index < 0 || index >= ZIP_FILE_INDEX_NOT_FOUND)
            throw new CZipException(CZipException::noSuchEntry, CString(), CString());
        CZipMemFile memory(1024);
        m_archive->ExtractFile(static_cast<ZIP_INDEX_TYPE>(index), memory, true, 65536);
        const size_t length = static_cast<size_t>(memory.GetLength());
        // Filled only after the whole entry has been unpacked, so a failure leaves the caller's
        // vector as it was.
        data->assign(memory.GetData(), memory.GetData() + length);
    }
    catch (CException*)
    {
        CloseAfterException();
        throw;
    }
}

void CZipContainer::AddFile(const CString& name, const void* data, unsigned size)
{
    CheckOpen();
    try
    {
        const ZIP_INDEX_TYPE existing = m_archive->FindFile(name, CZipArchive::ffDefault);
        CZipMemFile memory(data, size);
        CZipAddNewFileInfo info(&memory, name);
        // When the name was not found this is 65535, which makes AddNewFile append. Adding a name
        // twice before closing replaces the first addition.
        info.m_uReplaceIndex = existing;
        m_archive->AddNewFile(info);
    }
    catch (CException*)
    {
        CloseAfterException();
        throw;
    }
}

} // namespace quarnet
