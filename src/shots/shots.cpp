// The screenshot mode.
//
// Index:
//   sample transcripts - four lists of fictional speech with their times and paragraph marks
//   scenes             - the file lists the four images show
//   files              - the raw image and the PNG of each scene
//   the frame step     - capture, settle, set up, request, close

#include "shots/shots.h"

#include "app/intake.h"
#include "app/whole_file.h"
#include "theme/animator.h"
#include "transcript/corrections.h"
#include "transcript/transcript.h"

#include <string>
#include <system_error>

namespace parlowen {

// --- sample transcripts ----------------------------------------------------------------------
// Counts and starts are fixed so that the paragraphs, times and search matches come out the
// same on every run; "budget" appears four times in the interview and once in the meeting.

const std::vector<SampleLine> &sample_meeting() {
    // Built on the first call and shared afterwards. Each entry is a start in whole seconds and a
    // text; a leading "|" marks the start of a new paragraph and is stripped by sample_segments.
    // The first line needs no mark.
    static const std::vector<SampleLine> lines{
        {0, "Okay, I think everyone's here, so let's get started."},
        {3, "Thanks for making time on a Monday morning."},
        {8, "First on the list is the office move, which is now set for the second week of January."},
        {14, "Nadia, do you want to give us the short version?"},
        {19, "|Sure. The new space is ready, the desks arrive on the ninth, and the network goes in the day "
             "before."},
        {25, "The only open question is parking, and facilities will have an answer by Friday."},
        {31, "Good, thank you."},
        {34, "|Next, the winter campaign. We're two weeks behind on the artwork."},
        {40, "That's on us, honestly. We lost a designer in October."},
        {44, "We have a freelancer starting tomorrow, and she has read the brief already."},
        {51, "So the new date for the first drafts is the twenty-ninth."},
        {57, "Does that still leave enough time for printing?"},
        {62, "|It does, if we sign off on the drafts within three days. After that it gets tight."},
        {70, "Then let's agree on that now."},
        {73, "Three days, and Tom has the final word."},
        {77, "Fine by me."},
        {82, "|Last point, the budget for next year. Finance wants our numbers by the end of the month."},
        {89, "I'll send round a template this afternoon, so please fill in your team's lines by Wednesday."},
        {96, "|That's everything from me. Anything else before we close?"},
        {101, "No? Then thanks, everyone, and see you next week."},
    };
    return lines;
}

// The starts do not begin at zero because scene 1 shows this file partly heard: 410 permille of
// its 5520 s is about 2263 s, which falls among these lines.
const std::vector<SampleLine> &sample_lecture() {
    static const std::vector<SampleLine> lines{
        {2210, "And that is why the railway mattered so much more than the canal ever did."},
        {2216, "A canal could carry heavy goods cheaply, but it was slow, and it froze in winter."},
        {2222, "The railway ran all year, and it ran to a timetable that people could plan around."},
        {2228, "Think about what that meant for a market town a full day's journey from the coast."},
        {2236, "Suddenly it was three hours away."},
        {2240, "Fresh fish, newspapers and letters arrived the same morning."},
        {2245, "And the town clocks had to agree with each other, which they had never needed to before."},
        {2252, "|So let's turn to the second half of today's question: who paid for all of this?"},
        {2260, "Most lines were built by private companies that raised money from local investors."},
        {2266, "Shopkeepers, doctors, widows with small savings."},
        {2270, "Many of them lost everything when the boom ended in the late eighteen-forties."},
        {2277, "But the lines they paid for stayed, and most of them are still in use today."},
        {2283, "Keep that in mind when you read the letters in this week's reader."},
        {2289, "They were written by people who had put their savings into a line that was never finished."},
        {2294, "Listen to how they describe the promises they were given."},
    };
    return lines;
}

// Scene 2 searches this text for "budget", so an edit that adds or drops the word changes the
// matches in the image.
const std::vector<SampleLine> &sample_interview() {
    static const std::vector<SampleLine> lines{
        {0, "Thank you for taking the time to talk to us today, Dr. Lindqvist."},
        {6, "|It's a pleasure. We don't often get to explain what goes on behind the scenes."},
        {11, "|Let's start with the children's ward. When will it open?"},
        {19, "|If everything goes to plan, in early spring."},
        {23, "The building work is done, and the equipment arrives next month."},
        {27, "What takes longest now is hiring nurses, which is the same story everywhere."},
        {34, "|Did the ward stay within its budget?"},
        {40, "|Almost. We went over the budget by about four percent, mostly because of the heating."},
        {47, "The council has agreed to cover the difference."},
        {51, "|And does next year's budget allow for more staff?"},
        {56, "|It allows for eight new posts, which is a good start."},
        {62, "We're also training our own people, so in a few years we should need fewer outside hires."},
        {70, "That will take some pressure off the budget as well."},
        {74, "And I should say that the staff have been remarkable through all of this."},
        {81, "They kept the old ward running while the new one was being built next door."},
    };
    return lines;
}

const std::vector<SampleLine> &sample_podcast() {
    static const std::vector<SampleLine> lines{
        {0, "Hallo und herzlich willkommen zu Folge 112!"},
        {6, "Heute geht es um ein Thema, das uns viele von euch geschickt haben: Radfahren im Winter."},
        {13, "|Ja, und ich gebe zu, ich war lange skeptisch."},
        {16, "Bei Glatteis lasse ich das Rad lieber stehen."},
        {21, "|Das verstehe ich. Aber mit den richtigen Reifen geht erstaunlich viel."},
        {25, "Spikereifen sind nicht billig, halten aber mehrere Winter lang."},
        {32, "|Und was ist mit der Kleidung? Ich friere schon beim Gedanken daran."},
        {38, "|Weniger ist oft mehr. Nach zehn Minuten ist einem sowieso warm."},
        {42, "Wichtig sind vor allem gute Handschuhe und etwas für die Ohren."},
        {49, "|Eine Hörerin schreibt uns, dass sie seit drei Jahren jeden Tag fährt, auch bei Schnee."},
        {54, "Sie sagt, die ruhigen Straßen am frühen Morgen seien das Schönste daran."},
        {60, "|Das klingt fast romantisch."},
        {67, "Vielleicht probiere ich es nächste Woche einfach mal aus."},
        {70, "|Dann wollen wir danach aber einen Bericht hören!"},
        {75, "Und damit sind wir auch schon beim nächsten Thema."},
    };
    return lines;
}

// Gives each line an end derived from the next line's start. In the meeting, the line at 0 s ends
// at 2600 ms because the next starts at 3 s; the line at 14 s ends at 17400 ms because the one at
// 19 s is marked. Starts must ascend, with more than 1.6 s before a marked line, or an end would
// fall before its own start.
std::vector<Segment> sample_segments(const std::vector<SampleLine> &lines) {
    std::vector<Segment> out;
    out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int64_t start = std::int64_t{lines[i].start_s} * 1000;
        // The last line has no successor, so it ends as if another began 4 s later: a start of 101
        // s gives 104600 ms.
        std::int64_t end = (std::int64_t{lines[i].start_s} + 4) * 1000 - 400;
        if (i + 1 < lines.size()) {
            // A longer pause before a marked line, so the paragraphs split there.
            const bool new_paragraph = lines[i + 1].text.starts_with('|');
            end = std::int64_t{lines[i + 1].start_s} * 1000 - (new_paragraph ? 1600 : 400);
        }
        std::string_view text = lines[i].text;
        // Text made only of marks and spaces, or empty, makes the search return npos; the minimum
        // turns that into the text's own length, since removing more than that is undefined.
        text.remove_prefix(std::min(text.find_first_not_of("| "), text.size()));
        // The recogniser's form: one leading space.
        std::string spaced(1, ' ');
        spaced.append(text);
        out.push_back({std::move(spaced), start, end});
    }
    return out;
}

