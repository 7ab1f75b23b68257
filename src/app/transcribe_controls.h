#pragma once
// The transcribe controls' texts without their drawing: the time left of the running job, the
// titles and details of the two progress cards, and the label of the Transcribe button.
// Any thread for the pure functions; those taking the App on the GUI thread.

#include "app/app.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parlowen {

// What the time-left estimate is made from. `elapsed` is absent before the job was handed to the
// worker.
struct TimeLeftInput {
    std::optional<double> elapsed; // seconds since started_at
    bool known = false;
    std::uint32_t permille = 0;
};

// "About 2 min left", "Less than a minute left", or one of the two waiting texts while there is
// not enough to estimate from.
std::string time_left_text(const TimeLeftInput &input);
// The same for a job, read at `now`.
std::string time_left_text(const Job &job, std::chrono::steady_clock::time_point now);

// "Transcribing" for a list of one, else "Transcribing file N of M", where N counts the jobs that
// are not waiting (earlier batches included).
std::string transcription_title(const std::vector<Job> &jobs);

// The download card: "Downloading the Small model", "12 of 181 MB", and the fraction when the
// server stated a length.
std::string download_title(ModelKind kind);
std::string download_detail(ModelKind kind, std::uint64_t downloaded, std::uint64_t total);
std::optional<float> download_fraction(std::uint64_t downloaded, std::uint64_t total);

std::size_t count_waiting(const std::vector<Job> &jobs);

// The Transcribe button's label: "Try again" after a failed download, "Download model and
// transcribe" while the chosen model is missing, else "Transcribe" or "Transcribe N files".
std::string start_button_label(bool download_failed, std::size_t waiting, bool model_present);
std::string start_button_label(const App &app);

} // namespace parlowen
