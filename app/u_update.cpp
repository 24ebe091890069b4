/*
 * Decides whether the update server lists anything newer than what is installed, and launches the
 * updater program. TCustomUpdate::isUpdate loads the local versions first, then the server's list,
 * and only then compares the two. The order matters: the comparing steps use both ini objects
 * without a null test, and output paths are expanded with the install path read in the local step.
 * Version texts and list entries are both cut up by splitAt, and CompareVersions settles each
 * comparison. StartUpdaterFor acts on the result separately and needs no TCustomUpdate object.
 */
#include "app/u_update.h"

#include <algorithm>
#include <cctype>

#include "foundation/u_common.h"
#include "platform/core/ini.h"
#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/core/program_dir.h"
#include "platform/core/strings.h"
#include "platform/sys/http.h"
#include "platform/sys/ini_text.h"
#include "platform/sys/registry.h"

const char* const UpdateMsgNoLocalInfo = "설치정보나 버전정보가 없습니다. 다시 설치 하시기 바랍니다.";
const char* const UpdateMsgNoReply = "인터넷에 연결되어 있지 않거나 알 수 없는 이유로 \n업데이트를 할 수 없습니다.";
const char* const UpdateMsgNotSecure =
    "업데이트 서버 주소가 보안 주소(https)가 아닙니다.\n업데이트는 보안 주소(https)로만 확인합니다.";
const char* const UpdateMsgNoUpdater = "업데이트 프로그램을 찾을 수 없습니다. 다시 설치 하시기 바랍니다.";
const char* const UpdaterFileName = "Lumivue UHD Updater";
const char* const UpdateSettingsFileName = "update.ini";
const char* const DefaultUpdateServer = "https://update.lumivue.invalid";

namespace {
constexpr const char* kUserAgent = "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

bool allDigits(const std::string& s)
{
    // An empty field is no number, so CompareVersions compares it as text: "1." ranks below "1.0".
    if (s.empty())
        return false;
    // The unsigned char matters: std::isdigit is undefined for negative values, which bytes above
    // 127 would give where char is signed.
    for (unsigned char c : s)
        if (!std::isdigit(c))
            return false;
    return true;
}

std::vector<std::string> splitAt(const std::string& s, char sep)
{
    std::vector<std::string> out;
    size_t b = 0;
    // Yields one field more than there are separators and keeps empty ones: "1..2" gives "1", "",
    // "2", and an empty text gives one empty field.
    while (true) {
        const size_t e = s.find(sep, b);
        out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos)
            break;
        b = e + 1;
    }
    return out;
}

// Compares digit strings by value without overflow.
int compareNumbers(std::string a, std::string b)
{
    // Drops leading zeros but keeps the last digit, so "000" becomes "0" and not an empty text.
    auto strip = [](std::string& s) {
        size_t i = 0;
        while (i + 1 < s.size() && s[i] == '0')
            ++i;
        s.erase(0, i);
    };
    strip(a);
    strip(b);
    // Without leading zeros the longer number is the larger, and at equal length text order is
    // number order. "007" against "10" becomes "7" against "10", one digit against two, so the
    // result is -1.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string userFolder(const char* name)
{
    return plat::core::joinPath(plat::core::homeDir(), name);
}
} // namespace

std::string UpdateServerAddress()
{
    std::string s = plat::core::readProfileString(plat::core::programFile(UpdateSettingsFileName), "UPDATE",
                                                  "Server", DefaultUpdateServer);
    s = plat::core::trim(s);
    // The edition's update path is appended directly to this address, so trailing slashes go. A
    // value of slashes alone ends up empty and falls back to the default.
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s.empty() ? DefaultUpdateServer : s;
}

