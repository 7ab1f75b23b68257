// Speech detection with the real converted detector (beside the programs in the build folder) on
// files made at test time, and the worker with the scripted tiny model, which says " Hello world."
// from 0.00 to 2.00 in every 30-second window of what it is given, whatever the sound.

#include "engine/recognizer.h"
#include "engine/speech_detector.h"
#include "engine/worker.h"
#include "fixtures.h"
#include "platform/media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace parlowen {
namespace {

namespace fx = fixtures;

// The tests that damage the detector read this file and write their changed copies elsewhere, so
// it stays whole for the other tests.
const std::filesystem::path kDetector = std::filesystem::path(PARLOWEN_BINARY_DIR) / "speech-detector.bin";

// Sentence i of sentences_between_pauses(), in milliseconds: from its start to the end of its
// stretch (its speech, then silence).
std::pair<std::int64_t, std::int64_t> sentence_ms(int i) {
    // The recording opens with a pause, so sentence i comes after i + 1 pauses and i sentences:
    // sentence 0 starts after one pause, sentence 1 after two pauses and one sentence.
    const std::int64_t start = (fx::kPauseSeconds + i * (fx::kPauseSeconds + fx::kSentenceSeconds)) * 1000;
    return {start, start + fx::kSentenceSeconds * 1000};
}

// Reads a whole file into one vector. The same buffer goes to each read and is never cleared, so
// the samples add up; the loop goes on only while the reader reports More.
std::vector<float> decode(const std::filesystem::path &file) {
    auto opened = open_audio(file);
    EXPECT_TRUE(std::holds_alternative<MediaReaderPtr>(opened));
    MediaReader &reader = *std::get<MediaReaderPtr>(opened);
    EXPECT_FALSE(request_pcm_output(reader));
    std::vector<float> samples;
    const std::atomic<bool> stop{false};
    for (;;) {
        auto status = read_samples(reader, samples, stop);
        if (!std::holds_alternative<ReadStatus>(status) || std::get<ReadStatus>(status) != ReadStatus::More)
            break;
    }
    return samples;
}

// ADD_FAILURE doesn't leave the function. After a failed load it records the reason, and std::get
// then throws because the variant holds no detector.
SpeechDetectorPtr detector() {
    auto loaded = load_speech_detector(kDetector);
    if (auto *reason = std::get_if<std::string>(&loaded))
        ADD_FAILURE() << *reason << " (" << kDetector << "; tools/setup converts it)";
    return std::move(std::get<SpeechDetectorPtr>(loaded));
}

TEST(SpeechDetectorTest, FindsEverySentenceAndNothingInThePauses) {
    // The media services are started before the first decode. An empty result means success, here
    // as for request_pcm_output in decode.
    ASSERT_FALSE(start_media_services());
    const SpeechDetectorPtr speech = detector();
    ASSERT_TRUE(speech);
    const std::atomic<bool> go{false};

    const std::vector<float> sentences = decode(fx::sentences_between_pauses());
    auto found = find_speech(*speech, sentences.data(), sentences.size(), go);
    ASSERT_TRUE(std::holds_alternative<std::vector<SampleSpan>>(found));
    const auto &spans = std::get<std::vector<SampleSpan>>(found);
    // 16 samples make a millisecond at 16 kHz: sample 32,000 is at 2,000 ms.
    auto ms = [](std::size_t sample) { return static_cast<std::int64_t>(sample / 16); };
    for (const SampleSpan &span : spans) {
        bool inside = false;
        for (int i = 0; i < fx::kPausedSentences; ++i) {
            const auto [start, end] = sentence_ms(i);
            // A span must fit one sentence with 500 ms to spare on either side, which leaves room
            // for the padding of 4,000 samples (250 ms) put around speech. A span that ran across
            // a longer pause into the next sentence would fit neither.
            inside = inside || (ms(span.begin) >= start - 500 && ms(span.end) <= end + 500);
        }
        EXPECT_TRUE(inside) << "a span reaches into a pause: " << ms(span.begin) << " to " << ms(span.end)
                            << " ms";
    }
    for (int i = 0; i < fx::kPausedSentences; ++i) {
        // The loop above would pass with no spans at all, so this one asks the opposite: a moment
        // one second into each sentence must lie in some span.
        const std::int64_t heard = sentence_ms(i).first + 1'000; // every sentence lasts longer than that
        const bool covered = std::any_of(spans.begin(), spans.end(), [&](const SampleSpan &span) {
            return ms(span.begin) <= heard && heard < ms(span.end);
        });
        EXPECT_TRUE(covered) << "sentence " << i << " was not heard";
    }

    // No speech is a success with an empty list, not a failure; the worker tests below rely on the
    // two being told apart.
    const std::vector<float> no_speech = decode(fx::silence_noise_music());
    auto none = find_speech(*speech, no_speech.data(), no_speech.size(), go);
    ASSERT_TRUE(std::holds_alternative<std::vector<SampleSpan>>(none));
    EXPECT_TRUE(std::get<std::vector<SampleSpan>>(none).empty());

    // With the flag set beforehand, the same samples that gave spans above must give Stopped
    // rather than an empty list, which would read as "no speech".
    const std::atomic<bool> stopped{true};
    auto stop = find_speech(*speech, sentences.data(), sentences.size(), stopped);
    ASSERT_TRUE(std::holds_alternative<DetectionFailure>(stop));
    EXPECT_EQ(std::get<DetectionFailure>(stop), DetectionFailure::Stopped);
}

TEST(SpeechDetectorTest, RefusesADamagedOrMissingModel) {
    std::ifstream in(kDetector, std::ios::binary);
    const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that can't be opened reads as an empty string, so this stops the test before the
    // offsets below are used on it.
    ASSERT_GT(model.size(), 800'000u) << kDetector;
    EXPECT_EQ(speech_detector_fault(kDetector), std::nullopt);

    // Overwrites bytes in place and keeps the length: with(30, four bytes) keeps bytes 0 to 29 and
    // goes on from byte 34. Such damage can't be found by the file's size, only by its content.
    auto with = [&](std::size_t at, std::string bytes) {
        return model.substr(0, at) + bytes + model.substr(at + bytes.size());
    };
    // The length is given because the bytes begin with a null, at which a plain C string would
    // end.
    const std::string nan_f32("\x00\x00\xC0\x7F", 4);
    const std::size_t weights_hh =
        model.find("decoder.rnn.weight_hh") + std::string("decoder.rnn.weight_hh").size();
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"cut short", model.substr(0, model.size() - 1)},
        {"one byte more", model + '\0'},
        {"another window size", with(30, std::string("\x00\x04\x00\x00", 4))},
        {"a huge layer count", with(38, std::string("\xFF\xFF\xFF\x7F", 4))},
        {"a tensor name changed", with(model.find("decoder.rnn.weight_ih"), "decoder.rnn.weight_xx")},
        {"a weight that is not a number", with(weights_hh + 400, nan_f32)},
        {"empty", ""},
    };
    const auto damaged = fx::fixtures_folder() / "damaged-speech-detector.bin";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary, so it is closed and its bytes are written out by the end of
        // this statement, before the file is inspected.
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(speech_detector_fault(damaged), "the speech detector's file is damaged");
        auto loaded = load_speech_detector(damaged);
        EXPECT_TRUE(std::holds_alternative<std::string>(loaded));
    }
    std::filesystem::remove(damaged);
    // A file that isn't there has a sentence of its own, while the empty file above counts as
    // damaged.
    EXPECT_EQ(speech_detector_fault(damaged), "the speech detector's file is missing");
}