// --- scenes ----------------------------------------------------------------------------------

namespace {

// A fictional user's recordings folder.
const std::filesystem::path &sample_folder() {
    static const std::filesystem::path folder = "/home/maren/Documents/Recordings";
    return folder;
}

// Shared by scenes 1 and 2, and the base of the saved subtitle's name in scene 2.
constexpr std::string_view kInterviewName = "Interview Dr Lindqvist.wav";

// A job as file intake makes one, with its duration and status already known.
Job &add_sample(App &app, std::string_view name, double duration, JobStatus::Kind status) {
    // The path is only a name to show; nothing here opens it. The returned reference is for
    // filling in the job at once: scenes that need the job later keep its id.
    Job &job = append_job(app, sample_folder() / name);
    job.duration = duration;
    job.status = {status, {}};
    return job;
}

// Fills the job's transcript as if it had been heard, with its language detected.
void give_transcript(Job &job, const std::vector<SampleLine> &lines, std::string_view language) {
    // Clearing comes first, so the job ends up with exactly these lines. Anything laid over the
    // transcript, such as a correction, has to be set after this call.
    clear_transcript(job);
    for (Segment &segment : sample_segments(lines))
        append_segment(job, std::move(segment));
    job.language_code = std::string(language);
    job.language_auto = true;
}

} // namespace

