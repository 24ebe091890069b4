#pragma once
// The screen recorder: records a rectangle of the desktop, with the mouse pointer drawn in and
// optionally with microphone sound, to an MPEG-4 file. One recorder serves one recording.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/record/frame_source.h"
#include "platform/media/record/pause_flag.h"

namespace plat::record {
class Encoder;
}

// The elapsed recording time of a frame, in microseconds.
using TOnRecording = std::function<void(int64_t ATimeStamp)>;

class TKESTAScreenRecord {
public:
    TKESTAScreenRecord();
    ~TKESTAScreenRecord();
    TKESTAScreenRecord(const TKESTAScreenRecord&) = delete;
    TKESTAScreenRecord& operator=(const TKESTAScreenRecord&) = delete;

    void Start();
    void Stop();

    std::string Filename() const { return FRecordFilename; }
    void SetFilename(const std::string& Value);
    int32_t RecordFrame() const { return FRecordFrame; }
    void SetRecordFrame(int32_t v) { FRecordFrame = v; }
    bool Recording() const { return FRecording; }
    bool RecordAudio() const { return FRecordAudio; }
    void SetRecordAudio(bool v) { FRecordAudio = v; }
    int32_t RecLeft() const { return FRecLeft; }
    void SetRecLeft(int32_t v) { FRecLeft = v; }
    int32_t RecTop() const { return FRecTop; }
    void SetRecTop(int32_t v) { FRecTop = v; }
    int32_t RecWidth() const { return FRecWidth; }
    void SetRecWidth(int32_t v) { FRecWidth = v; }
    int32_t RecHeight() const { return FRecHeight; }
    void SetRecHeight(int32_t v) { FRecHeight = v; }
    bool Loaded() const { return GetLoaded(); }
    bool ShowCursor() const { return FShowCursor; }
    void SetShowCursor(bool v) { FShowCursor = v; }
    TOnRecording OnRecording;
    // Raised once, on the main thread, when the file cannot be written (the disk fills part-way,
    // or its end finds no room at the stop), with the reason. The recording has ended by then;
    // the handler must not free the recorder (it may be inside Stop or the encoder's event).
    std::function<void(const std::string& Reason)> OnError;
    bool Failed() const { return FFailed; }
    // Why the recording did not start or failed (its file and the reason), empty when it did not.
    const std::string& Error() const { return FError; }

private:
    bool GetLoaded() const { return FFMpegLoaded; }
    void RecordFailed(const std::string& Reason);
    bool LoadFFmpeg();
    void StartEncoder();
    int ReadFrameCanvas(plat::record::FrameSource& Sender, plat::record::FrameCanvas& Canvas,
                        plat::record::FrameInfo& Info);

    bool FRecordAudio = false;
    bool FFMpegLoaded = false;
    std::unique_ptr<plat::record::Encoder> FFEncoder;
    bool FRecording = false;
    bool FFailed = false;   // this recording's failure was told
    std::string FError;     // why it failed, for the user
    std::string FRecordFilename;
    int64_t FRecordTime = 0;
    // the audio input's pause flag, handed over by its registered number
    plat::record::PauseFlag FWavePauseFlag{0};
    int32_t FRecordFrame = 20;
    std::unique_ptr<plat::record::FrameSource> FFIA;
    bool FShowCursor = true;
    int32_t FRecLeft = 0, FRecTop = 0, FRecWidth = 0, FRecHeight = 0;
};
