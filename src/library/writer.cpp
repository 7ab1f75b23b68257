#include "library/writer.h"

#include <system_error>
#include <vector>

namespace parlowen {

namespace {

void run_writer(LibraryPtr library, Receiver<LibraryWrite> writes, Sender<LibraryProblem> problems,
                Sender<LibraryText> texts, RepaintHandle repaint) {
    std::vector<LibraryWrite> pending;
    bool failing = false;
    const auto commit = [&] {
        if (pending.empty())
            return;
        const std::optional<std::string> problem = apply_writes(*library, pending);
        if (!problem)
            pending.clear();
        if (problem.has_value() != failing) {
            failing = problem.has_value();
            problems.send(LibraryProblem{problem});
            request_repaint(repaint);
        }
    };
    // A write waits for the batch's commit; a read is answered at once, after what came before it,
    // so that the window is not kept waiting for the text it is about to show.
    const auto take = [&](LibraryWrite message) {
        if (const auto *read = std::get_if<LibraryWrite::Read>(&message.value)) {
            commit();
            texts.send(LibraryText{read->id, read_text(*library, read->id)});
            request_repaint(repaint);
        } else {
            pending.push_back(std::move(message));
        }
    };
    for (;;) {
        // Wait for the first write of a batch; with writes still to keep, only until the retry.
        std::optional<LibraryWrite> first =
            pending.empty() ? writes.receive() : writes.receive_for(kRetryDelay);
        if (first)
            take(std::move(*first));
        else if (pending.empty())
            return; // every sender is gone and everything is kept
        if (pending.empty())
            continue; // only a read came
        const auto until = std::chrono::steady_clock::now() + kCommitDelay;
        while (auto more = writes.receive_for(until - std::chrono::steady_clock::now()))
            take(std::move(*more));
        commit();
        // Nothing more can come: one last attempt was made, and a disk that refuses it keeps
        // refusing; the writes are lost only with the process.
        if (writes.disconnected() && !pending.empty())
            return;
    }
}

} // namespace

std::unique_ptr<LibraryWriter> LibraryWriter::start(LibraryPtr library, Sender<LibraryProblem> problems,
                                                    Sender<LibraryText> texts, RepaintHandle repaint) {
    auto [sender, receiver] = make_channel<LibraryWrite>();
    std::unique_ptr<LibraryWriter> writer(new LibraryWriter);
    try {
        writer->thread_ = std::thread(run_writer, std::move(library), std::move(receiver),
                                      std::move(problems), std::move(texts), std::move(repaint));
    } catch (const std::system_error &) {
        return nullptr;
    }
    writer->writes_ = std::move(sender);
    return writer;
}

void LibraryWriter::finish() {
    writes_ = Sender<LibraryWrite>();
    if (thread_.joinable())
        thread_.join();
}

} // namespace parlowen
