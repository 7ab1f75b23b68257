// The sentences a recogniser failure shows: one for each failure code of whisper_full_with_state
// in the whisper.cpp we build with, in the program's own words.

#include "engine/recognizer.h"

#include <gtest/gtest.h>

namespace parlowen {
namespace {

TEST(RecognitionErrorTextTest, EachFailureCodeHasItsSentence) {
    struct Case {
        int code;
        const char *meaning;
        std::string text;
    };
    const Case cases[] = {
        {-2, "spectrogram", "The sound couldn't be prepared for recognition."},
        {-3, "language detection", "The spoken language couldn't be recognised."},
        {-6, "encoder", "The speech recogniser couldn't analyse the sound."},
        {-7, "self-attention cache", "There isn't enough memory to turn the sound into text."},
        {-8, "decoder, first pass", "The speech recogniser couldn't turn the sound into text."},
        {-9, "decoder, later passes", "The speech recogniser couldn't turn the sound into text."},
        // Codes our parameters never cause (too many decoders, too long an audio context) and
        // any a later version may add.
        {-4, "too many decoders", "The speech recogniser failed (code -4)."},
        {-5, "audio context", "The speech recogniser failed (code -5)."},
        {-1, "unknown", "The speech recogniser failed (code -1)."},
        {42, "unknown", "The speech recogniser failed (code 42)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.meaning);
        EXPECT_EQ(recognition_error_text(c.code), c.text);
    }
}

} // namespace
} // namespace parlowen
