/*
 * Provides the setup page for two image streams, raw video over RTP and an RTSP server, and starts
 * both from the stored project settings when no page is open. LoadSettings brings the project
 * section into the controls, the RTP text and a map of codec texts; ReadControls turns the
 * controls back into settings for Validate, Apply, SaveSettings and the URL display.
 * AutoStartImageStreaming bypasses the controls and reads the section through ReadRtspSettings,
 * which LoadSettings shares. An empty codec text stands for that codec's default. While m_loading
 * is set, change messages from the controls don't count as edits.
 */
#include "korvalis/acquisition/ImageStreamerSetupDialog.h"

#include "afx/CommonControls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/DialogEnter.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/acquisition/RawImageStreamer.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "omnikit/VideoServer.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <charconv>
#include <initializer_list>
#include <string>

namespace quarnet
{
const char* const kImageStreamerSection = "ImageStreamer";

namespace
{
// The standard RTSP port, which clients assume when a URL names none; UpdateUrls leaves it out of
// the shown URLs for that reason.
constexpr int kDefaultRtspPort = 554;
// Has to be one of kOfferedFrameRates, or the page could not select the default in its list.
constexpr int kDefaultRtspFrameRate = 15;
// Page width and height are in dialog units, like the coordinates in the template, so they scale
// with the dialog font.
constexpr int kStreamerPageWidth = 300;
constexpr int kStreamerPageHeight = 196;
constexpr int kOfferedFrameRates[] = {1, 2, 5, 10, 15, 25};

// Ends every line with CR LF, the last one included. OnCodecParameters compares edited text with a
// default built here character by character, so the line ends matter.
CString JoinCrLf(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
    {
        text += line;
        text += "\r\n";
    }
    return CString(text.c_str());
}

FILETIME StreamerPageUtcNow()
{
    // The system call gives UTC, not local time.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// Takes over the exception: it is deleted here, so a catch block must not touch e after the call.
// The text is copied into a local buffer first and is cut to fit its 1024 bytes.
CString StreamerExceptionText(CException* e)
{
    char text[1024] = {};
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    return text;
}

// Lines ended by CR LF whatever the edit gave back.
CString WithCrLf(const CString& text)
{
    // CR LF is first reduced to LF, because replacing LF directly would turn an existing CR LF
    // into CR CR LF.
    CString result = text;
    result.Replace("\r\n", "\n");
    result.Replace("\n", "\r\n");
    return result;
}

// Each codec has its own settings key, so codec 2 uses "RtspCodecIniParameters2". The codec number
// is thereby part of the stored data: renumbering the codec ids would attach saved texts to other
// codecs.
CString CodecKey(int codec)
{
    CString key;
    key.Format("RtspCodecIniParameters%d", codec);
    return key;
}

// Checks the RTP settings text in the text-entry dialog.
class RtpSettingsCheck : public IDialogEnterCheck
{
public:
    // Takes any text; the judgement is left to Validate, which applies the same
    // ValidateRtpSettings as the page does.
    bool AcceptInput(const CString&) override { return true; }
    bool Validate(const CString& text, CString& error) override { return ValidateRtpSettings(text, error); }
};

// Builds the page template in code. The order of the controls matters: UDS_AUTOBUDDY makes the
// spin adopt the control just before it, so the port edit has to stay directly ahead of it.
// UDS_NOTHOUSANDS keeps separators out of the port, since ReadControls would not parse "8,554".
// The {port} mark in the URL text is what UpdateUrls replaces.
void RegisterStreamerPageTemplate()
{
    using D = ImageStreamerSetupDialog;
    constexpr DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    constexpr DWORD edit = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
    afx::RegisterDialog(
        nullptr,
        afx::DialogTemplate{
            D::IDD,
            "",
            0,
            0,
            kStreamerPageWidth,
            kStreamerPageHeight,
            WS_CHILD,
            "MS Shell Dlg",
            8,
            {
                {"Button", D::kEnable, "Enable", 7, 4, 120, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
                {"Static", 0xFFFF, "RTSP port:", 10, 20, 70, 8, SS_LEFT},
                {"Edit", D::kPort, "", 82, 18, 50, 12, edit | ES_NUMBER},
                {"msctls_updown32", D::kPortSpin, "", 132, 18, 10, 12,
                 UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_AUTOBUDDY},
                {"Static", 0xFFFF, "Codec:", 10, 36, 70, 8, SS_LEFT},
                {"ComboBox", D::kCodec, "", 82, 34, 120, 80, list},
                {"Button", D::kCodecParameters, "...", 206, 34, 20, 12, WS_TABSTOP},
                {"Static", 0xFFFF, "Frame rate:", 10, 52, 70, 8, SS_LEFT},
                {"ComboBox", D::kFrameRate, "", 82, 50, 60, 80, list},
                {"Static", 0xFFFF, "Listen on address:", 10, 68, 70, 8, SS_LEFT},
                {"Edit", D::kAddress, "", 82, 66, 120, 12, edit},
                {"Static", 0xFFFF, "User:", 10, 84, 70, 8, SS_LEFT},
                {"Edit", D::kUser, "", 82, 82, 120, 12, edit},
                {"Static", 0xFFFF, "Password:", 10, 100, 70, 8, SS_LEFT},
                {"Edit", D::kPassword, "", 82, 98, 120, 12, edit | ES_PASSWORD},
                {"Static", D::kUrls,
                 "Stream URLs:\nrtsp://<address>{port}/ir\nrtsp://<address>{port}/vis\nrtsp://<address>{port}/ir+vis",
                 10, 116, 280, 40, SS_LEFT},
                {"Button", D::kRtpSettings, "Raw Video RTP", 10, 170, 90, 14, WS_TABSTOP},
            }});
}
} // namespace

// Used when the project has no RTP text yet. Unlike codec texts, the RTP text is saved in full
// even when it equals this default, so a later change here does not reach projects that have
// already saved it.
CString DefaultRtpSettings()
{
    return JoinCrLf({
        "; Enabled: set to 1 to enable RTP stream",
        "; BasePort: RTP base port, must be even",
        "; DestAddresses: IP4 addresses separated by semi-colon",
        "; DestPort: port used for all destinations",
        "; PacketSize: maximum packet size to match MTU of your network",
        "; Measurements: set to 1 to add measurements (analysis objects) to streamed data",
        "; Conditions: set to 1 to add conditions states to streamed data",
        "; ImagePixels: set to 1 to add image pixels to streamed data",
        "; PixelType: float (4 bytes per pixel) or word (2 bytes per pixel)",
        "",
        "Enabled = 0",
        "BasePort = 7102",
        "DestAddresses = 127.0.0.1",
        "DestPort = 7104",
        "PacketSize = 1400",
        "Measurements = 1",
        "Conditions = 1",
        "ImagePixels = 0",
        "PixelType = float",
    });
}

// Returns an empty text for a codec without a case, so CodecParametersInUse can give an empty text
// too. The results also serve OnCodecParameters as the reference for recognising an unchanged
// default.
CString DefaultCodecParameters(int codec)
{
    switch (codec)
    {
    // Both MPEG codecs share one text. At the default 15 frames per second, g = 12 makes a group
    // of pictures last 12 / 15 = 0.8 s.
    case e_VideoServerCodecMpeg2:
    case e_VideoServerCodecMpeg4:
        return JoinCrLf(
            {"; Set the bitrate (as a number of bits per second)", "b = 1000000", "", "; Set the GOP size.", "g = 12"});
    case e_VideoServerCodecH264:
        return JoinCrLf({
            "; Set profile restrictions (constrained_baseline, high)",
            "profile = constrained_baseline",
            "",
            "; Coder type (default, cavlc, cabac, vlc, ac)",
            "coder = default",
            "",
            "; Select rate control mode",
            ";   off: bit rate control off",
            ";   quality: quality mode",
            ";   bitrate: bitrate mode",
            ";   buffer: using buffer status to adjust the video quality (no bitrate control)",
            ";   timestamp: bit rate control based on timestamp",
            "rc_mode = quality",
            "",
            "; Set the bitrate and bitrate tolerance (as a number of bits per second)",
            "b = 1000000",
            "bt = 250000",
            "",
            "; Allow skipping frames to hit the target bitrate",
            "allow_skip_frames = 1",
            "",
            "; Set the GOP size.",
            "; g = 12",
            "",
            "; Set maximum NAL size in bytes",
            "max_nal_size = 16000",
            "",
            "; Enable loop filter",
            "loopfilter = 1",
        });
    case e_VideoServerCodecHevc:
        return JoinCrLf(
            {"; Quality/compression rate 1..50 (smaller value, better quality)", "crf=22", "tune=zerolatency"});
    default:
        return CString();
    }
}

// Resolves the convention that an empty stored text means the codec's default. Readers of a stored
// codec text go through here, so the default in force is chosen at the time of use.
CString CodecParametersInUse(int codec, const CString& stored)
{
    return stored.IsEmpty() ? DefaultCodecParameters(codec) : stored;
}

// Reads the parts whose pointers are given; null skips a part. The caller must preset server->port
// and codec->codec, because their incoming values are the defaults for missing entries. The
// address, user and digest default to empty whatever the caller put there.
void ReadRtspSettings(SettingsProfile* section, bool* enabled, RtspServerSettings* server, RtspCodecSettings* codec,
                      int* frameRate)
{
    SettingsProfileNull none;
    // A null section is replaced by a null profile object, so the same reads run in both cases
    // without a check at each one.
    SettingsProfile& s = section ? *section : static_cast<SettingsProfile&>(none);
    if (enabled)
        *enabled = s.GetProfileInt("EnableRtsp", 0) != 0;
    if (server)
    {
        server->port = s.GetProfileInt("RtspPort", server->port);
        server->address = s.GetProfileString("RtspAddress", CString());
        server->user = s.GetProfileString("RtspUser", CString());
        server->passwordDigest = s.GetProfileString("RtspPasswordDigest", CString());
    }
    if (codec)
    {
        // The codec number has to be read before the parameters, because it selects both the key
        // of the stored text and the default that replaces an empty one.
        codec->codec = s.GetProfileInt("Codec", codec->codec);
        const CString text = CodecParametersInUse(codec->codec, s.GetProfileString(CodecKey(codec->codec), CString()));
        VideoServerSettingsReader::ReadFromString(text, codec->parameters);
    }
    if (frameRate)
        *frameRate = s.GetProfileInt("FPS", kDefaultRtspFrameRate);
}

// Starts the raw streamer first, then the RTSP server if it is enabled. A failure is written to
// the system log instead of a message box and gives false; if the raw streamer reports one, the
// RTSP server is not tried. A disabled RTSP server counts as success.
bool AutoStartImageStreaming(ProcessControlSession& session)
{
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection(kImageStreamerSection);
    ProcessControlMode& mode = ProcessControlMode::Instance();
    const CString rtp =
        section ? section->GetProfileString("IniParameters", DefaultRtpSettings()) : DefaultRtpSettings();
    CString error;
    try
    {
        mode.GetRawImageStreamer().Start(&session, rtp);
    }
    catch (CException* e)
    {
        error = StreamerExceptionText(e);
    }
    if (!error.IsEmpty())
    {
        CString text;
        text.Format(TranslateText("**(QV002640_RTP stream auto-start failed.) **(L0119_Error):\n'%s'").GetString(),
                    error.GetString());
        SystemLog::Instance().AddError(text, StreamerPageUtcNow());
        return false;
    }
    bool enabled = false;
    RtspServerSettings server;
    // The port and codec are preset because ReadRtspSettings uses the incoming values as defaults.
    server.port = kDefaultRtspPort;
    RtspCodecSettings codec;
    codec.codec = e_VideoServerCodecH264;
    int frameRate = kDefaultRtspFrameRate;
    ReadRtspSettings(section, &enabled, &server, &codec, &frameRate);
    if (!enabled)
        return true;
    try
    {
        mode.GetRtspImageStreamer().Start(server, codec, frameRate);
        return true;
    }
    catch (CException* e)
    {
        error = StreamerExceptionText(e);
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    // Reached only from the two catch blocks, since a successful start has already returned.
    SystemLog::Instance().AddError("RTSP server auto-start failed. " + TranslateText("L0119", "Error") + ":\n'" +
                                       error + "'",
                                   StreamerPageUtcNow());
    return false;
}

// The page ------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ImageStreamerSetupDialog, ProcessControlSetupPage)
ON_BN_CLICKED(ImageStreamerSetupDialog::kEnable, OnEnableClicked)
ON_EN_CHANGE(ImageStreamerSetupDialog::kPort, OnPortChanged)
ON_CBN_SELCHANGE(ImageStreamerSetupDialog::kCodec, OnModified)
ON_CBN_SELCHANGE(ImageStreamerSetupDialog::kFrameRate, OnModified)
ON_EN_CHANGE(ImageStreamerSetupDialog::kAddress, OnModified)
ON_EN_CHANGE(ImageStreamerSetupDialog::kUser, OnModified)
ON_EN_CHANGE(ImageStreamerSetupDialog::kPassword, OnModified)
ON_BN_CLICKED(ImageStreamerSetupDialog::kCodecParameters, OnCodecParameters)
ON_BN_CLICKED(ImageStreamerSetupDialog::kRtpSettings, OnRtpSettings)
END_MESSAGE_MAP()

ImageStreamerSetupDialog::ImageStreamerSetupDialog(ProcessControlSetupDialog* owner)
    : ProcessControlSetupPage(owner, IDD)
{
}

BOOL ImageStreamerSetupDialog::CreatePage(CWnd* parent)
{
    // The template must be registered before the base class creates the page from IDD.
    RegisterStreamerPageTemplate();
    return ProcessControlSetupPage::CreatePage(parent);
}

CString ImageStreamerSetupDialog::GetTitle()
{
    return TranslateText("QV002641", "RTSP Streaming");
}

BOOL ImageStreamerSetupDialog::OnInitDialog()
{
    // Set before the base call, because creating and filling the controls can already send change
    // messages, such as the spin writing its number into the port edit.
    m_loading = true;
    ProcessControlSetupPage::OnInitDialog();
    // Runs before UpdateUrls, which captures the URL text as its template on first use; the
    // template is then the text as this call leaves it.
    CTranslatorCSV::Instance().TranslateWindow(this);
    const CClientResize::ResizeData resize[] = {{kUrls, CClientResize::stretchX}};
    SetResizeData(resize);
    LoadSettings();
    EnableControls();
    UpdateUrls();
    // Filling the controls is not an edit, so the page starts unmodified; m_loading is released
    // only after that.
    m_modified = 0;
    m_loading = false;
    return TRUE;
}

// Fills the members and controls from the project section, or from defaults when there is none.
// Called with m_loading set, as each text written to an edit raises a change message.
void ImageStreamerSetupDialog::LoadSettings()
{
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection(kImageStreamerSection);
    SettingsProfileNull none;
    SettingsProfile& s = section ? *section : static_cast<SettingsProfile&>(none);
    m_rtpSettings = s.GetProfileString("IniParameters", DefaultRtpSettings());
    bool enabled = false;
    RtspServerSettings server;
    server.port = kDefaultRtspPort;
    RtspCodecSettings codec;
    codec.codec = e_VideoServerCodecH264;
    int frameRate = kDefaultRtspFrameRate;
    ReadRtspSettings(section, &enabled, &server, &codec, &frameRate);
    // The map holds just the codecs with a text of their own; a codec missing from it uses its
    // default.
    m_codecTexts.clear();
    for (e_VideoServerCodecId id : AllVideoServerCodecIds())
    {
        const CString text = s.GetProfileString(CodecKey(id), CString());
        if (!text.IsEmpty())
            m_codecTexts[id] = text;
    }
    // Kept so that ReadControls can tell whether the user name still matches the stored digest
    // when no new password has been typed.
    m_storedUser = server.user;
    m_storedDigest = server.passwordDigest;

    CheckDlgButton(kEnable, enabled ? BST_CHECKED : BST_UNCHECKED);
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kPortSpin)))
    {
        // The range is set before the position, because a position outside the range in force is
        // clamped to it.
        spin->SetRange32(1, 65535);
        spin->SetPos32(server.port);
    }
    CString port;
    port.Format("%d", server.port);
    SetDlgItemText(kPort, port);
    SetDlgItemText(kAddress, server.address);
    SetDlgItemText(kUser, server.user);
    // The password is never shown: the field stays empty until a new one is typed.
    SetDlgItemText(kPassword, CString());

