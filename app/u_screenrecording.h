#pragma once
// The main window's hold on the desktop recorder, kept apart from the camera control's header
// (both name their recording-time event alike).
#include <cstdint>
#include <functional>
#include <string>

class TKESTAScreenRecord;

struct TScreenRecordArea {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

// A started recorder, or null when its libraries did not load or it did not start (nothing kept;
// Why, when given, then says why: the file and the reason).
// Failed is called once, on the main thread, when its file cannot be written (a disk that fills,
// part-way or at the stop); it must not free the recorder.
TKESTAScreenRecord* StartScreenRecording(const TScreenRecordArea& Area, const std::string& FileName,
                                         int32_t FramesPerSecond, bool Audio, std::function<void()> Failed,
                                         std::string* Why = nullptr);
// Whether its file could not be written (its recording has ended).
bool ScreenRecordingFailed(const TKESTAScreenRecord* Recorder);
// Stops and frees it (null: nothing). Why its file could not be finished, empty when it could.
std::string StopScreenRecording(TKESTAScreenRecord* Recorder);
// The file it writes (null: empty).
std::string ScreenRecordingFile(const TKESTAScreenRecord* Recorder);