// --- the worker ---------------------------------------------------------------------------------

struct Heard {
    std::vector<Segment> segments;
    std::vector<std::string> languages;
    std::vector<std::string> notices;
    JobOutcome outcome;
};

// Runs each file through a worker of its own with the tiny model and the detector at `detector`.
std::vector<Heard> transcribe(const std::vector<std::filesystem::path> &files, bool skip_silence,
                              const std::filesystem::path &detector_file = kDetector) {
    // One worker serves all the files in turn, so what it keeps from one job to the next can be
    // seen, such as whether it has already given a notice.
    auto [request_tx, request_rx] = make_channel<EngineRequest>();
    auto [event_tx, event_rx] = make_channel<EngineEvent>();
    std::thread worker(
        run_worker_with_detector, std::move(request_rx), std::move(event_tx), RepaintHandle{},
        [](ModelKind) { return fx::tiny_model(); }, detector_file);
    std::vector<Heard> heard;
    for (const auto &file : files) {
        // The id is the file's index, taken before its entry is added. Every event must carry it,
        // so an event left over from the file before would be noticed.
        const JobId id = heard.size();
        request_tx.send(EngineRequest{file, std::nullopt, std::make_shared<JobProgress>(), id,
                                      ModelKind::Small, skip_silence});
        Heard &h = heard.emplace_back();
        // Handles one file at a time up to its Finished event. Events of other kinds are passed
        // over, and a closed channel ends the loop too.
        while (auto event = event_rx.receive()) {
            EXPECT_EQ(event->job_id, id);
            if (auto *segment = std::get_if<EngineEvent::NewSegment>(&event->value))
                h.segments.push_back(segment->segment);
            else if (auto *language = std::get_if<EngineEvent::LanguageDetected>(&event->value))
                h.languages.push_back(language->language_code);
            else if (auto *kept = std::get_if<EngineEvent::SilenceKept>(&event->value))
                h.notices.push_back(kept->reason);
            else if (auto *finished = std::get_if<EngineEvent::Finished>(&event->value)) {
                h.outcome = finished->outcome;
                break;
            }
        }
    }
    // Dropping the sender closes the request channel, which is what ends the worker; without it
    // the join would wait forever.
    request_tx = {};
    worker.join();
    return heard;
}