int CompareVersions(const std::string& a, const std::string& b)
{
    const std::string ta = plat::core::trim(a), tb = plat::core::trim(b);
    if (ta.empty() || tb.empty())
        return ta.empty() ? (tb.empty() ? 0 : -1) : 1;
    const auto fa = splitAt(ta, '.'), fb = splitAt(tb, '.');
    const size_t n = std::max(fa.size(), fb.size());
    // The first differing field decides. "1.10" against "1.9.2" ties on 1, then 10 beats 9 and the
    // result is 1; "1.2" against "1.2.0" is 0 because the absent field reads as "0".
    for (size_t i = 0; i < n; ++i) {
        const std::string x = i < fa.size() ? plat::core::trim(fa[i]) : "0";
        const std::string y = i < fb.size() ? plat::core::trim(fb[i]) : "0";
        int c;
        if (allDigits(x) && allDigits(y))
            c = compareNumbers(x, y);
        else
            c = x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
        if (c != 0)
            return c;
    }
    return 0;
}

// The edition is kept by reference, so it must outlive this object.
TCustomUpdate::TCustomUpdate(const TEditionInfo& edition, std::string serverAddress,
                             std::function<void(const std::string&)> showMessage)
    : FEdition(edition), FServer(std::move(serverAddress)), FShowMessage(std::move(showMessage))
{
}

// Defined here, where IniText is a complete type; the header only declares it, and the unique_ptr
// members need the full type to delete it.
TCustomUpdate::~TCustomUpdate() = default;

TUpdateResult TCustomUpdate::isUpdate()
{
    if (!OpenLocalInfo()) {
        if (FShowMessage)
            FShowMessage(UpdateMsgNoLocalInfo);
        return urError;
    }
    bool insecure = false;
    if (!DownloadRemoteInfo(insecure)) {
        // An address that is not https (set so, or redirected to) is refused, not unreachable.
        if (FShowMessage)
            FShowMessage(insecure ? UpdateMsgNotSecure : UpdateMsgNoReply);
        return urError;
    }
    // A newer setup ends the test at once: CollectNewFiles is then not run and UpdateList is not
    // refilled.
    if (IsSetupNewer() || CollectNewFiles())
        return urUpdate;
    return urNone;
}

bool TCustomUpdate::OpenLocalInfo()
{
    const auto key = plat::sys::RegistryKey::openRead(FEdition.RegistryKey());
    if (!key)
        return false;
    FInstallPath = key->readString("PATH");
    const std::string setupVersion = key->readString("Setup.exe");
    if (FInstallPath.empty())
        return false;
    const std::string file = plat::core::joinPath(FInstallPath, "version.ini");
    if (plat::core::fileExists(file)) {
        auto ini = std::make_unique<plat::sys::IniText>();
        if (ini->loadFromFile(file)) {
            // The setup version comes from the registry key and replaces any such entry of
            // version.ini, so IsSetupNewer can read it from FLocalINI like the other versions.
            ini->writeString("SETUP", "Setup.exe", setupVersion);
            FLocalINI = std::move(ini);
        }
    }
    return FLocalINI != nullptr;
}

bool TCustomUpdate::DownloadRemoteInfo(bool& insecure)
{
    plat::sys::HttpRequest r;
    r.url = FServer + FEdition.UpdatePath();
    r.headers = {{"User-Agent", kUserAgent}};
    r.timeoutMs = TimeoutMs;
    r.maxBytes = MaxReplyBytes;
    const plat::sys::HttpReply reply = plat::sys::httpClient().get(r);
    insecure = reply.insecure;
    if (!reply.ok)
        return false;
    auto ini = std::make_unique<plat::sys::IniText>();
    if (!ini->loadFromBytes(reply.body))
        return false;   // more entries than any version list holds
    // A reply without the setup entry is not a version list (an error page, a cut reply).
    const auto keys = ini->readSection("SETUP");
    if (std::find(keys.begin(), keys.end(), "Setup.exe") == keys.end())
        return false;
    // Stored only after the reply has passed every test, so a failed download leaves FRemoteINI as
    // it was.
    FRemoteINI = std::move(ini);
    return true;
}

