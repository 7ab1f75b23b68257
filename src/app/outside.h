#pragma once
// What the App does beyond its own window: the file dialog, the settings file, the models on disk,
// the file manager, the network and the sound device. The window shell gives the App the system's own; a
// window that only shows sample scenes gives it one whose steps touch nothing, so that drawing those scenes
// leaves no trace on the machine. GUI thread.

#include "model/catalogue.h"
#include "util/repaint.h"

#include <memory>

namespace parlowen {

struct App;
struct FeedbackOptions;
struct Settings;
class Player;

class Outside {
  public:
    virtual ~Outside() = default;
    // Writes the settings where the next start reads them.
    virtual void save_settings(const Settings &settings) = 0;
    // Sets both presence flags from the model files.
    virtual void find_models(ModelFlags &models_present) = 0;
    // The file-open dialog; the chosen files join the list.
    virtual void choose_files(App &app) = 0;
    // The file manager on the models folder, or on the last saved file.
    virtual void show_models_folder(App &app) = 0;
    virtual void show_saved_file(App &app) = 0;
    // Opens the library and puts the list it keeps in the App (see app/library_sync.h).
    virtual void open_library(App &app) = 0;
    // Sends the feedback window's note.
    virtual void send_feedback(App &app, const FeedbackOptions &options) = 0;
    // The player of the shown file's sound (see engine/player.h); null when there is none.
    virtual std::unique_ptr<Player> start_player(const RepaintHandle &repaint) = 0;
};

// The system's own: each step does what its name says.
std::unique_ptr<Outside> system_outside();

} // namespace parlowen
