#pragma once
// The update check: compares the installed versions (the per-user store's key of the edition and
// the installation's "version.ini") with the version list that the update server returns for the
// edition, and says whether something newer exists. The list is asked for over https only, with
// the certificate checked; a server address of another scheme, or a redirect to one, is a failed
// request. The caller then starts the separate updater
// program from the program folder (StartUpdaterFor).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/u_Edition.h"

namespace plat::sys {
class IniText;
}

enum TUpdateResult { urUpdate, urError, urNone };

struct TUpdateInfo {
    std::string Section;
    std::string Ver;
    std::string DownPath;
    std::string outputPath;
};

struct CUpdateInfo {
    TUpdateInfo UpdateInfo;
};

// The fixed messages of the check, and of an updater missing from the program folder.
extern const char* const UpdateMsgNoLocalInfo;
extern const char* const UpdateMsgNoReply;
extern const char* const UpdateMsgNotSecure;   // the server address (or a redirect) is not https
extern const char* const UpdateMsgNoUpdater;
// The updater's file name in the program folder.
extern const char* const UpdaterFileName;
// The settings file of the update server's address in the program folder, its section and key,
// and the address used when none is set.
extern const char* const UpdateSettingsFileName;
extern const char* const DefaultUpdateServer;

// The server address from "update.ini" of the program folder (scheme included, no trailing "/").
std::string UpdateServerAddress();

// Compares two version texts as numbers field by field ("1.10" > "1.9"); missing fields count as 0
// and a field that is not a number compares as text. An empty version is below any other.
// Result < 0, 0 or > 0.
int CompareVersions(const std::string& a, const std::string& b);

class TCustomUpdate {
public:
    // showMessage shows the check's fixed messages (a plain message box).
    TCustomUpdate(const TEditionInfo& edition, std::string serverAddress,
                  std::function<void(const std::string&)> showMessage);
    ~TCustomUpdate();
    TCustomUpdate(const TCustomUpdate&) = delete;
    TCustomUpdate& operator=(const TCustomUpdate&) = delete;

    TUpdateResult isUpdate();

    // Bounds of the request (10 s and 1 MiB unless changed).
    uint32_t TimeoutMs = 10000;
    size_t MaxReplyBytes = 1024 * 1024;

    const std::vector<std::unique_ptr<CUpdateInfo>>& UpdateList() const { return FUpdateList; }

    // Placeholders of output paths, then "\" to "/".
    std::string ExpandPath(const std::string& path) const;
    void ParseUpdateInfo(const std::string& section, const std::string& value, TUpdateInfo& entry) const;

private:
    bool OpenLocalInfo();
    bool DownloadRemoteInfo(bool& insecure);
    bool IsSetupNewer();
    bool CollectNewFiles();
    void AddUpdateInfo(const TUpdateInfo& info);

    std::unique_ptr<plat::sys::IniText> FLocalINI;
    std::unique_ptr<plat::sys::IniText> FRemoteINI;
    TUpdateInfo FNewSetupInfo;
    std::vector<std::unique_ptr<CUpdateInfo>> FUpdateList;
    std::string FInstallPath;

    const TEditionInfo& FEdition;
    std::string FServer;
    std::function<void(const std::string&)> FShowMessage;
};

// After a check: urUpdate asks the program to end (terminate) and starts the updater; urNone
// starts it and the program keeps running; urError does nothing. The updater is started by its
// absolute path in the program folder, without a shell and without arguments. When it is not
// there, showMessage tells UpdateMsgNoUpdater and the program is not ended. True when it was
// started.
bool StartUpdaterFor(TUpdateResult result, const std::function<void()>& terminate,
                     const std::function<void(const std::string&)>& showMessage = {});
