#pragma once
// The "RTSP Streaming" page of the automation setup: the RTP stream's settings text and the RTSP
// server's port, codec, codec parameters, frame rate and access (listening address, user and
// password). The settings live in the project's section "ImageStreamer".

#include "korvalis/acquisition/RtspImageStreamer.h"
#include "korvalis/automation/ProcessControlSetupPage.h"

#include <map>

namespace quarnet
{
class SettingsProfile;

// The section's name and the RTP settings text a project starts with (19 lines, CR LF each).
extern const char* const kImageStreamerSection;
CString DefaultRtpSettings();
// The codec's default parameter text; empty for codecs without one.
CString DefaultCodecParameters(int codec);
// The parameter text in use for a codec: the stored one, else the default.
CString CodecParametersInUse(int codec, const CString& stored);

// Reads the RTSP settings of a section; every output is optional. port and codec come in with the
// defaults to use; the codec's parameter text is read and parsed into codec->parameters. The
// listening address, user and password digest go into server.
void ReadRtspSettings(SettingsProfile* section, bool* enabled, RtspServerSettings* server, RtspCodecSettings* codec,
                      int* frameRate);

// Starts both streams from the stored settings (automation start); false after a logged failure.
bool AutoStartImageStreaming(ProcessControlSession& session);

class ImageStreamerSetupDialog : public ProcessControlSetupPage
{
public:
    static constexpr UINT IDD = 442;
    enum : UINT
    {
        kEnable = 432,
        kPort = 645,
        kPortSpin = 792,
        kCodec = 788,
        kCodecParameters = 784,
        kFrameRate = 789,
        kRtpSettings = 837,
        kUrls = 265,
        kAddress = 850,
        kUser = 851,
        kPassword = 852,
    };

    explicit ImageStreamerSetupDialog(ProcessControlSetupDialog* owner);

    BOOL CreatePage(CWnd* parent) override;
    CString GetTitle() override;
    bool Validate(ProcessControlSession& session) override;
    void Apply(ProcessControlSession& session) override;
    bool IsModified() override { return m_modified != 0; }
    bool Commit() override;

    void ReadControls(bool* enabled, RtspServerSettings* server, RtspCodecSettings* codec, int* frameRate);
    const CString& GetRtpSettings() const { return m_rtpSettings; }
    const std::map<int, CString>& GetCodecTexts() const { return m_codecTexts; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnEnableClicked();
    afx_msg void OnPortChanged();
    afx_msg void OnModified();
    afx_msg void OnCodecParameters();
    afx_msg void OnRtpSettings();
    DECLARE_MESSAGE_MAP()

private:
    void LoadSettings();
    void SaveSettings();
    void EnableControls();
    void UpdateUrls();
    int SelectedCodec();

    int m_modified = 0;
    bool m_loading = false;
    CString m_rtpSettings;
    std::map<int, CString> m_codecTexts;
    CString m_urlTemplate;
    // The stored user and digest: the digest stays as long as the user does and no new password
    // is entered.
    CString m_storedUser;
    CString m_storedDigest;
};
} // namespace quarnet
