/*
 * Records a rectangle of the screen, with sound if wanted, into a video file. The constructor
 * loads the encoder libraries; the file name and rectangle must be set before Start, which
 * describes the inputs and the output to the encoder as option texts. The encoder then asks
 * ReadFrameCanvas for each picture, and its failures come back through RecordFailed. Stop finishes
 * the file.
 */
#include "camera/u_screenrecord.h"

#include <cstdio>

#include "camera/WaveCapture.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/strings.h"
#include "platform/core/program_dir.h"
#include "platform/desktop/screen.h"
#include "platform/media/record/encoder.h"
#include "platform/media/record/wave_in.h"


// Sound is on by default when the machine has a wave input device.
TKESTAScreenRecord::TKESTAScreenRecord()
{
    FRecording = false;
    FRecordFilename.clear();
    FRecordTime = 0;
    FRecordFrame = 20;
    FRecordAudio = plat::record::waveInDeviceCount() > 0;
    FFMpegLoaded = LoadFFmpeg();
    FShowCursor = true;
}

TKESTAScreenRecord::~TKESTAScreenRecord()
{
    // Stopping while all members still exist lets a failure to finish the file reach OnError.
    if (FRecording)
        Stop();
    FFEncoder.reset();   // finishes the file and ends its threads before the frame source goes
    FFIA.reset();
}

void TKESTAScreenRecord::SetFilename(const std::string& Value)
{
    FRecordFilename = plat::core::trim(Value);
}

// The frame source is made in either case, but the encoder is kept only when its libraries load; a
// null FFEncoder makes Start and Stop do nothing.
bool TKESTAScreenRecord::LoadFFmpeg()
{
    FFIA = std::make_unique<plat::record::FrameSource>();
    FFIA->onReadFrameCanvas = [this](plat::record::FrameSource& s, plat::record::FrameCanvas& c,
                                     plat::record::FrameInfo& i) { return ReadFrameCanvas(s, c, i); };
    FFEncoder = std::make_unique<plat::record::Encoder>();
    FFEncoder->onTerminate = [this](int, const std::string& error) { RecordFailed(error); };
    if (FFEncoder->loadLibraries(plat::core::programDir() + "/libav")) {
        plat::record::registerFrameInput();
        RegisterWaveCapture();
        return true;
    }
    // The error text belongs to the encoder, so it is read before the encoder is freed.
    plat::core::debugLog(FFEncoder->lastError());
    FFEncoder.reset();
    return false;
}

void TKESTAScreenRecord::Start()
{
    StartEncoder();
}

// Builds one task: the picture input, the optional sound input, then the output. A refusal at any
// step leaves FRecording false and its reason in FError, without calling OnError.
void TKESTAScreenRecord::StartEncoder()
{
    if (!Loaded() || !FFEncoder)
        return;
    // A start that is refused is logged and kept for the user (the file and why).
    auto Refused = [this](const std::string& Why) {
        FError = Why;
        plat::core::debugLog(Why);
    };
    FError.clear();
    try {
        FRecordTime = 0;
        // Drops what an earlier or refused start left behind.
        FFEncoder->clearTasks();
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", FRecWidth, FRecHeight);
        // The input takes its pictures from FFIA, named by its id text. The same size text goes to
        // input and output, so the picture is not scaled; the output rate is set separately from
        // FRecordFrame.
        int task = FFEncoder->addTask(FFIA->idText(), std::string("-f frameinput -input_type ") + "canvas" + " -pix_fmt "
                                                          + "bgr24" + " -r 30/1 -s " + size);
        if (task < 0) {
            Refused(FFEncoder->lastError());
            return;
        }
        if (FRecordAudio) {
            // The sound input gets this flag by its id text and starts paused; ReadFrameCanvas
            // clears it at the first picture, so sound does not run ahead of the video.
            FWavePauseFlag.set(1);
            if (FFEncoder->addInput(task, "-1", "-f wavecapture -pause_pointer " + FWavePauseFlag.idText() + " -ar "
                                                    + "44100" + " -ac " + "2" + " -sample_fmt s16") < 0) {
                Refused(FFEncoder->lastError());
                return;
            }
        }
        char rate[32];
        std::snprintf(rate, sizeof rate, "%d/1", FRecordFrame);
        std::string options;
        if (FRecordAudio) {
            char map[64];
            // Picture from the first input, sound from the second: task 0 gives "-map 0:0 -map
            // 1:0".
            std::snprintf(map, sizeof map, "-map 0:%d -map 1:%d", task, 0);
            options = std::string("-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 64k -r ") + rate + " -s " + size
                      + " -vsync -1" + " " + map;
        } else {
            options = std::string("-c:v mpeg4 -b:v 3000k -r ") + rate + " -s " + size;
        }
        if (FFEncoder->setOutput(task, FRecordFilename, options) < 0) {
            FFEncoder->removeTask(task);
            Refused(FFEncoder->lastError());
            return;
        }
        FFEncoder->setPreview(false);
        if (!FFEncoder->start(1)) {
            Refused(FFEncoder->lastError());
            return;
        }
        FRecording = true;
    } catch (...) {
        // a failed start leaves the recorder idle
    }
}

void TKESTAScreenRecord::Stop()
{
    if (!FRecording || !FFEncoder)
        return;
    // The file is finished here: an end that finds no room is told, not swallowed.
    if (!FFEncoder->stop(true))
        RecordFailed(FFEncoder->lastError());
}

// Reports one failure and drops later ones, so an encoder that ended with an error and then also
// fails in Stop is told once. Failures outside a recording are ignored.
void TKESTAScreenRecord::RecordFailed(const std::string& Reason)
{
    if (!FRecording || FFailed)
        return;
    FFailed = true;
    FError = Reason;
    plat::core::debugLog(Reason);
    if (OnError)
        OnError(Reason);
}

// Fills one picture and stamps it. A stamp of 0 on entry marks the first picture, which sets the
// zero point of the clock.
int TKESTAScreenRecord::ReadFrameCanvas(plat::record::FrameSource& Sender, plat::record::FrameCanvas& Canvas,
                                        plat::record::FrameInfo& Info)
{
    if (Info.timeStamp == 0) {
        FWavePauseFlag.set(0);   // sound starts with the first picture
        FRecordTime = int64_t(plat::core::tickMs());
    }
    plat::desktop::ScreenSource& screen = plat::desktop::screen();
    // The canvas was sized when the recording started: exactly its size is copied, whatever the
    // rectangle says now.
    screen.copy({FRecLeft, FRecTop, FRecLeft + Canvas.width, FRecTop + Canvas.height}, Canvas.pixels, Canvas.stride);
    if (FShowCursor) {
        int x = 0, y = 0;
        plat::desktop::PointerPicture picture;
        // Drawn after the copy, which would otherwise cover it. Screen coordinates become canvas
        // coordinates: a pointer at x 500 with the rectangle's left at 400 is drawn at 100.
        if (screen.pointerPosition(x, y) && screen.pointerPicture(picture))
            plat::desktop::drawPointer(picture, x - FRecLeft, y - FRecTop, Canvas.pixels, Canvas.width, Canvas.height,
                                       Canvas.stride, 32);
    }
    // Ticks are milliseconds and stamps microseconds: 1500 ms after the first picture gives
    // 1500000. Real elapsed time is used, so a slow copy does not shift the clock.
    Info.timeStamp = (int64_t(plat::core::tickMs()) - FRecordTime) * 1000;
    if (OnRecording)
        OnRecording(Info.timeStamp);
    return 0;
}
