/*
 * Builds recording tasks in steps and runs them: addTask names the frame source, addInput may add
 * sound, setOutput creates the Recording and hands it the mapped sound input, and start and stop
 * drive it. loadLibraries must succeed first, and sound must be added before the output, because a
 * task with a recording takes no more inputs. The mutex in Impl guards the task list and the last
 * error; clearTasks, removeTask and stop release it before they wait for recordings to finish. A
 * recording that fails while running reports through the main dispatcher to onTerminate.
 */
#include "platform/media/record/encoder.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/media/record/recording.h"

#include "platform/core/dispatcher.h"

namespace plat::record {

namespace {

std::atomic<bool> librariesMissing{false};
std::atomic<bool> frameInputRegistered{false};

std::mutex& observerMutex()
{
    static auto* m = new std::mutex;
    return *m;
}
std::function<void(const std::string&)>& observer()
{
    static auto* o = new std::function<void(const std::string&)>;
    return *o;
}
// The observer runs with observerMutex held, so it must not set an observer or make another
// observed call; either would lock the mutex a second time.
void observe(const char* call, const std::string& name, const std::string& options)
{
    std::lock_guard lk(observerMutex());
    if (observer())
        observer()(std::string(call) + " \"" + name + "\" \"" + options + "\"");
}
std::function<void()>& requestObserver()
{
    static auto* o = new std::function<void()>;
    return *o;
}
} // namespace

// Copies the observer and calls it unlocked, so it may replace itself; a call already under way
// can still finish after setFrameRequestObserver has returned.
void observeRequest()
{
    std::function<void()> o;
    {
        std::lock_guard lk(observerMutex());
        o = requestObserver();
    }
    if (o)
        o();
}

// ---- the encoder ------------------------------------------------------------------------------

namespace {
struct Task {
    InputOptions video;
    int64_t sourceId = 0;
    std::unique_ptr<AudioInput> audio;
    std::unique_ptr<AudioInputContext> audioContext;
    std::unique_ptr<Recording> recording;
    bool started = false;

    // An input that setOutput moved into the recording is no longer in audio, so only one still
    // owned by the task is closed here. audioContext is still alive during readClose, as members
    // are destroyed after this body.
    ~Task()
    {
        recording.reset();
        if (audio)
            audio->readClose();
    }
    int inputCount() const { return audio ? 2 : 1; }
};
} // namespace

struct Encoder::Impl {
    mutable std::mutex m;
    std::string lastError;
    bool loaded = false;
    bool preview = false;
    std::vector<std::unique_ptr<Task>> tasks;

