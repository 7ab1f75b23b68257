// bench_stop MODEL: how long a Stop takes to end recognition when it arrives during an encoder
// pass. whisper.cpp asks the abort handler only between its encoder and decoder runs, so a stop
// waits for the pass in progress. Prints the time of one window (encoder + decoder) and, for stops
// at several moments into the first window, the delay until recognise_file returned.

#include "engine/recognizer.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
    using namespace parlowen;
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_stop MODEL\n");
        return 2;
    }
    auto loaded = load_model(argv[1]);
    if (!std::holds_alternative<WhisperContextPtr>(loaded)) {
        std::fprintf(stderr, "bench_stop: the model did not load\n");
        return 1;
    }
    WhisperContextPtr context = std::move(std::get<WhisperContextPtr>(loaded));
    auto [sender, receiver] = make_channel<EngineEvent>();

    // 60 s of silence, English given: window after window of encoder and decoder work.
    auto run = [&](double stop_after, double &first_segment, double &stop_delay) {
        auto state = std::get<WhisperStatePtr>(create_state(*context));
        JobProgress progress;
        const auto start = Clock::now();
        first_segment = -1;
        RepaintHandle repaint = [&] {
            if (first_segment < 0)
                first_segment = seconds_since(start);
        };
        std::size_t given = 0;
        SampleSource source = [&](std::vector<float> &buffer) -> std::variant<ReadStatus, JobError> {
            if (given == 60 * 16'000)
                return ReadStatus::Ended;
            buffer.insert(buffer.end(), 16'000, 0.0f);
            given += 16'000;
            return ReadStatus::More;
        };
        const RecognitionJob job{1, std::string("en"), &progress, 60.0, &sender, &repaint};
        Clock::time_point stopped_at{};
        std::thread stopper([&] {
            if (stop_after < 0)
                return;
            std::this_thread::sleep_for(std::chrono::duration<double>(stop_after));
            stopped_at = Clock::now();
            progress.stop.store(true);
        });
        recognise_file(*context, *state, source, job);
        const auto ended = Clock::now();
        stopper.join();
        stop_delay = stop_after < 0 ? 0 : std::chrono::duration<double>(ended - stopped_at).count();
        while (receiver.try_receive()) {
        }
    };

    double window = 0, delay = 0;
    run(-1, window, delay);
    std::printf("threads %d, first window (encoder + decoder) %.2f s\n", recognition_threads(), window);
    for (double fraction : {0.1, 0.4, 0.7}) {
        double ignored = 0;
        run(window * fraction, ignored, delay);
        std::printf("stop at %.2f s into the first window: recognition ended %.2f s later\n",
                    window * fraction, delay);
    }
    return 0;
}
