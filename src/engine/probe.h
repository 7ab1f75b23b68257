#pragma once
// Reads the durations of newly added files on a thread of their own, decoding nothing.

#include "engine/job.h"
#include "util/channel.h"
#include "util/repaint.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace parlowen {

using ProbeList = std::vector<std::pair<JobId, std::filesystem::path>>;

// GUI thread: starts one detached probe thread for the list.
void start_probe(ProbeList list, Sender<ProbeResult> sender, RepaintHandle repaint);

// Probe thread: one ProbeResult per pair, in order, each followed by a repaint request.
void probe_files(const ProbeList &list, const Sender<ProbeResult> &sender, const RepaintHandle &repaint);

} // namespace parlowen