    // The caller must hold m. The -1 lets methods that return an index or result code pass it
    // straight on.
    int fail(const std::string& text)
    {
        lastError = text;
        return -1;
    }
    // Out-of-range indices give nullptr, so the -1 of a failed addTask, passed on to setOutput,
    // ends as "Invalid task index -1".
    Task* task(int i) { return i >= 0 && i < int(tasks.size()) ? tasks[size_t(i)].get() : nullptr; }
};

void registerFrameInput() { frameInputRegistered = true; }

void Encoder::setLibrariesMissing(bool missing) { librariesMissing = missing; }

void Encoder::setFrameRequestObserver(std::function<void()> o)
{
    std::lock_guard lk(observerMutex());
    requestObserver() = std::move(o);
}

void Encoder::setCallObserver(std::function<void(const std::string&)> o)
{
    std::lock_guard lk(observerMutex());
    observer() = std::move(o);
}

Encoder::Encoder() : d(std::make_unique<Impl>()) {}

Encoder::~Encoder()
{
    // The order matters: once the workers are joined they can post nothing more, so cancelOwner
    // then catches the last queued onTerminate calls, which hold this and impl.
    stop(true);
    core::Dispatcher::main().cancelOwner(d.get());
    std::lock_guard lk(d->m);
    d->tasks.clear();
}

bool Encoder::loadLibraries(const std::string& folder)
{
    std::lock_guard lk(d->m);
    if (librariesMissing) {
        d->fail("Could not load the FFmpeg libraries from \"" + folder + "\"");
        return false;
    }
    if (!avcodec_find_encoder(AV_CODEC_ID_MPEG4) || !avcodec_find_encoder(AV_CODEC_ID_AAC)
        || !av_guess_format("mp4", nullptr, nullptr)) {
        d->fail("The FFmpeg libraries lack the MPEG-4, AAC or MP4 parts");
        return false;
    }
    d->loaded = true;
    return true;
}

bool Encoder::loaded() const
{
    std::lock_guard lk(d->m);
    return d->loaded;
}

std::string Encoder::lastError() const
{
    std::lock_guard lk(d->m);
    return d->lastError;
}

void Encoder::clearTasks()
{
    // Declared outside the locked block, so the tasks are destroyed after the unlock and other
    // calls need not wait while recordings finish.
    std::vector<std::unique_ptr<Task>> old;
    {
        std::lock_guard lk(d->m);
        old.swap(d->tasks);
    }
    // old recordings are finished (stopped and joined) as they go
}

int Encoder::addTask(const std::string& inputName, const std::string& inputOptions)
{
    observe("addTask", inputName, inputOptions);
    std::lock_guard lk(d->m);
    if (!d->loaded)
        return d->fail("The FFmpeg libraries are not loaded");
    auto t = std::make_unique<Task>();
    std::string err;
    if (!parseInputOptions(inputOptions, kFrameInputKind, t->video, err))
        return d->fail(err);
    if (t->video.format != kFrameInputKind || !frameInputRegistered)
        return d->fail("Unknown input format: '" + t->video.format + "'");
    FrameSource* src = FrameSource::findText(inputName);
    if (!src)
        return d->fail("No frame source \"" + inputName + "\"");
    // Only the id is kept, not the pointer, so the task does not depend on the source staying
    // alive until recording begins.
    t->sourceId = src->id();
    d->tasks.push_back(std::move(t));
    return int(d->tasks.size()) - 1;
}

int Encoder::addInput(int task, const std::string& inputName, const std::string& inputOptions)
{
    observe("addInput", inputName, inputOptions);
    std::lock_guard lk(d->m);
    Task* t = d->task(task);
    if (!t)
        return d->fail("Invalid task index " + std::to_string(task));
    if (t->audio || t->recording)
        return d->fail("The task cannot take another input");
    InputOptions in;
    std::string err;
    if (!parseInputOptions(inputOptions, kFrameInputKind, in, err))
        return d->fail(err);
    // The frame input kind yields nullptr on purpose: it can only be a task's first input, so a
    // second one is refused as unknown.
    std::unique_ptr<AudioInput> input = in.format == kFrameInputKind ? nullptr : createAudioInput(in.format);
    if (!input)
        return d->fail("Unknown input format: '" + in.format + "'");
    auto ctx = std::make_unique<AudioInputContext>(input->className());
    ctx->inputName = inputName;
    ctx->options = in.sourceOptions;
    // Runs with the lock held, so other encoder calls wait until the header has been read. The
    // input joins the task only on success; otherwise the result code's text is joined with the
    // last error the input logged.
    int r = input->readHeader(*ctx);
    if (r < 0) {
        std::string line = ctx->lastErrorLine();
        return d->fail(inputName + ": " + errorText(r) + (line.empty() ? "" : " (" + line + ")"));
    }
    t->audio = std::move(input);
    t->audioContext = std::move(ctx);
    return 1;
}

int Encoder::setOutput(int task, const std::string& fileName, const std::string& outputOptions)
{
    observe("setOutput", fileName, outputOptions);
    std::lock_guard lk(d->m);
    Task* t = d->task(task);
    if (!t)
        return d->fail("Invalid task index " + std::to_string(task));
    if (t->recording)
        return d->fail("The task already has an output");
    if (fileName.empty())
        return d->fail("No output file name");
    auto rec = std::make_unique<Recording>();
    std::string err;
    if (!parseOutputOptions(outputOptions, rec->out, err))
        return d->fail(err);
    // Without -map both inputs are recorded. With "-map 0:0" alone the sound input stays with the
    // task unused; "-map 1:0" alone records only sound, and is refused when the task has no sound
    // input, since inputCount() is then 1.
    bool mapsVideo = rec->out.maps.empty(), mapsAudio = rec->out.maps.empty();
    for (auto [input, stream] : rec->out.maps) {
        if (input >= t->inputCount() || stream != 0)
            return d->fail("Stream map '" + std::to_string(input) + ":" + std::to_string(stream) + "' matches no streams");
        (input == 0 ? mapsVideo : mapsAudio) = true;
    }
    rec->withVideo = mapsVideo;
    rec->sourceId = t->sourceId;
    rec->bottomUp = t->video.inputType == "bmp";
    rec->inW = t->video.width;
    rec->inH = t->video.height;
    rec->inRate = t->video.rate;
    rec->fileName = fileName;
    // The stream info must be read before the input is moved away below.
    if (t->audio && mapsAudio)
        rec->audioInfo = t->audio->streamInfo();
    // the recording takes the input over; it goes back to the task when the output fails
    if (t->audio && mapsAudio)
        rec->audio = std::move(t->audio);
    if (!rec->open(1, err)) {
        t->audio = std::move(rec->audio);
        return d->fail(err);
    }
    t->recording = std::move(rec);
    return 0;
}

void Encoder::removeTask(int task)
{
    std::unique_ptr<Task> gone;
    {
        std::lock_guard lk(d->m);
        if (!d->task(task))
            return;
        // Later tasks move down one index: removing 1 from 0, 1, 2 turns the old 2 into 1. The
        // removed task is finished after the lock is released.
        gone = std::move(d->tasks[size_t(task)]);
        d->tasks.erase(d->tasks.begin() + task);
    }
}

int Encoder::taskCount() const
{
    std::lock_guard lk(d->m);
    return int(d->tasks.size());
}

void Encoder::setPreview(bool on)
{
    std::lock_guard lk(d->m);
    d->preview = on;
}

bool Encoder::preview() const
{
    std::lock_guard lk(d->m);
    return d->preview;
}

bool Encoder::start(int threads)
{
    std::lock_guard lk(d->m);
    bool any = false;
    for (auto& t : d->tasks) {
        if (!t->recording || t->started)
            continue;
        Recording* rec = t->recording.get();
        Impl* impl = d.get();
        // Set before rec->start, since the recording may end with an error right after it begins.
        // The call is posted under impl as owner so that the destructor can cancel it.
        rec->endedWithError = [this, impl, rec](const std::string& err) {
            core::Dispatcher::main().post([this, impl, rec, err] {
                int index = -1;
                {
                    std::lock_guard lk(impl->m);
                    // The index is looked up on delivery, because removals may have shifted it
                    // since. rec is only compared, not dereferenced; if its task has been removed,
                    // index stays -1 and nothing is raised.
                    for (size_t i = 0; i < impl->tasks.size(); ++i)
                        if (impl->tasks[i]->recording.get() == rec)
                            index = int(i);
                    if (index >= 0)
                        impl->lastError = err;
                }
                // The lock is released by now, so the handler may call back into the encoder, for
                // example removeTask.
                if (index >= 0 && onTerminate)
                    onTerminate(index, err);
            }, impl);
        };
        std::string err;
        if (!rec->start(err)) {
            // nothing was recorded: the sound device is free again and no empty file stays
            t->recording.reset();
            d->fail(err);
            return false;
        }
        t->started = true;
        any = true;
    }
    // Tasks without an output or already started do not count, so a second start with nothing new
    // returns false (-1 >= 0).
    if (!any)
        return d->fail("No task to start") >= 0;
    return true;
}

bool Encoder::stop(bool wait)
{
    std::vector<Recording*> recs;
    {
        std::lock_guard lk(d->m);
        for (auto& t : d->tasks)
            if (t->recording && t->started)
                recs.push_back(t->recording.get());
    }
    // All recordings are asked before the first join, so they wind down side by side rather than
    // one after another.
    for (Recording* r : recs)
        r->requestStop();
    if (!wait)
        return true;
    bool ok = true;
    for (Recording* r : recs) {
        r->join();
        std::string error;
        {
            // statsMutex is released before d->m is taken below. stats() nests them the other way,
            // d->m first, so holding both here could deadlock.
            std::lock_guard sl(r->statsMutex);
            error = r->error;
        }
        if (!error.empty()) {
            ok = false;
            std::lock_guard lk(d->m);
            // When several tasks failed, the error of the last one in task order is kept.
            d->lastError = error;
        }
    }
    return ok;
}

bool Encoder::running() const
{
    std::lock_guard lk(d->m);
    for (auto& t : d->tasks)
        if (t->recording && t->recording->runningFlag)
            return true;
    return false;
}

Encoder::Stats Encoder::stats(int task) const
{
    std::lock_guard lk(d->m);
    Task* t = d->task(task);
    if (!t || !t->recording)
        return {};
    std::lock_guard sl(t->recording->statsMutex);
    return t->recording->st;
}

} // namespace plat::record

