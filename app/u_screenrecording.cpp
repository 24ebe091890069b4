#include "app/u_screenrecording.h"

#include <memory>

#include "camera/u_screenrecord.h"

TKESTAScreenRecord* StartScreenRecording(const TScreenRecordArea& Area, const std::string& FileName,
                                         int32_t FramesPerSecond, bool Audio, std::function<void()> Failed)
{
    auto rec = std::make_unique<TKESTAScreenRecord>();
    if (!rec->Loaded())
        return nullptr;
    rec->SetRecLeft(Area.Left);
    rec->SetRecTop(Area.Top);
    rec->SetRecWidth(Area.Width);
    rec->SetRecHeight(Area.Height);
    rec->SetFilename(FileName);
    rec->SetRecordFrame(FramesPerSecond);
    rec->SetRecordAudio(Audio);
    rec->OnError = [Failed = std::move(Failed)](const std::string&) {
        if (Failed)
            Failed();
    };
    rec->Start();
    return rec->Recording() ? rec.release() : nullptr;
}

void StopScreenRecording(TKESTAScreenRecord* Recorder)
{
    if (!Recorder)
        return;
    Recorder->Stop();
    delete Recorder;
}

std::string ScreenRecordingFile(const TKESTAScreenRecord* Recorder)
{
    return Recorder ? Recorder->Filename() : std::string();
}

bool ScreenRecordingFailed(const TKESTAScreenRecord* Recorder)
{
    return Recorder && Recorder->Failed();
}