bool TCustomUpdate::IsSetupNewer()
{
    ParseUpdateInfo("SETUP", FRemoteINI->readString("SETUP", "Setup.exe", ""), FNewSetupInfo);
    // An empty remote version is never newer, while an empty local one makes any non-empty remote
    // version newer.
    return CompareVersions(FNewSetupInfo.Ver, FLocalINI->readString("SETUP", "Setup.exe", "")) > 0;
}

bool TCustomUpdate::CollectNewFiles()
{
    FUpdateList.clear();
    for (const std::string& key : FRemoteINI->readSection("FILES")) {
        TUpdateInfo entry;
        ParseUpdateInfo(key, FRemoteINI->readString("FILES", key, ""), entry);
        std::string local;
        // The recorded local version counts only if the file is really there. For a missing file,
        // local stays empty, so any non-empty listed version puts it on the list even when
        // version.ini names the same version.
        if (!entry.outputPath.empty() && plat::core::fileExists(entry.outputPath)) {
            TUpdateInfo localEntry;
            ParseUpdateInfo(key, FLocalINI->readString("FILES", key, ""), localEntry);
            local = localEntry.Ver;
        }
        if (CompareVersions(entry.Ver, local) > 0)
            AddUpdateInfo(entry);
    }
    return !FUpdateList.empty();
}

void TCustomUpdate::AddUpdateInfo(const TUpdateInfo& info)
{
    auto item = std::make_unique<CUpdateInfo>();
    item->UpdateInfo = info;
    FUpdateList.push_back(std::move(item));
}

std::string TCustomUpdate::ExpandPath(const std::string& path) const
{
    using plat::core::replaceAll;
    using plat::core::excludeTrailingSlash;
    std::string s = path;
    // The trailing slash is removed because the text after the placeholder brings its own: with
    // the install path "/opt/app/", "<INSTDIR>\bin\a.dat" becomes "/opt/app/bin/a.dat".
    s = replaceAll(s, "<INSTDIR>", excludeTrailingSlash(FInstallPath));
    s = replaceAll(s, "<PROGRAMFILE>", excludeTrailingSlash(GetProgramFilesPath()));
    s = replaceAll(s, "<SYSDIR>", "/usr/lib");
    s = replaceAll(s, "<WINDIR>", "/usr");
    s = replaceAll(s, "<MYDOCUMENT>", GetMyDocumentsPath());
    s = replaceAll(s, "<DESKTOP>", userFolder("Desktop"));
    s = replaceAll(s, "<TEMP>", userFolder("Templates"));
    return replaceAll(s, "\\", "/");
}

void TCustomUpdate::ParseUpdateInfo(const std::string& section, const std::string& value, TUpdateInfo& entry) const
{
    entry = {};
    entry.Section = section;
    // The fields are version, download path and output path: "1.2|files/a.dat|<INSTDIR>\a.dat"
    // gives Ver "1.2", and only the third field is expanded. Absent fields stay empty, as the
    // entry was reset above.
    const auto fields = splitAt(value, '|');
    if (!fields.empty())
        entry.Ver = fields[0];
    if (fields.size() > 1)
        entry.DownPath = fields[1];
    if (fields.size() > 2)
        entry.outputPath = ExpandPath(fields[2]);
}

bool StartUpdaterFor(TUpdateResult result, const std::function<void()>& terminate,
                     const std::function<void(const std::string&)>& showMessage)
{
    if (result == urError)
        return false;
    // Checked before the program is ended: without the updater nothing would follow the end.
    const std::string updater = plat::core::programFile(UpdaterFileName);
    if (!plat::core::fileExists(updater)) {
        if (showMessage)
            showMessage(UpdateMsgNoUpdater);
        return false;
    }
    // The terminate callback has to return, because the updater is started only after it. With
    // urNone it is not called.
    if (result == urUpdate && terminate)
        terminate();
    plat::core::ProcessStart p;
    p.argv = {updater};
    p.workingDir = plat::core::programDir();
    return plat::core::startProcess(p);
}
