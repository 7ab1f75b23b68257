#include "app/app.h"

#include "transcript/transcript.h"

#include <algorithm>
#include <utility>

namespace parlowen {

bool FileList::select(JobId id) {
    return std::exchange(selected_job, id) != id;
}

bool FileList::remove(JobId id, std::optional<JobId> running) {
    if (running == id)
        return false;
    std::erase_if(jobs, [id](const Job &job) { return job.id == id; });
    if (selected_job != id)
        return false;
    selected_job.reset();
    if (!jobs.empty())
        selected_job = jobs.front().id;
    return true;
}

bool FileList::make_waiting(JobId id, std::optional<JobId> running) {
    Job *job = find(id);
    // The running job keeps its progress record: the worker writes to it and Stop reaches the
    // worker through it, so resetting it would leave a run that can no longer be stopped.
    if (!job || running == id || job->status.kind == JobStatus::Kind::Transcribing)
        return false;
    job->status = JobStatus{};
    clear_transcript(*job);
    job->unread_text_end_ms.reset();
    job->language_code.reset();
    job->started_at.reset();
    job->progress = std::make_shared<JobProgress>();
    return true;
}

} // namespace parlowen
