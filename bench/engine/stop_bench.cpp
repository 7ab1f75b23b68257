// bench_stop MODEL: how long a Stop takes to end recognition, at ten evenly spaced moments of one
// encoder pass (the longest computation of a job), and once each during the model's load, the
// spectrogram of a ten-minute chunk and language detection. Prints every delay, their median and
// the worst; goal: 0.2 s. On a shared machine a run can end before its stop comes; it is shown and
// left out.

#include "engine/recognizer.h"

#include <whisper.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace parlowen;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `work` (which watches `stop`) and sets `stop` `after` seconds past the moment `armed`
// becomes true; gives the seconds from the stop to the end of `work`, or -1 when `work` ended first.
template <typename Work>
double stop_delay(std::atomic<bool> &stop, const std::atomic<bool> &armed, double after, Work work) {
    std::atomic<bool> done{false};
    Clock::time_point stopped_at{};
    std::thread stopper([&] {
        while (!armed.load() && !done.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto at =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(after));
        while (Clock::now() < at && !done.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        stopped_at = Clock::now();
        stop.store(true);
    });
    work();
    const auto ended = Clock::now();
    done.store(true);
    stopper.join();
    return ended < stopped_at ? -1.0 : std::chrono::duration<double>(ended - stopped_at).count();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_stop MODEL\n");
        return 2;
    }
    const int threads = recognition_threads();

    // The load, timed, then stopped halfway through.
    auto start = Clock::now();
    auto loaded = load_model(argv[1]);
    const double load_seconds = seconds_since(start);
    if (!std::holds_alternative<WhisperContextPtr>(loaded)) {
        std::fprintf(stderr, "bench_stop: the model did not load\n");
        return 1;
    }
    WhisperContextPtr context = std::move(std::get<WhisperContextPtr>(loaded));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory after the load %ld MiB, model file %ju MiB\n", usage.ru_maxrss / 1024,
                static_cast<std::uintmax_t>(std::filesystem::file_size(argv[1]) >> 20));
    {
        std::atomic<bool> stop{false};
        const std::atomic<bool> now{true};
        const double delay = stop_delay(stop, now, load_seconds / 2, [&] { load_model(argv[1], &stop); });
        std::printf("model load %.2f s; stop halfway through it: ended %.3f s later\n", load_seconds, delay);
    }

    // One encoder pass of a 30-second window, timed on its own (the second of two runs).
    double encoder_seconds = 0, spectrogram_seconds = 0;
    {
        auto state = std::get<WhisperStatePtr>(create_state(*context));
        const std::vector<float> window(30 * 16'000, 0.0f);
        whisper_pcm_to_mel_with_state(context.get(), state.get(), window.data(),
                                      static_cast<int>(window.size()), threads);
        for (int run = 0; run < 2; ++run) {
            start = Clock::now();
            whisper_encode_with_state(context.get(), state.get(), 0, threads);
            encoder_seconds = seconds_since(start);
        }
        const std::vector<float> chunk(kChunkThreshold, 0.0f);
        start = Clock::now();
        whisper_pcm_to_mel_with_state(context.get(), state.get(), chunk.data(),
                                      static_cast<int>(chunk.size()), threads);
        spectrogram_seconds = seconds_since(start);
        std::printf("threads %d; encoder pass %.2f s; spectrogram of a ten-minute chunk %.2f s\n", threads,
                    encoder_seconds, spectrogram_seconds);
    }

    // Recognition of `seconds` of silence. With the language given, each window's progress is
    // reported just before its encoder starts: the moments count from the first.
    auto [sender, receiver] = make_channel<EngineEvent>();
    auto recognise = [&](JobProgress &progress, std::optional<std::string> language,
                         std::size_t seconds = 10) {
        auto state = std::get<WhisperStatePtr>(create_state(*context));
        std::size_t given = 0;
        SampleSource source = [&](std::vector<float> &buffer) -> std::variant<ReadStatus, JobError> {
            if (given == seconds * 16'000)
                return ReadStatus::Ended;
            buffer.insert(buffer.end(), 16'000, 0.0f);
            given += 16'000;
            return ReadStatus::More;
        };
        const RepaintHandle repaint;
        const RecognitionJob job{
            1, std::move(language), &progress, static_cast<double>(seconds), &sender, &repaint};
        recognise_file(*context, *state, source, job);
        while (receiver.try_receive()) {
        }
    };

    std::vector<double> delays;
    for (int k = 0; k < 10; ++k) {
        const double moment = (k + 0.5) / 10 * encoder_seconds;
        JobProgress progress;
        const double delay =
            stop_delay(progress.stop, progress.known, moment, [&] { recognise(progress, "en"); });
        if (delay < 0) {
            std::printf("stop %.2f s into the encoder pass: the window ended first\n", moment);
            continue;
        }
        std::printf("stop %.2f s into the encoder pass: ended %.3f s later\n", moment, delay);
        delays.push_back(delay);
    }
    std::sort(delays.begin(), delays.end());
    if (!delays.empty()) {
        const std::size_t n = delays.size();
        std::printf("encoder pass stop delay over %zu stops: median %.3f s, worst %.3f s   goal <= 0.2 s\n",
                    n, (delays[(n - 1) / 2] + delays[n / 2]) / 2, delays.back());
    }

    // The spectrogram of a ten-minute chunk is computed before its first window.
    {
        JobProgress progress;
        const std::atomic<bool> now{true};
        const double delay = stop_delay(progress.stop, now, spectrogram_seconds / 2,
                                        [&] { recognise(progress, "en", kChunkThreshold / 16'000); });
        std::printf("stop %.2f s into a ten-minute chunk's spectrogram: ended %.3f s later\n",
                    spectrogram_seconds / 2, delay);
    }

    // Language detection runs its own encoder pass first, before any progress is reported.
    {
        JobProgress progress;
        const std::atomic<bool> now{true};
        const double delay =
            stop_delay(progress.stop, now, encoder_seconds / 2, [&] { recognise(progress, std::nullopt); });
        std::printf("stop %.2f s into language detection: ended %.3f s later\n", encoder_seconds / 2, delay);
    }
    return 0;
}