    if (auto* codecs = static_cast<CComboBox*>(GetDlgItem(kCodec)))
    {
        codecs->ResetContent();
        // A stored codec number that matches no listed id leaves the first entry selected. The id
        // travels as item data, so the shown name can change freely.
        int selected = 0;
        for (e_VideoServerCodecId id : AllVideoServerCodecIds())
        {
            const int item = codecs->AddString(ToDisplayString(id));
            codecs->SetItemData(item, static_cast<DWORD_PTR>(id));
            if (id == codec.codec)
                selected = item;
        }
        codecs->SetCurSel(selected);
    }
    if (auto* rates = static_cast<CComboBox*>(GetDlgItem(kFrameRate)))
    {
        rates->ResetContent();
        // A stored rate that isn't offered falls back to the first entry: 12 matches nothing in
        // the list and selects 1 fps.
        int selected = 0;
        const CString format = "%d " + TranslateText("QV000781", "fps");
        for (int rate : kOfferedFrameRates)
        {
            CString text;
            text.Format(format.GetString(), rate);
            const int item = rates->AddString(text);
            rates->SetItemData(item, static_cast<DWORD_PTR>(rate));
            if (rate == frameRate)
                selected = item;
        }
        rates->SetCurSel(selected);
    }
}

// Returns the codec id from the item data, not the list position. Without a list or a selection it
// gives H.264, the same default as LoadSettings.
int ImageStreamerSetupDialog::SelectedCodec()
{
    auto* codecs = static_cast<CComboBox*>(GetDlgItem(kCodec));
    const int selected = codecs ? codecs->GetCurSel() : CB_ERR;
    return selected == CB_ERR ? static_cast<int>(e_VideoServerCodecH264)
                              : static_cast<int>(codecs->GetItemData(selected));
}

// Reads the page as it stands, saved or not. A null pointer skips its part, so UpdateUrls can ask
// for the server alone. Unusable input is replaced by a fallback and not reported.
void ImageStreamerSetupDialog::ReadControls(bool* enabled, RtspServerSettings* server, RtspCodecSettings* codec,
                                            int* frameRate)
{
    if (enabled)
        *enabled = IsDlgButtonChecked(kEnable) == BST_CHECKED;
    if (server)
    {
        auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kPortSpin));
        CString text;
        GetDlgItemText(kPort, text);
        text.Trim();
        int port = 0;
        const std::string& s = text.str();
        // from_chars skips no blanks and stops at the first character that isn't a digit, hence
        // the Trim before and the check of the end. "8554" is taken; an empty field, "80a" and
        // "70000" fall back to the spin's position.
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), port);
        if (ec != std::errc() || end != s.data() + s.size() || port < 1 || port > 65535)
            port = spin ? spin->GetPos32() : kDefaultRtspPort;
        server->port = port;
        GetDlgItemText(kAddress, server->address);
        server->address.Trim();
        GetDlgItemText(kUser, server->user);
        server->user.Trim();
        CString password;
        GetDlgItemText(kPassword, password);
        // The digest is computed from user and password together, so it holds for that user only.
        // A typed password gives a new digest; an empty field keeps the stored one while the user
        // is unchanged. Changing "cam1" to "cam2" without typing a password leaves the digest
        // empty, which Validate rejects while RTSP is enabled.
        if (!password.IsEmpty())
            server->passwordDigest = ComputeRtspPasswordDigest(server->user, password);
        else if (server->user == m_storedUser)
            server->passwordDigest = m_storedDigest;
        else
            server->passwordDigest.Empty();
        // Without a user there is nothing to log in as, so even a typed password is dropped.
        if (server->user.IsEmpty())
            server->passwordDigest.Empty();
    }
    if (codec)
    {
        codec->codec = SelectedCodec();
        const auto it = m_codecTexts.find(codec->codec);
        VideoServerSettingsReader::ReadFromString(
            CodecParametersInUse(codec->codec, it == m_codecTexts.end() ? CString() : it->second), codec->parameters);
    }
    if (frameRate)
    {
        auto* rates = static_cast<CComboBox*>(GetDlgItem(kFrameRate));
        const int selected = rates ? rates->GetCurSel() : CB_ERR;
        *frameRate = selected == CB_ERR ? kDefaultRtspFrameRate : static_cast<int>(rates->GetItemData(selected));
    }
}

