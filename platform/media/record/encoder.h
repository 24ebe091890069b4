#pragma once
// The recording encoder: tasks made of inputs and one output, each given as an option text.
//
// A task's first input is the frame input ("-f frameinput"), named by the identity of a
// FrameSource; the encoder asks that source for frames on the main thread at the input's rate
// and turns their wall-clock stamps into a constant output frame rate (the previous picture is
// repeated over gaps, frames that fall on an already written output frame are dropped). A second
// input is an audio input kind ("-f wavecapture", registered by its owner). The output is an MP4
// file with MPEG-4 Part 2 video and AAC sound.
//
// The output file is written under a temporary name beside its own and takes its name, replacing
// an earlier file of that name with its permission bits, once its first fragment is on disk (or,
// cut short by a full disk, part of it). A recording that ends with nothing recorded goes without
// a trace and leaves the earlier file as it was; an earlier file the process may not write is
// refused at setOutput.
//
// Every call returns a negative value (or false) on failure and leaves the reason in lastError().
// Each started task runs on a worker thread of its own (plus a reader thread for its sound).
// stop() never waits for the main thread, so it may be called on the main thread at any time,
// also from inside the encoder's own frame event; it finishes the streams and writes the file's
// index, as does the destructor and the end of a recording through a lost source or a write error.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat::record {

// The name of the frame input kind.
inline constexpr const char* kFrameInputKind = "frameinput";

class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Makes the FFmpeg libraries ready. They are linked into the program, so this fails only when
    // they lack the MPEG-4, AAC or MP4 parts, or when a test switched them off.
    bool loadLibraries(const std::string& folder);
    bool loaded() const;
    // Tests: pretend the libraries are missing (process-wide).
    static void setLibrariesMissing(bool missing);
    // Tests: sees every addTask, addInput and setOutput as one line: the call, then the name and
    // the option text in quotes, e.g. addInput "-1" "-f wavecapture ..." (process-wide).
    static void setCallObserver(std::function<void(const std::string&)> observer);
    // Tests: runs on a task's worker each time it has asked the main thread for a frame, before
    // it waits for the answer (process-wide).
    static void setFrameRequestObserver(std::function<void()> observer);

    std::string lastError() const;

    void clearTasks();
    int addTask(const std::string& inputName, const std::string& inputOptions);          // task index
    int addInput(int task, const std::string& inputName, const std::string& inputOptions);  // input index
    int setOutput(int task, const std::string& fileName, const std::string& outputOptions);
    void removeTask(int task);
    int taskCount() const;

    void setPreview(bool on);
    bool preview() const;

    // Starts every task that has an output; threads is the codec thread count. A task that cannot
    // start is dropped at once: its sound input is closed and its new file removed.
    bool start(int threads);
    // Asks every task to finish; with wait, returns when the files are closed. False when a task
    // ended with an error (see lastError).
    bool stop(bool wait);
    bool running() const;

    // Raised on the main thread when a started task ends by itself with an error (a write that
    // failed part-way, a frame source that went): the task index and the reason. A task ended by
    // stop() raises nothing; stop() returns its error instead.
    std::function<void(int task, const std::string& error)> onTerminate;

    struct Stats {
        int64_t framesRequested = 0;   // frame events raised
        int64_t framesEncoded = 0;     // output frames written (repeats included)
        int64_t framesRepeated = 0;
        int64_t framesDropped = 0;
        int64_t audioSamples = 0;      // samples encoded, at the output rate
        int64_t lastPts = -1;          // last output frame index
        bool audioEnded = false;       // the sound input reached its end (device lost)
        bool writeError = false;
    };
    Stats stats(int task) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Enables the frame input kind "frameinput" (process-wide).
void registerFrameInput();

} // namespace plat::record
