#include "engine/probe.h"

#include "app/app.h"
#include "engine/worker.h"

namespace parlowen {

void handle_probe_result(App& app, const ProbeResult& result) {
    Job* job = find_job(app, result.job_id);
    if (!job)
        return;
    if (auto* duration = std::get_if<std::optional<double>>(&result.value)) {
        job->duration = *duration;
    } else if (job->status.kind == JobStatus::Kind::Waiting) {
        job->status = {JobStatus::Kind::Failed, job_error_text(std::get<JobError>(result.value))};
    }
}

} // namespace parlowen