// Puts the App into the state of one scene, counted from zero. The App lives on from scene to
// scene, so what an earlier one left is reset first: the search of scene 2 would otherwise still
// filter or mark the transcript in scene 3.
void set_up_scene(App &app, std::uint64_t scene) {
    using Kind = JobStatus::Kind;
    app.files.jobs.clear();
    // The selected and current ids named jobs of the list just emptied, so they go with it.
    app.files.selected_job.reset();
    app.batch.current_job.reset();
    // It stays false in scene 1 too, where the work in progress is shown through the job's status,
    // its progress and current_job alone.
    app.batch.running = false;
    app.transcript_view.search_query.clear();
    app.transcript_view.forget_shown_file();
    app.files.intake_notice.reset();
    app.model_download.download.reset();
    app.model_download.download_error.reset();
    // ShotsOutside::find_models changes nothing, so these flags do not depend on the models on
    // this computer.
    app.models.present = {true, true};
    app.settings.model = "small";
    app.settings.language = "auto";

    switch (scene) {
    case 0: {
        Job &meeting = add_sample(app, "Team meeting 18 Nov.m4a", 3480, Kind::Done);
        // The correction below needs this transcript in place. Its index 3 counts paragraphs from
        // zero: the opening lines are 0, and the third marked line, "It does, if we sign off",
        // begins 3. A mark added or removed earlier in sample_meeting would shift it.
        give_transcript(meeting, sample_meeting(), "en");
        // One paragraph the user corrected: it carries the mark beside its time.
        set_correction(meeting, 3,
                       "It does, if we sign off on the drafts within three days. After that it gets tight. "
                       "Then let's agree on that now: three days, and Tom has the final word. Fine by me.");
        // The id is copied before the next job is appended, so the selection does not rely on the
        // reference staying valid after the list grows.
        const JobId meeting_id = meeting.id;
        add_sample(app, "Call with Harbourline Freight.mp3", 2040, Kind::Waiting);
        app.files.selected_job = meeting_id;
        break;
    }
    case 1: {
        add_sample(app, kInterviewName, 2820, Kind::Done);
        Job &lecture = add_sample(app, "History lecture, week 7.mp4", 5520, Kind::Transcribing);
        give_transcript(lecture, sample_lecture(), "en");
        // This share and the start time below belong together: 792.195 s elapsed * 59 / 41 gives
        // just under 1140 s. Changing one alone changes the time left.
        lecture.progress->permille.store(410);
        lecture.progress->known.store(true);
        // Started long enough ago that 41 % done leaves 19 minutes: 1140 s = elapsed * 59 / 41.
        lecture.started_at = std::chrono::steady_clock::now() - std::chrono::milliseconds(792'195);
        const JobId lecture_id = lecture.id;
        add_sample(app, "Seminar Q&A.mp4", 1560, Kind::Waiting);
        app.batch.current_job = lecture_id;
        app.files.selected_job = lecture_id;
        break;
    }
    case 2: {
        Job &interview = add_sample(app, kInterviewName, 2820, Kind::Done);
        give_transcript(interview, sample_interview(), "en");
        app.files.selected_job = interview.id;
        app.transcript_view.search_query = "budget";
        // The last extension is replaced, so the name ends in "Interview Dr Lindqvist.srt". Only
        // the path is set; no subtitle file is written.
        app.transcript_view.saved_file = (sample_folder() / kInterviewName).replace_extension(".srt");
        break;
    }
    case 3: {
        app.settings.model = "large";
        Job &podcast = add_sample(app, "Podcast Folge 112.mp3", 4260, Kind::Done);
        give_transcript(podcast, sample_podcast(), "de");
        app.files.selected_job = podcast.id;
        // This job gets a language but no transcript lines; the podcast is the one selected.
        Job &radio = add_sample(app, "Entrevista radio.m4a", 2280, Kind::Done);
        radio.language_code = "es";
        radio.language_auto = true;
        add_sample(app, "Vorlesung Statistik 3.mkv", 5040, Kind::Waiting);
        add_sample(app, "Voice note 0412.m4a", 240, Kind::Waiting);
        add_sample(app, "Webinar recording.webm", 3300, Kind::Waiting);
        break;
    }
    // Any other number leaves the reset App with an empty file list.
    default: break;
    }
}

// --- files -----------------------------------------------------------------------------------

std::filesystem::path raw_file_name(std::uint64_t n, std::uint32_t width, std::uint32_t height) {
    // The raw file holds pixels only, so its name carries the size needed to read it: scene 1 at
    // 980 by 680 gives "1_980x680.rgba".
    return std::to_string(n) + "_" + std::to_string(width) + "x" + std::to_string(height) + ".rgba";
}

std::filesystem::path png_file_name(std::uint64_t n) {
    return std::to_string(n) + ".png";
}

// Failures are not reported: the error code keeps create_directories from throwing, both write
// results are dropped, and the mode goes on to the next scene.
void write_scene_files(const std::filesystem::path &folder, std::uint64_t n, const WindowImage &image) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    (void)write_whole_file(folder / raw_file_name(n, image.width, image.height), image.rgba);
    // A PNG cannot be empty (a shown window never gives such an image): nothing is written then.
    // The image is stored uncompressed, so writing it between two frames costs little more than
    // copying it.
    (void)write_png_file(folder / png_file_name(n), image.width, image.height, image.rgba,
                         PngCompression::Stored);
}

