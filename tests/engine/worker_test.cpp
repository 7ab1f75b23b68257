// The engine end to end on real files and the scripted tiny model, which says " Hello world."
// from 0.00 to 2.00 in every 30-second window whatever the sound.

#include "../support/damaged_models.h"
#include "../support/test_env.h"
#include "../support/wait.h"
#include "engine/recognizer.h"
#include "engine/worker.h"
#include "fixtures.h"
#include "model/model_file.h"

#include <ggml.h>
#include <whisper.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

#include <unistd.h>

namespace parlowen {
namespace {

namespace fx = fixtures;

using Kind = JobOutcome::Kind;

// --- recognising a file from a sample source ---------------------------------------------------

struct Recognition {
    std::vector<Segment> segments;
    std::vector<std::string> languages;
    std::variant<RecognitionEnd, JobError> end = RecognitionEnd::Completed;
};

// `total` samples of silence in reads of 4,000, then the end of the stream.
SampleSource silence(std::size_t total) {
    auto given = std::make_shared<std::size_t>(0);
    return [given, total](std::vector<float> &buffer) -> std::variant<ReadStatus, JobError> {
        if (*given == total)
            return ReadStatus::Ended;
        const std::size_t count = std::min<std::size_t>(4'000, total - *given);
        buffer.insert(buffer.end(), count, 0.0f);
        *given += count;
        return ReadStatus::More;
    };
}

Recognition recognise(const SampleSource &source, JobProgress &progress, std::optional<double> duration,
                      RepaintHandle repaint = {}, std::int64_t resume_ms = 0) {
    static WhisperContextPtr context = std::get<WhisperContextPtr>(load_model(fx::tiny_model()));
    auto state = std::get<WhisperStatePtr>(create_state(*context));
    auto [sender, receiver] = make_channel<EngineEvent>();
    RecognitionJob job{7, std::nullopt, &progress, duration, &sender, &repaint};
    job.resume_ms = resume_ms;
    Recognition result;
    result.end = recognise_file(*context, *state, source, job);
    while (auto event = receiver.try_receive()) {
        EXPECT_EQ(event->job_id, 7u);
        if (auto *segment = std::get_if<EngineEvent::NewSegment>(&event->value))
            result.segments.push_back(segment->segment);
        if (auto *language = std::get_if<EngineEvent::LanguageDetected>(&event->value))
            result.languages.push_back(language->language_code);
    }
    return result;
}

TEST(RecognitionTest, ExactlyTheChunkThresholdGivesTwoChunksTimedFromTheFileStart) {
    JobProgress progress;
    const Recognition got = recognise(silence(kChunkThreshold), progress, 600.0);
    ASSERT_TRUE(std::holds_alternative<RecognitionEnd>(got.end));
    EXPECT_EQ(std::get<RecognitionEnd>(got.end), RecognitionEnd::Completed);
    // Silence everywhere: the cut is the middle of the first window of the last 20 seconds.
    const std::int64_t cut_ms = (kChunkThreshold - kSearchSpan + kQuietWindow / 2) * 1000 / 16'000;
    ASSERT_EQ(cut_ms, 580'050);
    std::vector<Segment> expected;
    for (std::int64_t window = 0; window * 30'000 < cut_ms; ++window)
        expected.push_back({" Hello world.", window * 30'000, window * 30'000 + 2'000});
    expected.push_back({" Hello world.", cut_ms, cut_ms + 2'000});
    EXPECT_EQ(got.segments, expected);
    EXPECT_EQ(got.languages, std::vector<std::string>{"en"}) << "detected once, in the first chunk";
    EXPECT_TRUE(progress.known.load());
    EXPECT_EQ(progress.permille.load(), 1000u);
}

TEST(RecognitionTest, AResumedRunHearsOnlyWhatCameAfterWhereTheLastOneStopped) {
    // The scripted model says " Hello world." at the start of each 30 s window it is given: from
    // 2 s on, its windows start at 2, 32 and 62 s of the file's 90.
    JobProgress progress;
    Recognition got = recognise(silence(90 * 16'000), progress, 90.0, {}, 2'000);
    ASSERT_TRUE(std::holds_alternative<RecognitionEnd>(got.end));
    EXPECT_EQ(got.segments, (std::vector<Segment>{{" Hello world.", 2'000, 4'000},
                                                  {" Hello world.", 32'000, 34'000},
                                                  {" Hello world.", 62'000, 64'000}}));
    EXPECT_EQ(progress.permille.load(), 1000u);
    EXPECT_EQ(progress.work_permille.load(), 1000u) << "the time left rests on this run's work alone";

    // Stopped at the very end: nothing is left to hear, and the file is no silent one.
    JobProgress at_end;
    got = recognise(silence(90 * 16'000), at_end, 90.0, {}, 90'000);
    ASSERT_TRUE(std::holds_alternative<RecognitionEnd>(got.end));
    EXPECT_EQ(std::get<RecognitionEnd>(got.end), RecognitionEnd::Completed);
    EXPECT_TRUE(got.segments.empty());
}

TEST(RecognitionTest, StopDuringAChunkAbandonsIt) {
    JobProgress progress;
    const Recognition got =
        recognise(silence(90 * 16'000), progress, std::nullopt, [&] { progress.stop.store(true); });
    ASSERT_TRUE(std::holds_alternative<RecognitionEnd>(got.end));
    EXPECT_EQ(std::get<RecognitionEnd>(got.end), RecognitionEnd::Stopped);
    EXPECT_EQ(got.segments.size(), 1u) << "the first window's segment asked for the stop";
    EXPECT_TRUE(got.languages.empty());
    EXPECT_FALSE(progress.known.load()) << "no duration, no fraction";
}

TEST(RecognitionTest, NoSampleAtAllIsNoSound) {
    JobProgress progress;
    const Recognition got = recognise(silence(0), progress, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<JobError>(got.end));
    EXPECT_EQ(std::get<JobError>(got.end).kind, JobError::Kind::NoSound);
}

// --- loading the model -------------------------------------------------------------------------

// A copy of the tiny model cut to `length` bytes, made once.
std::filesystem::path tiny_model_cut_to(std::uintmax_t length) {
    const auto path = fx::fixtures_folder() / ("tiny-model-cut-" + std::to_string(length) + ".bin");
    if (!std::filesystem::exists(path)) {
        const auto temp = path.string() + ".tmp" + std::to_string(getpid());
        std::filesystem::copy_file(fx::tiny_model(), temp, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(temp, length);
        std::filesystem::rename(temp, path);
    }
    return path;
}

TEST(LoadModelTest, LoadsOnlyAWholeModelAndGivesWayToAStop) {
    const auto whole = std::filesystem::file_size(fx::tiny_model());
    const std::atomic<bool> go{false}, stopped{true};
    struct Case {
        const char *name;
        std::filesystem::path file;
        const std::atomic<bool> *stop;
        bool loads;
    };
    const Case cases[] = {
        {"the whole model", fx::tiny_model(), &go, true},
        {"stop already set", fx::tiny_model(), &stopped, false},
        {"last byte missing", tiny_model_cut_to(whole - 1), &go, false},
        {"cut in the middle of a tensor", tiny_model_cut_to(whole / 2), &go, false},
        {"cut inside the vocabulary", tiny_model_cut_to(100'000), &go, false},
        {"not a model", fx::text_named_mp3(), &go, false},
        {"no such file", fx::fixtures_folder() / "no-such-model.bin", &go, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = load_model(c.file, c.stop);
        EXPECT_EQ(std::holds_alternative<WhisperContextPtr>(loaded), c.loads);
        if (!c.loads) {
            ASSERT_TRUE(std::holds_alternative<JobError>(loaded));
            EXPECT_EQ(std::get<JobError>(loaded).kind, JobError::Kind::ModelLoadFailed);
        }
    }
}

// --- the worker --------------------------------------------------------------------------------

class WorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        models_ = {{ModelKind::Small, fx::tiny_model()}, {ModelKind::Large, fx::tiny_model()}};
        auto [request_tx, request_rx] = make_channel<EngineRequest>();
        auto [event_tx, event_rx] = make_channel<EngineEvent>();
        requests_ = std::move(request_tx);
        events_ = std::move(event_rx);
        auto locate = [this](ModelKind kind) {
            std::lock_guard lock(mutex_);
            loads_.push_back(kind);
            if (stop_when_located_) // the load that follows sees the stop
                std::exchange(stop_when_located_, nullptr)->stop.store(true);
            return models_.at(kind);
        };
        auto repaint = [this] {
            std::lock_guard lock(mutex_);
            if (on_repaint_)
                on_repaint_(++repaints_);
        };
        worker_ =
            std::thread(run_worker_with_models, std::move(request_rx), std::move(event_tx), repaint, locate);
    }

    void TearDown() override {
        requests_ = {}; // closing the channel ends the worker
        worker_.join();
    }

    // Sends one request and gives every event of it, the Finished last.
    std::vector<EngineEvent> run(const std::filesystem::path &path, ModelKind model = ModelKind::Small,
                                 std::optional<std::string> language = std::nullopt,
                                 std::shared_ptr<JobProgress> progress = std::make_shared<JobProgress>()) {
        const JobId id = next_id_++;
        requests_.send(EngineRequest{path, std::move(language), progress, id, model});
        std::vector<EngineEvent> events;
        while (auto event = events_.receive()) {
            EXPECT_EQ(event->job_id, id);
            events.push_back(std::move(*event));
            if (std::holds_alternative<EngineEvent::Finished>(events.back().value))
                break;
        }
        return events;
    }

    static JobOutcome outcome(const std::vector<EngineEvent> &events) {
        return std::get<EngineEvent::Finished>(events.back().value).outcome;
    }

    std::vector<ModelKind> loads() {
        std::lock_guard lock(mutex_);
        return loads_;
    }

    void on_repaint(std::function<void(int)> hook) {
        std::lock_guard lock(mutex_);
        repaints_ = 0;
        on_repaint_ = std::move(hook);
    }

    // Sets `progress`'s stop flag when the next model file is located, just before its load.
    void stop_when_located(std::shared_ptr<JobProgress> progress) {
        std::lock_guard lock(mutex_);
        stop_when_located_ = std::move(progress);
    }

    std::map<ModelKind, std::filesystem::path> models_;

  private:
    Sender<EngineRequest> requests_;
    Receiver<EngineEvent> events_;
    std::thread worker_;
    std::mutex mutex_;
    std::vector<ModelKind> loads_;
    std::function<void(int)> on_repaint_;
    std::shared_ptr<JobProgress> stop_when_located_;
    int repaints_ = 0;
    JobId next_id_ = 1;
};

TEST_F(WorkerTest, TranscribesAFileWithItsEventsInOrder) {
    auto progress = std::make_shared<JobProgress>();
    const auto events = run(fx::stereo_mp3(), ModelKind::Small, std::nullopt, progress);
    ASSERT_EQ(events.size(), 4u);
    const auto &started = std::get<EngineEvent::Started>(events[0].value);
    EXPECT_NEAR(started.duration.value_or(0), 10.0, 0.1);
    EXPECT_EQ(std::get<EngineEvent::NewSegment>(events[1].value).segment,
              (Segment{" Hello world.", 0, 2000}));
    // Detection is read once the first chunk is done, so it follows that chunk's segments.
    EXPECT_EQ(std::get<EngineEvent::LanguageDetected>(events[2].value).language_code, "en");
    EXPECT_EQ(outcome(events).kind, Kind::Completed);
    EXPECT_TRUE(progress->known.load());
    EXPECT_EQ(progress->permille.load(), 1000u);

    // With a language given, nothing is detected.
    const auto german = run(fx::video_with_sound(), ModelKind::Small, "de");
    ASSERT_EQ(german.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<EngineEvent::NewSegment>(german[1].value));
    EXPECT_EQ(outcome(german).kind, Kind::Completed);
}

TEST_F(WorkerTest, FilesWithoutUsableSoundFailWithTheirReason) {
    struct Case {
        std::filesystem::path path;
        JobError::Kind error;
        bool started;
        bool has_duration = false;
    };
    const std::filesystem::path fifo = make_temp_folder("parlowen-worker-") / "fifo.mp3";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Case cases[] = {
        {fx::video_without_sound(), JobError::Kind::NoSound, false},
        {fx::wav_header_only(), JobError::Kind::NoSound, true}, // no sample at all is read
        {fx::text_named_mp3(), JobError::Kind::Unreadable, false},
        {fx::undecodable_m4a(), JobError::Kind::Unreadable, true, true}, // not an errno sentence
        {fifo, JobError::Kind::Unreadable, false},                       // at once: no writer is waited for
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        const auto events = run(c.path);
        ASSERT_EQ(events.size(), c.started ? 2u : 1u);
        if (c.started) {
            EXPECT_EQ(std::get<EngineEvent::Started>(events[0].value).duration.has_value(), c.has_duration);
        }
        EXPECT_EQ(outcome(events).kind, Kind::Error);
        EXPECT_EQ(outcome(events).error.kind, c.error);
    }
    std::filesystem::remove_all(fifo.parent_path());
}

TEST_F(WorkerTest, DamageInTheMiddleLosesOnlyTheDamagedPart) {
    // 80 s with bytes 45 % to 55 % overwritten (36 s to 44 s): a segment from each 30-second window
    // of the 72 s that decode shows that the sound after the damage was heard as well as the sound
    // before it.
    for (const char *ext : {"aac", "m4a"}) {
        SCOPED_TRACE(ext);
        const auto events = run(fx::damaged_aac(ext), ModelKind::Small, "en");
        EXPECT_EQ(outcome(events).kind, Kind::Completed);
        std::vector<std::int64_t> starts;
        for (const auto &event : events)
            if (auto *segment = std::get_if<EngineEvent::NewSegment>(&event.value))
                starts.push_back(segment->segment.start_ms);
        EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 30'000, 60'000}));
    }
}

TEST_F(WorkerTest, SamplesThatAreNotFiniteCostNoMoreThanCleanOnes) {
    // With one NaN in the spectrogram the recogniser ran to its token limit in every window, for
    // minutes; a watchdog stops the job well before that, so that the outcome shows the failure.
    const auto timed = [this](const std::filesystem::path &file) {
        auto progress = std::make_shared<JobProgress>();
        std::atomic<bool> done{false};
        std::thread watchdog([&] {
            test::wait_until([&] { return done.load(); }, std::chrono::seconds(60),
                             std::chrono::milliseconds(100));
            progress->stop.store(true);
        });
        const auto start = std::chrono::steady_clock::now();
        auto events = run(file, ModelKind::Small, "en", progress);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        done.store(true);
        watchdog.join();
        return std::make_pair(std::move(events), seconds);
    };
    const auto [clean, clean_seconds] = timed(fx::float_wav(false));
    const auto [bad, bad_seconds] = timed(fx::float_wav(true));
    EXPECT_EQ(outcome(bad).kind, Kind::Completed);
    ASSERT_EQ(bad.size(), clean.size());
    EXPECT_EQ(std::get<EngineEvent::NewSegment>(bad[1].value).segment, (Segment{" Hello world.", 0, 2000}));
    EXPECT_LT(bad_seconds, 5 * clean_seconds + 5) << "clean: " << clean_seconds << " s";
}

TEST_F(WorkerTest, KeepsTheModelBetweenJobsAndReloadsItForTheOtherKind) {
    for (ModelKind kind :
         {ModelKind::Small, ModelKind::Small, ModelKind::Large, ModelKind::Large, ModelKind::Small})
        EXPECT_EQ(outcome(run(fx::stereo_mp3(), kind)).kind, Kind::Completed);
    EXPECT_EQ(loads(), (std::vector{ModelKind::Small, ModelKind::Large, ModelKind::Small}));
}

TEST(ModelLoadTest, DamagedModelsFailQuicklyWithFlatMemory) {
    const std::filesystem::path dir = make_temp_folder("parlowen-damaged-models-");
    const std::string model = read_file(fx::tiny_model());
    const auto damages = test::model_damages(model);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peak_before_kb = usage.ru_maxrss;
    std::chrono::duration<double> loading{};
    for (const auto &damage : damages) {
        SCOPED_TRACE(damage.name);
        write_file(dir / "model.bin", damage.applied_to(model));
        const auto start = std::chrono::steady_clock::now();
        auto loaded = load_model(dir / "model.bin");
        loading += std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(std::holds_alternative<JobError>(loaded));
        EXPECT_EQ(std::get<JobError>(loaded).kind, JobError::Kind::ModelLoadFailed);
    }
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(loading.count(), 0.5 * damages.size()) << "each in well under a second";
    // Two copies of the 8 MB model are alive at a time; gigabytes were asked for before. (The
    // address sanitizer keeps freed memory in quarantine, so its peak says nothing here.)
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(usage.ru_maxrss - peak_before_kb, 100'000) << "kilobytes more at the peak";
#endif
    std::filesystem::remove_all(dir);

    // Sound files pass: the tiny model above, and one of the small model's shapes and length.
    EXPECT_EQ(inspect_model_file(fx::small_shaped_model()), std::nullopt);
}

// Until `done`, writes `damaged` over the file at `path` (which holds `model`, of the same length)
// from `from` on and puts the model back at once, with pauses of a few milliseconds in which the
// file is whole: long enough for a load to pass its inspection, short enough that most loads
// then read through a rewrite.
void rewrite_in_place(const std::filesystem::path &path, const std::string &model, const std::string &damaged,
                      std::size_t from, const std::atomic<bool> &done) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return;
    while (!done.load()) {
        for (const std::string *content : {&damaged, &model})
            (void)!::pwrite(fd, content->data() + from, content->size() - from, static_cast<off_t>(from));
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    ::close(fd);
}

TEST(ModelLoadTest, AModelRewrittenWhileItLoadsFailsWithoutEndingTheProcess) {
    const std::filesystem::path dir = make_temp_folder("parlowen-rewritten-model-");
    const std::string model = read_file(fx::tiny_model());
    // The same header, vocabulary and length, with garbage from the first tensor record on: a
    // loader that reads such a record unchecked writes past its arrays.
    const std::size_t first_record = test::damage_detail::record_of(model, "encoder.positional_embedding", 2);
    std::string damaged = model;
    std::fill(damaged.begin() + first_record, damaged.end(), '\x5a');
    const auto path = dir / "model.bin";
    write_file(path, model);
    // In a process of its own: a load that read a shape it had not checked ended the process.
    EXPECT_EXIT(
        {
            std::atomic<bool> done{false};
            std::thread writer(rewrite_in_place, path, std::cref(model), std::cref(damaged), first_record,
                               std::cref(done));
            bool only_load_failures = true;
            for (int i = 0; i < 60; ++i) {
                auto loaded = load_model(path);
                if (auto *failure = std::get_if<JobError>(&loaded))
                    only_load_failures &= failure->kind == JobError::Kind::ModelLoadFailed;
            }
            done = true;
            writer.join();
            std::fprintf(stderr, "loads done\n");
            std::_Exit(only_load_failures ? 0 : 1);
        },
        testing::ExitedWithCode(0), "loads done");
    std::filesystem::remove_all(dir);
}

TEST(FailureHandlerTest, AFailureInsideTheRecogniserStartsNoDebugger) {
    // Debuggers of our own on the search path, which leave a mark when started.
    const std::filesystem::path dir = make_temp_folder("parlowen-no-debugger-");
    for (const char *name : {"gdb", "lldb"}) {
        write_file(dir / name, "#!/bin/sh\ntouch \"" + (dir / "started").string() + "\"\n");
        std::filesystem::permissions(dir / name, std::filesystem::perms::owner_all);
    }
    const auto fail_with = [&dir](const std::function<void()> &failure) {
        ::setenv("PATH", dir.c_str(), 1);
        install_failure_handlers();
        failure();
    };
    EXPECT_EXIT(fail_with([] { ggml_abort("model.cpp", 7, "a check failed"); }),
                testing::KilledBySignal(SIGABRT), "model.cpp:7: a check failed");
    EXPECT_EXIT(fail_with([] { std::thread([] { throw std::runtime_error("left uncaught"); }).join(); }),
                testing::KilledBySignal(SIGABRT), "left uncaught");
    EXPECT_FALSE(std::filesystem::exists(dir / "started"));
    std::filesystem::remove_all(dir);
}

TEST_F(WorkerTest, AModelThatWillNotLoadLeavesNoneLoaded) {
    EXPECT_EQ(outcome(run(fx::stereo_mp3(), ModelKind::Small)).kind, Kind::Completed);
    models_[ModelKind::Large] = fx::text_named_mp3();
    const auto failed = run(fx::stereo_mp3(), ModelKind::Large);
    ASSERT_EQ(failed.size(), 2u) << "Started, then Finished";
    EXPECT_EQ(outcome(failed).error.kind, JobError::Kind::ModelLoadFailed);
    models_[ModelKind::Large] = fx::tiny_model();
    EXPECT_EQ(outcome(run(fx::stereo_mp3(), ModelKind::Large)).kind, Kind::Completed);
    EXPECT_EQ(loads(), (std::vector{ModelKind::Small, ModelKind::Large, ModelKind::Large}));
}

TEST_F(WorkerTest, StopIsCancelledWhereverItArrives) {
    // Before the first read: the file is opened and Started sent, but no model is loaded.
    auto progress = std::make_shared<JobProgress>();
    progress->stop.store(true);
    const auto before = run(fx::stereo_mp3(), ModelKind::Small, std::nullopt, progress);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<EngineEvent::Started>(before[0].value));
    EXPECT_EQ(outcome(before).kind, Kind::Cancelled);
    EXPECT_TRUE(loads().empty());

    // A stop outranks an error.
    progress = std::make_shared<JobProgress>();
    progress->stop.store(true);
    EXPECT_EQ(outcome(run(fx::text_named_mp3(), ModelKind::Small, std::nullopt, progress)).kind,
              Kind::Cancelled);

    // During the model's load: the load is abandoned, which is no fault of the model, so the next
    // job loads it again.
    progress = std::make_shared<JobProgress>();
    stop_when_located(progress);
    const auto loading = run(fx::stereo_mp3(), ModelKind::Small, std::nullopt, progress);
    ASSERT_EQ(loading.size(), 2u);
    EXPECT_EQ(outcome(loading).kind, Kind::Cancelled);
    EXPECT_EQ(outcome(run(fx::stereo_mp3())).kind, Kind::Completed);
    EXPECT_EQ(loads(), (std::vector{ModelKind::Small, ModelKind::Small}));
}

// One uninterrupted encoder pass of a 30-second window with `model`, in seconds, with the threads
// a job uses: the first pass of a fresh state, as a job's first window is.
double encoder_pass_seconds(const std::filesystem::path &model) {
    const auto context = std::get<WhisperContextPtr>(load_model(model));
    const auto state = std::get<WhisperStatePtr>(create_state(*context));
    const int threads = recognition_threads();
    const std::vector<float> window(30 * 16'000, 0.0f);
    whisper_pcm_to_mel_with_state(context.get(), state.get(), window.data(), static_cast<int>(window.size()),
                                  threads);
    const auto start = std::chrono::steady_clock::now();
    whisper_encode_with_state(context.get(), state.get(), 0, threads);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(WorkerTest, StopDuringAnEncoderPassEndsTheJobAtOnce) {
    // The small model's shapes: an encoder pass takes seconds. It is timed first, on this machine
    // as loaded as it is now, so that the bound below holds on a fast machine and a slow one alike.
    models_[ModelKind::Small] = fx::small_shaped_model();
    const double pass = encoder_pass_seconds(models_[ModelKind::Small]);
    // The first window's progress is reported just before its encoder starts; the stop comes a
    // tenth of a pass later, well inside it.
    auto progress = std::make_shared<JobProgress>();
    std::atomic<bool> finished{false};
    std::chrono::steady_clock::time_point stopped_at;
    std::thread stopper([&] {
        test::wait_until([&] { return progress->known.load() || finished.load(); }, std::chrono::minutes(10),
                         std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::duration<double>(pass / 10));
        stopped_at = std::chrono::steady_clock::now();
        progress->stop.store(true);
    });
    const auto events = run(fx::stereo_mp3(), ModelKind::Small, "en", progress);
    const auto ended_at = std::chrono::steady_clock::now();
    finished.store(true);
    stopper.join();
    EXPECT_EQ(outcome(events).kind, Kind::Cancelled);
    ASSERT_EQ(events.size(), 2u) << "stopped before the first window had any text";
    // A stop that waited for the end of the pass would take nine tenths of one; a stop that reaches
    // the computation itself (our change to whisper.cpp) ends the job long before half of one.
    const double took = std::chrono::duration<double>(ended_at - stopped_at).count();
    EXPECT_LT(took, pass / 2) << "the job ended " << took << " s after the stop; an uninterrupted pass takes "
                              << pass << " s";
}

TEST_F(WorkerTest, StopAfterTheLastChunkIsStillCancelled) {
    // Set with the file's only segment: everything was heard. (A fresh worker, so that no repaint
    // of an earlier job is counted.)
    auto progress = std::make_shared<JobProgress>();
    on_repaint([progress](int count) {
        if (count == 2) // Started, then the segment
            progress->stop.store(true);
    });
    const auto events = run(fx::stereo_mp3(), ModelKind::Small, "en", progress);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(outcome(events).kind, Kind::Cancelled);
}

} // namespace
} // namespace parlowen