// Writes the page to the project section; without a section it leaves everything as it is. The
// password goes out only as its digest.
void ImageStreamerSetupDialog::SaveSettings()
{
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection(kImageStreamerSection);
    if (!section)
        return;
    section->WriteProfileString("IniParameters", m_rtpSettings);
    // Empty texts are written too: they overwrite an earlier custom text when the user has gone
    // back to the default, and LoadSettings skips them.
    for (const auto& [codec, text] : m_codecTexts)
        section->WriteProfileString(CodecKey(codec), text);
    bool enabled = false;
    RtspServerSettings server;
    RtspCodecSettings codec;
    int frameRate = kDefaultRtspFrameRate;
    ReadControls(&enabled, &server, &codec, &frameRate);
    section->WriteProfileInt("EnableRtsp", enabled ? 1 : 0);
    section->WriteProfileInt("RtspPort", server.port);
    section->WriteProfileInt("Codec", codec.codec);
    section->WriteProfileInt("FPS", frameRate);
    section->WriteProfileString("RtspAddress", server.address);
    section->WriteProfileString("RtspUser", server.user);
    section->WriteProfileString("RtspPasswordDigest", server.passwordDigest);
    // The new user and digest must be remembered before the password field is cleared. From then
    // on ReadControls sees an empty field and returns the stored digest, which would otherwise be
    // the previous one.
    m_storedUser = server.user;
    m_storedDigest = server.passwordDigest;
    SetDlgItemText(kPassword, CString());
}