// --- the mode's start ------------------------------------------------------------------------

ShotsArgs parse_shots_args(const std::vector<std::string> &args) {
    // "--shots out" gives asked and the folder "out". With no value, or an empty one, asked is set
    // without a folder: run_window then makes no ShotsState and starts the App with its usual
    // arguments.
    ShotsArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--shots")
            continue;
        // Only the first "--shots" may name the folder. The value is not skipped by the loop, so
        // in "--shots --shots" the second is the folder and, met again, changes nothing.
        if (!out.asked && i + 1 < args.size() && !args[i + 1].empty())
            out.folder = std::filesystem::path(args[i + 1]);
        out.asked = true;
    }
    return out;
}

// Passes on the first "--theme" that has a value and drops the rest, media files included, so that
// they cannot join a scene's list.
std::vector<std::string> app_args_for_shots(const std::vector<std::string> &args) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--theme")
            return {args[i], args[i + 1]};
    return {};
}

namespace {

// Stands in for the App's dealings with the system. The overrides save nothing and open nothing,
// so the settings that prepare_shots_window replaces are not written over the user's own.
class ShotsOutside final : public Outside {
  public:
    void save_settings(const Settings &) override {}
    void find_models(ModelFlags &) override {}
    void choose_files(App &) override {}
    void show_models_folder(App &) override {}
    void show_saved_file(App &) override {}
    void open_library(App &) override {}
    void send_feedback(App &app, const FeedbackOptions &) override {
        // Reports success at once, though nothing is sent.
        app.feedback_window.feedback = FeedbackState{FeedbackState::Kind::Sent, std::nullopt, {}};
    }
    // The caller gets a null player here and has to accept it.
    std::unique_ptr<Player> start_player(const RepaintHandle &) override { return nullptr; }
};

} // namespace

std::unique_ptr<Outside> shots_outside() {
    return std::make_unique<ShotsOutside>();
}

// --- the frame step --------------------------------------------------------------------------

float prepare_shots_window(App &app, float native_pixels_per_point) {
    // Default settings and a fixed version keep the images independent of the user's choices and
    // of the build.
    app.settings = Settings{};
    app.version = "0.1.1";
    // The negated test also catches NaN, along with zero and negative scales. At 2 pixels per
    // point the result is 0.5; run_window divides the display size by it, which doubles the points
    // across the window.
    if (native_pixels_per_point == 1.0f || !(native_pixels_per_point > 0.0f))
        return 1.0f;
    return 1.0f / native_pixels_per_point;
}

// Runs before update_frame, one step per frame. A request made here is met by run_window after the
// same frame is drawn, and the pixels come back at the next call, which writes them and can
// already set up the following scene.
void run_shots_frame(App &app, ShotsState &shots, ShotsWindow &window) {
    if (window.screenshot) {
        // Written before the scene number moves on, under a number counted from 1.
        write_scene_files(shots.folder, shots.scene + 1, *window.screenshot);
        // Left in place, the image would be written again at the next call under the next scene's
        // number.
        window.screenshot.reset();
        shots.scene += 1;
        shots.frames = 0;
        shots.pending = false;
    }
    // Checked after the image is stored, so the last scene is on disk before the window closes.
    if (shots.scene >= kSceneCount) {
        window.close = true;
        return;
    }
    // Layout, the fonts of new characters and animations (the model selector's thumb) need a few
    // frames before the scene looks as it will stay; an animation still running adds more.
    if (shots.frames < kSettleFrames || shots.pending || animation_was_running()) {
        // Only the scene's first frame sets it up; doing so again would rebuild the jobs while
        // they settle.
        if (shots.frames == 0)
            set_up_scene(app, shots.scene);
        shots.frames += 1;
        // The event loop sleeps when nothing is asked of it, so each step requests the next frame
        // itself.
        request_repaint(app.repaint);
        return;
    }
    window.request_screenshot = true;
    // Holds back a second request until the image arrives.
    shots.pending = true;
    shots.frames += 1;
    request_repaint(app.repaint);
}

} // namespace parlowen
