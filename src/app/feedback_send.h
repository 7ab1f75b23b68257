#pragma once
// The feedback window's state rules and its glue to the sender thread. GUI thread only: these
// change the App's `feedback` and `feedback_note`, and nothing else does.
//
//   Closed --(footer link)--> Writing --(Send)--> Sending --(result)--> Sent, or Writing with the
//   error line; Close from Writing or Sent --> Closed. The footer link acts in Closed and Sent.

#include "app/app.h"
#include "feedback/sender.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace parlowen {

// The window's ten fixed texts, in their order: the link, the title, the explanation, the note's
// placeholder, Send, Sending..., Cancel, Close, the thank-you line and the error line.
const std::array<std::string, 10> &default_feedback_texts();

inline constexpr std::size_t kFeedbackNoteLimit = 2000; // characters

// The width of the window's content for a main window `window_width` points wide.
float feedback_content_width(float window_width);

// Whether Send acts: while writing, for a note that holds more than white space.
bool feedback_send_active(const FeedbackWindow &window);

// The footer link: opens the note editor, on a blank note after a note was sent. Ignored while a
// note is being written or sent.
void open_feedback_window(App &app);

// What the window asked for in one frame.
struct FeedbackRequests {
    bool send = false;
    bool close = false;
};

// Applies a frame's requests, send first. Send acts only while writing; in the screenshot mode it
// shows the thank-you view at once and sends nothing. Close empties the note after a send and
// otherwise keeps it for the next opening; it is ignored while sending. `options` only for tests.
void apply_feedback_requests(App &app, FeedbackRequests requests, const FeedbackOptions &options = {});

// Starts sending the note on a thread of its own. When the system refuses the thread the window
// stays in the note editor with the error line, so the note can be sent again.
void start_feedback_send(App &app, const FeedbackOptions &options = {});

// Each frame before the window is drawn: takes a send's result without waiting. Delivered shows
// the thank-you view; a failure, or a thread gone without a word, the error line. The note stays.
void poll_feedback_send(App &app);

// Where an edit of the note went past the limit: the characters to remove, the last ones it put in
// before `cursor` (a byte offset), so that what was there before the edit is kept. Empty (length
// 0) when `text` holds at most `limit` characters.
struct TextCut {
    std::size_t offset = 0, length = 0; // bytes
};
TextCut note_overflow(std::string_view text, std::size_t cursor, std::size_t limit = kFeedbackNoteLimit);

// The note as its field shows it: wrapped at the field's width by line breaks of the field's own
// (soft breaks), which are no part of the note.
struct WrappedNote {
    std::string shown;             // the note with its soft breaks
    std::vector<std::size_t> soft; // byte offsets in `shown` of the soft breaks, ascending
};

// How much of a line fits the field: the length in bytes of the beginning of `line` that fits,
// ending after the blanks that follow its last word. A word wider than the field is cut; at least
// one character is given. The whole length when the line fits.
using LineFit = std::function<std::size_t(std::string_view line)>;

// Wraps each line of `note` with `fit`.
WrappedNote wrap_note(std::string_view note, const LineFit &fit);

// The note that `edited`, the field's text after an edit of `before.shown`, holds: the soft breaks
// the edit left in place are taken out again. `cursor`, a byte offset in `edited`, becomes one in
// the note.
std::string unwrap_note(const WrappedNote &before, std::string_view edited, std::size_t &cursor);

// The place in `wrapped.shown` of the byte offset `cursor` in the note: after the soft breaks up to
// it, so that typing at a wrapped line's end goes on at the start of the next.
std::size_t shown_offset(const WrappedNote &wrapped, std::size_t cursor);

} // namespace parlowen
