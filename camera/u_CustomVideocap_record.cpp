// The camera control's recording: the encoder, its frame input and the record start and stop.
#include "camera/u_CustomVideocap.h"
#include "camera/u_CustomVideocap_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "camera/WaveCapture.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/program_dir.h"
#include "platform/core/rounding.h"
#include "platform/core/scoped_flag.h"
#include "platform/core/strings.h"
#include "platform/media/record/wave_in.h"

using namespace plat::capture;
using namespace videocap_detail;
using plat::core::debugLog;
using plat::core::roundToInt;
using plat::core::trim;

// =============================================================================================
// Recording
// =============================================================================================

void TCustomVideoCap::AttachFrameInput() {
    FFIA->onReadFrameBmp = [this](plat::record::FrameSource& s, uint8_t* d, plat::record::FrameInfo& i) {
        return ReadFrameBMP(s, d, i);
    };
}

bool TCustomVideoCap::LoadFFmpeg() {
    FFIA = std::make_unique<plat::record::FrameSource>();
    AttachFrameInput();
    FFEncoder = std::make_unique<plat::record::Encoder>();
    FFEncoder->onTerminate = [this](int, const std::string& error) { RecordFailed(error); };
    if (FFEncoder->loadLibraries(plat::core::programDir() + "/libav")) {
        plat::record::registerFrameInput();
        RegisterWaveCapture();
        return true;
    }
    debugLog(FFEncoder->lastError());
    FFEncoder.reset();
    return false;
}

bool TCustomVideoCap::StartRecord() {
    FRecordError.clear();
    ClearGraph();
    if (FGraph && FPreviewing) return true;   // the old graph would not stop
    auto fail = [this] {
        HoldPicture(false);
        Raise(OnError);
        return false;
    };
    // The effects graph whatever the rotation and colour settings: its grabber hands RGB24 frames,
    // bottom row first, to the encoder.
    if (!BuildGraphFilter() || !FGraph) return fail();
    if (!succeeded(FGraph->run())) {
        FGraph->stop();
        return fail();
    }
    FPreviewing = true;
    FGrabberCB->SetVideoSize(VideoWidth(), VideoHeight());
    FGrabberCB->SetGrabbingEnabled(true);
    FRecording = true;
    FRecordStarted = false;
    FRecordFailed = false;
    FFramesRecorded = 0;
    UpdatePreviewFlow();
    Centre();
    if (FFIA) AttachFrameInput();
    return true;
}

bool TCustomVideoCap::StartEncoder() {
    if (!FFEncoder) return false;
    FFEncoder->clearTasks();
    // A refused start keeps nothing: the sound device is closed and no file stays.
    auto fail = [this](const std::string& text) {
        debugLog(text);
        FRecordError = text;
        FFEncoder->clearTasks();
        return false;
    };
    const bool audio = plat::record::waveInDeviceCount() > 0 && FAudioDeviceIndex != -1;
    char size[32], rate[32], map[64];
    std::snprintf(size, sizeof size, "%dx%d", VideoWidth(), VideoHeight());
    const int task = FFEncoder->addTask(FFIA->idText(), std::string("-f frameinput -input_type ") + "bmp" + " -pix_fmt " +
                                                            "bgr24" + " -r 30/1 -s " + size);
    if (task < 0) return fail(FFEncoder->lastError());
    if (audio) {
        const std::string name = trim(FAudioDeviceName).empty() ? "-1" : std::to_string(FAudioDeviceIndex);
        if (FFEncoder->addInput(task, name, "-f wavecapture -ar 8000 -ac 2 -sample_fmt s16") < 0)
            return fail("FFEncoder.AddInput=" + FFEncoder->lastError());
    }
    std::snprintf(rate, sizeof rate, "%d/1", FRecordFrame);
    std::string options;
    if (audio) {
        std::snprintf(map, sizeof map, "-map 0:%d -map 1:%d", task, 0);
        options = std::string("-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r ") + rate +
                  " -s " + size + " -vsync -1" + " " + map;
    } else {
        options = std::string("-c:v mpeg4 -b:v 3000k -r ") + rate + " -s " + size;
    }
    if (FFEncoder->setOutput(task, FRecordFilename, options) < 0) {
        FFEncoder->removeTask(task);
        return fail("FFEncoder.SetOutput" + FFEncoder->lastError());
    }
    FFEncoder->setPreview(false);
    if (!FFEncoder->start(1)) return fail(FFEncoder->lastError());
    return true;
}

int TCustomVideoCap::ReadFrameBMP(plat::record::FrameSource&, uint8_t* Data, plat::record::FrameInfo& Info) {
    // The graph went without StopRecord (a preview stop or rebuild while recording): the
    // recording ends here and its file is finished, rather than repeating the last picture on.
    if (!FRecording) {
        if (FFEncoder) FFEncoder->stop(true);
        return -1;
    }
    if (Info.timeStamp == 0) {
        FRecStart = plat::core::tickMs();
        debugLog("Rec Start");
    }
    if (FFrameFlag) {
        // Without a new copy the frame data keeps the previous picture: the last frame repeats.
        FGrabberCB->DisableBufferAccess();
        const size_t n = std::min<size_t>(FGrabberCB->BufferLength(), Info.bytesPerFrame > 0 ? size_t(Info.bytesPerFrame) : 0);
        if (Data && n > 0) {
            std::memcpy(Data, FGrabberCB->Buffer(), n);
            ++FFramesRecorded;
        }
        FGrabberCB->EnableBufferAccess();
        FFrameFlag = false;
    }
    Info.timeStamp = int64_t(plat::core::tickMs() - FRecStart) * 1000;
    if (OnRecording) {
        plat::core::ScopedFlag inEvent(FInFrameEvent);   // cleared also when the handler throws
        OnRecording(this, Info.timeStamp);
    }
    std::this_thread::yield();
    return 0;
}

void TCustomVideoCap::RecordFailed(const std::string& Reason) {
    if (!FRecording || FRecordFailed) return;
    FRecordFailed = true;
    FRecordError = Reason;
    debugLog(Reason);
    Raise(OnError);
}

void TCustomVideoCap::StopEncoder() {
    // A file whose end could not be written is told before the recording state goes.
    if (FFEncoder && !FFEncoder->stop(true)) RecordFailed(FFEncoder->lastError());
    // Inside the frame event the handler stays (it is running); the stopped encoder asks no more.
    if (FFIA && !FInFrameEvent) FFIA->onReadFrameBmp = nullptr;
    FGrabberCB->SetGrabbingEnabled(false);
    FRecordStarted = false;
}

void TCustomVideoCap::StopRecord() {
    // A stop that comes before the first picture was recorded (record and stop at once on a busy
    // machine) waits for it, so that the file holds at least that picture; when none comes in
    // time, nothing was recorded, and that is told (OnError while still recording).
    if (FRecording && !FRecordFailed && FFramesRecorded == 0 && !FInFrameEvent) {
        if (!WaitWithMessagesFor([this] { return !FRecording || FRecordFailed || FFramesRecorded > 0; },
                                 kFirstPictureWaitMs))
            RecordFailed("Nothing was recorded: no picture came before the stop");
        if (!FRecording) return;   // ended meanwhile (the camera went, or a handler stopped it)
    }
    EndRecording();
}

void TCustomVideoCap::EndRecording() {
    StopEncoder();
    StopPreview();
}