// Shows a message and returns false at the first problem found. Port, codec and frame rate need no
// check, since ReadControls already replaces unusable values.
bool ImageStreamerSetupDialog::Validate(ProcessControlSession&)
{
    CString message;
    // The entry dialog checks this text as well, but a text loaded from the project never went
    // through that dialog.
    if (!ValidateRtpSettings(m_rtpSettings, message))
    {
        AfxMessageBox(message, MB_OK | MB_ICONWARNING);
        return false;
    }
    bool enabled = false;
    RtspServerSettings server;
    ReadControls(&enabled, &server, nullptr, nullptr);
    // An empty user name passes without a password; a disabled server is not checked, so an
    // incomplete login can be left while RTSP is off.
    if (enabled && !server.user.IsEmpty() && server.passwordDigest.IsEmpty())
    {
        AfxMessageBox("Enter the RTSP password of the user '" + server.user + "'.", MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// Works from the current controls and m_rtpSettings, not from the project, so it needs no earlier
// SaveSettings. Exceptions from the streamers go on to the caller, unlike in
// AutoStartImageStreaming, which catches and logs them.
void ImageStreamerSetupDialog::Apply(ProcessControlSession& session)
{
    ProcessControlMode& mode = ProcessControlMode::Instance();
    mode.GetRawImageStreamer().Start(&session, m_rtpSettings);
    bool enabled = false;
    RtspServerSettings server;
    RtspCodecSettings codec;
    int frameRate = kDefaultRtspFrameRate;
    ReadControls(&enabled, &server, &codec, &frameRate);
    if (enabled)
        mode.GetRtspImageStreamer().Start(server, codec, frameRate);
}

bool ImageStreamerSetupDialog::Commit()
{
    SaveSettings();
    // Cleared after SaveSettings, because emptying the password field there can send a change
    // message that sets the flag again.
    m_modified = 0;
    return true;
}

// The RTP button is left out on purpose: the check box governs the RTSP server only, and Apply
// starts the raw streamer whatever its state.
void ImageStreamerSetupDialog::EnableControls()
{
    const bool enabled = IsDlgButtonChecked(kEnable) == BST_CHECKED;
    for (UINT id : {kPort, kPortSpin, kCodec, kFrameRate, kCodecParameters, kAddress, kUser, kPassword})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(enabled);
}

void ImageStreamerSetupDialog::UpdateUrls()
{
    // The control's text is kept on the first call, while it still contains {port}. Later calls
    // replace from this copy, as the shown text no longer has the mark.
    if (m_urlTemplate.IsEmpty())
        GetDlgItemText(kUrls, m_urlTemplate);
    RtspServerSettings server;
    ReadControls(nullptr, &server, nullptr, nullptr);
    CString port;
    if (server.port != kDefaultRtspPort)
        port.Format(":%d", server.port);
    CString text = m_urlTemplate;
    text.Replace("{port}", port);
    SetDlgItemText(kUrls, text);
}

void ImageStreamerSetupDialog::OnEnableClicked()
{
    EnableControls();
    OnModified();
}

void ImageStreamerSetupDialog::OnPortChanged()
{
    // During loading the other controls may not be filled yet, and OnInitDialog calls UpdateUrls
    // itself once they are.
    if (m_loading)
        return;
    UpdateUrls();
    m_modified = 1;
}

// Shared by the controls that need no further reaction to a change; the port has its own handler
// because the URLs follow it.
void ImageStreamerSetupDialog::OnModified()
{
    if (!m_loading)
        m_modified = 1;
}

// Edits the text of the codec selected in the list, starting from its default when it has none.
// The result stays in the map until SaveSettings, so it survives switching to another codec and
// back.
void ImageStreamerSetupDialog::OnCodecParameters()
{
    const int codec = SelectedCodec();
    const auto it = m_codecTexts.find(codec);
    CDialogEnter dialog("Codec Parameters",
                        CodecParametersInUse(codec, it == m_codecTexts.end() ? CString() : it->second), this);
    dialog.SetMultiLine(true);
    dialog.SetSizeMultiplier(2, 10);
    if (dialog.DoModal() != IDOK)
        return;
    // Line ends are normalised first, or an unchanged default could differ from
    // DefaultCodecParameters in its line breaks alone and be stored as custom text.
    CString text = WithCrLf(dialog.GetText());
    // The default text is stored as empty, so a later change of the default applies.
    if (text == DefaultCodecParameters(codec))
        text.Empty();
    m_codecTexts[codec] = text;
    m_modified = 1;
}

void ImageStreamerSetupDialog::OnRtpSettings()
{
    CString caption;
    // The caption is taken from the button, so both show the same wording.
    GetDlgItemText(kRtpSettings, caption);
    CDialogEnter dialog(caption, m_rtpSettings, this);
    dialog.SetMultiLine(true);
    dialog.SetSizeMultiplier(2.5, 15);
    // The dialog gets only a pointer to the check, so the object has to live until DoModal has
    // returned.
    RtpSettingsCheck check;
    dialog.SetCustomCheck(&check);
    if (dialog.DoModal() != IDOK)
        return;
    // Takes effect on the stream only with Apply and reaches the project only with SaveSettings.
    m_rtpSettings = WithCrLf(dialog.GetText());
    m_modified = 1;
}
} // namespace quarnet
