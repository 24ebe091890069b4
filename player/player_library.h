#pragma once
// Loading the media player library: opens it by its absolute path in the program folder (never
// through a library search path) and resolves its exports by name. An export that is missing,
// or every export when the library is missing, stays nullptr; callers treat that as "do nothing".
#include <string>

#include "platform/core/dynlib.h"
#include "platform/core/program_dir.h"
#include "player/player_api.h"

// The exports, named as the library names them.
struct PlayerExports {
    player_api::GetTextFn GetVersion = nullptr;
    player_api::CreateFn Create = nullptr;
    player_api::VoidFn Release = nullptr;
    player_api::VoidFn Pause = nullptr;
    player_api::VoidFn Stop = nullptr;
    player_api::VoidFn Play = nullptr;
    player_api::VoidFn Rewind = nullptr;
    player_api::VoidFn Forward = nullptr;
    player_api::VoidFn UpdateScreen = nullptr;
    player_api::SetTextFn setFilename = nullptr;
    player_api::GetTextFn getFilename = nullptr;
    player_api::SetInt64Fn setPlayTime = nullptr;
    player_api::GetInt64Fn getPlayTime = nullptr;
    player_api::GetInt64Fn getTotalTime = nullptr;
    player_api::SetIntFn setAudioVolume = nullptr;
    player_api::GetIntFn getAudioVolume = nullptr;
    player_api::GetBoolFn Playing = nullptr;
    player_api::GetIntFn getPlayStatus = nullptr;
    player_api::SetEventFn setEvent_ChangeStatus = nullptr;
    player_api::SetEventFn setEvent_ChangePosition = nullptr;
    player_api::SetEventFn setEvent_OpenFile = nullptr;
    player_api::SetEventFn setEvent_OpenFailed = nullptr;
    player_api::SeekFn setSeek = nullptr;
    player_api::SetBoolFn setVisible = nullptr;
    player_api::GetBoolFn getVisible = nullptr;
    player_api::SetBoundsFn setBounds = nullptr;
    player_api::CaptureFn Capture = nullptr;
};

class PlayerLibrary : public PlayerExports {
public:
    PlayerLibrary() = default;
    ~PlayerLibrary() { unload(); }
    PlayerLibrary(const PlayerLibrary&) = delete;
    PlayerLibrary& operator=(const PlayerLibrary&) = delete;

    // The library's file in the program folder.
    static std::string defaultPath() { return plat::core::programFile(player_api::kLibraryFile); }

    // False when the file is missing or not a loadable library; the exports then stay nullptr.
    bool load(const std::string& absolutePath = defaultPath())
    {
        unload();
        if (!lib.open(absolutePath))
            return false;
        GetVersion = lib.function<player_api::GetTextFn>("GetVersion");
        Create = lib.function<player_api::CreateFn>("Create");
        Release = lib.function<player_api::VoidFn>("Release");
        Pause = lib.function<player_api::VoidFn>("Pause");
        Stop = lib.function<player_api::VoidFn>("Stop");
        Play = lib.function<player_api::VoidFn>("Play");
        Rewind = lib.function<player_api::VoidFn>("Rewind");
        Forward = lib.function<player_api::VoidFn>("Forward");
        UpdateScreen = lib.function<player_api::VoidFn>("UpdateScreen");
        setFilename = lib.function<player_api::SetTextFn>("setFilename");
        getFilename = lib.function<player_api::GetTextFn>("getFilename");
        setPlayTime = lib.function<player_api::SetInt64Fn>("setPlayTime");
        getPlayTime = lib.function<player_api::GetInt64Fn>("getPlayTime");
        getTotalTime = lib.function<player_api::GetInt64Fn>("getTotalTime");
        setAudioVolume = lib.function<player_api::SetIntFn>("setAudioVolume");
        getAudioVolume = lib.function<player_api::GetIntFn>("getAudioVolume");
        Playing = lib.function<player_api::GetBoolFn>("Playing");
        getPlayStatus = lib.function<player_api::GetIntFn>("getPlayStatus");
        setEvent_ChangeStatus = lib.function<player_api::SetEventFn>("setEvent_ChangeStatus");
        setEvent_ChangePosition = lib.function<player_api::SetEventFn>("setEvent_ChangePosition");
        setEvent_OpenFile = lib.function<player_api::SetEventFn>("setEvent_OpenFile");
        setEvent_OpenFailed = lib.function<player_api::SetEventFn>("setEvent_OpenFailed");
        setSeek = lib.function<player_api::SeekFn>("setSeek");
        setVisible = lib.function<player_api::SetBoolFn>("setVisible");
        getVisible = lib.function<player_api::GetBoolFn>("getVisible");
        setBounds = lib.function<player_api::SetBoundsFn>("setBounds");
        Capture = lib.function<player_api::CaptureFn>("Capture");
        return true;
    }

    // Forgets the exports and closes the library (the caller releases its player first).
    void unload()
    {
        static_cast<PlayerExports&>(*this) = PlayerExports{};
        lib.close();
    }

    bool loaded() const { return lib.isOpen(); }
    const std::string& lastError() const { return lib.lastError(); }

private:
    plat::core::DynamicLibrary lib;
};
