/*
 * Puts free functions around a recorder object that the caller holds only as a pointer.
 * StartScreenRecording hands out a recorder only if it is recording, and the caller then owns it
 * until StopScreenRecording deletes it.
 */
#include "app/u_screenrecording.h"

#include <memory>

#include "camera/u_screenrecord.h"

TKESTAScreenRecord* StartScreenRecording(const TScreenRecordArea& Area, const std::string& FileName,
                                         int32_t FramesPerSecond, bool Audio, std::function<void()> Failed,
                                         std::string* Why)
{
    auto rec = std::make_unique<TKESTAScreenRecord>();
    if (!rec->Loaded()) {
        if (Why)
            *Why = "녹화 라이브러리를 불러올 수 없습니다.";
        return nullptr;
    }
    rec->SetRecLeft(Area.Left);
    rec->SetRecTop(Area.Top);
    rec->SetRecWidth(Area.Width);
    rec->SetRecHeight(Area.Height);
    rec->SetFilename(FileName);
    rec->SetRecordFrame(FramesPerSecond);
    rec->SetRecordAudio(Audio);
    // Set before Start, so a failure raised while starting already finds its handler.
    rec->OnError = [Failed = std::move(Failed)](const std::string&) {
        if (Failed)
            Failed();
    };
    rec->Start();
    if (!rec->Recording() && Why)
        *Why = rec->Error();
    // When recording did not begin, the unique_ptr frees the recorder here, so its error text is
    // copied to Why first.
    return rec->Recording() ? rec.release() : nullptr;
}

std::string StopScreenRecording(TKESTAScreenRecord* Recorder)
{
    if (!Recorder)
        return std::string();
    Recorder->Stop();
    // Read after Stop, since finishing the file can still fail, and copied before the delete.
    std::string why = Recorder->Failed() ? Recorder->Error() : std::string();
    delete Recorder;
    return why;
}

std::string ScreenRecordingFile(const TKESTAScreenRecord* Recorder)
{
    return Recorder ? Recorder->Filename() : std::string();
}

bool ScreenRecordingFailed(const TKESTAScreenRecord* Recorder)
{
    return Recorder && Recorder->Failed();
}