TEST(SpeechDetectionWorkerTest, NoSpeechIsDoneWithoutOnePassOfTheRecogniser) {
    const auto skipped = transcribe({fx::silence_noise_music()}, true);
    EXPECT_EQ(skipped[0].outcome.kind, JobOutcome::Kind::Completed);
    EXPECT_TRUE(skipped[0].segments.empty());
    // The scripted model detects "en" in any pass at all: no language, no pass.
    EXPECT_TRUE(skipped[0].languages.empty());
    EXPECT_TRUE(skipped[0].notices.empty());

    // With the switch off, every second is heard: a segment in each 30-second window.
    const auto kept = transcribe({fx::silence_noise_music()}, false);
    EXPECT_EQ(kept[0].outcome.kind, JobOutcome::Kind::Completed);
    EXPECT_EQ(kept[0].segments,
              (std::vector<Segment>{{" Hello world.", 0, 2'000}, {" Hello world.", 30'000, 32'000}}));
    EXPECT_EQ(kept[0].languages, std::vector<std::string>{"en"});
}

TEST(SpeechDetectionWorkerTest, SegmentTimesLandInTheirSentences) {
    const auto heard = transcribe({fx::sentences_between_pauses()}, true);
    EXPECT_EQ(heard[0].outcome.kind, JobOutcome::Kind::Completed);
    // The speech laid end to end lasts more than 30 s: the model speaks twice.
    ASSERT_EQ(heard[0].segments.size(), 2u);
    EXPECT_EQ(heard[0].languages, std::vector<std::string>{"en"});
    std::vector<int> sentence_of;
    for (const Segment &segment : heard[0].segments) {
        int found = -1;
        for (int i = 0; i < fx::kPausedSentences; ++i) {
            const auto [start, end] = sentence_ms(i);
            // A segment may start up to 300 ms before its sentence, since the padding can begin a
            // span 250 ms early. If no sentence matches, found stays -1 and the start lies in a
            // pause.
            if (segment.start_ms >= start - 300 && segment.start_ms < end)
                found = i;
        }
        EXPECT_NE(found, -1) << "a segment starts in a pause, at " << segment.start_ms << " ms";
        EXPECT_GE(segment.end_ms, segment.start_ms);
        sentence_of.push_back(found);
    }
    EXPECT_EQ(sentence_of.front(), 0);
    // The second segment starts 30 s into the joined speech, not 30 s into the file. Mapped back
    // to the file's time line, it must therefore fall in a late sentence.
    EXPECT_GT(sentence_of.back(), 6) << "the second window starts after 30 s of speech";
}

TEST(SpeechDetectionWorkerTest, AModelThatCannotBeUsedMeansWholeFilesAndOneNotice) {
    const auto damaged = fx::fixtures_folder() / "cut-speech-detector.bin";
    {
        std::ifstream in(kDetector, std::ios::binary);
        std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Half the file is kept. The block closes both streams before a worker opens the copy.
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << model.substr(0, model.size() / 2);
    }
    const struct {
        std::filesystem::path file;
        const char *reason;
    } cases[] = {
        {fx::fixtures_folder() / "no-speech-detector.bin", "the speech detector's file is missing"},
        {damaged, "the speech detector's file is damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        // A tone, which the detector hears as no speech, and which is heard whole all the same.
        const auto heard = transcribe({fx::stereo_mp3(), fx::stereo_mp3()}, true, c.file);
        for (const Heard &h : heard) {
            EXPECT_EQ(h.outcome.kind, JobOutcome::Kind::Completed);
            EXPECT_EQ(h.segments, (std::vector<Segment>{{" Hello world.", 0, 2'000}}));
        }
        // The reason comes with the first job only. The second is heard whole as well, but without
        // a notice, because the same worker has already given it.
        EXPECT_EQ(heard[0].notices, std::vector<std::string>{c.reason});
        EXPECT_TRUE(heard[1].notices.empty()) << "said once";
    }
    // The reason is set into the middle of a sentence, which is why the reasons start in lower
    // case and have no full stop.
    EXPECT_EQ(silence_kept_text("the speech detector's file is missing"),
              "Silence and music can't be skipped, because the speech detector's file is missing. Files are "
              "transcribed whole.");
}

} // namespace
} // namespace parlowen
