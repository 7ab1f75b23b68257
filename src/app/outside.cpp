/*
 * Connects the Outside interface to the real system: each override hands its arguments straight to
 * a free function or to Player::start and keeps no state of its own. Callers get it only through
 * system_outside, as an Outside they own.
 */
#include "app/outside.h"

#include "app/feedback_send.h"
#include "app/intake.h"
#include "app/library_sync.h"
#include "app/settings.h"
#include "app/transcript_actions.h"
#include "engine/player.h"

namespace parlowen {
namespace {

class SystemOutside final : public Outside {
  public:
    // The namespace qualifier is needed where the names match: unqualified, the call would find
    // this member and recurse without end.
    void save_settings(const Settings &settings) override { parlowen::save_settings(settings); }
    void find_models(ModelFlags &models_present) override { refresh_model_presence(models_present); }
    void choose_files(App &app) override { parlowen::choose_files(app); }
    void show_models_folder(App &app) override { parlowen::show_models_folder(app); }
    void show_saved_file(App &app) override { parlowen::show_saved_file(app); }
    void open_library(App &app) override { open_app_library(app); }
    void send_feedback(App &app, const FeedbackOptions &options) override {
        start_feedback_send(app, options);
    }
    std::unique_ptr<Player> start_player(const RepaintHandle &repaint) override {
        return Player::start(repaint);
    }
};

} // namespace

std::unique_ptr<Outside> system_outside() {
    return std::make_unique<SystemOutside>();
}

} // namespace parlowen
