// A scripted user for the scenario tests. When the environment variable
// SOLVENDRA_TEST_SCRIPT names a file, the program block starts a runner that
// carries out its lines one by one on the event loop (a real user cannot be
// had; a window manager may run, see window_manager.sh). Lines ('#' starts a
// comment):
//   pauses <ms>             the engine's pauses between steps
//   wait-picture            until the main window holds a picture
//   preset <path>           loads a preset's chain into the engine
//   step <step line>        adds a step line to the chain (the final-stage
//                           line is added at "apply")
//   apply                   an apply run over the whole picture, until its end
//   chain                   the collected step lines become the chain (no run)
//   submission              opens the filter-submission wizard (modal)
//   answer <name>           the next modal window that holds a visible button
//                           of this object name (or a standard button without
//                           one, of this text) gets it clicked
//   click <name>            clicks the visible button of this object name,
//                           once it is enabled
//   click-item <name> <row> clicks an item of a visible list (or of the list
//                           shown in the named widget, a browser's section)
//   set-text <name> <text>  sets the text of a line edit, combo box or memo
//   check <name>            checks a check box
//   wait-visible <name>     until a visible widget of this object name exists
//   wait-enabled <name>     until it is also enabled
//   wait-hidden <name>      until no visible widget of this object name exists
//   wait-file <path>        until the file exists and is not empty
//   wait-idle               until no run of the engine is under way
//   wait-answered           until the pending answer was given and its
//                           window closed
//   wait-front <name>       until the X server stacks this window above the
//                           program's other shown windows and gives it the
//                           input focus, it is the active window, and no frame
//                           of a closed window is left; held for 0.5 s (a
//                           window manager's late focus change would undo it)
//   wait-title <name> <text> until the window's title is the text ("{item}"
//                           in it: the name of the item last clicked by
//                           click-item, its tool tip or its text on one line)
//   wait-exit               until the program ends by itself
//   wait <ms>               lets time pass
//   screenshot <name> <png> saves a picture of the visible widget ("screen":
//                           of the screen, the program's windows as the X
//                           server stacks them, the focused one's title blue)
//   state <file>            writes host-mode flags, sizes and the picture's size
//   quit <status>           ends the program with this status, once the
//                           pending answer was given
//   limit <ms>              the time limit of the lines after it (60 s)
//
// Actions are clicked from the event loop, as a user's click comes: a
// `click`, `click-item`, `submission` or `apply` holds back the next line
// until its handler has returned or has opened a modal window of its own
// (whose buttons the later lines then answer); a handler that lets events
// run half-way does not let the script go on. Every waiting line, a pending
// answer and a handler that has not returned have a time limit (60 s); the
// event loop itself is watched from a thread of its own, so no script waits
// forever. A command that cannot be carried out, or a limit that runs out,
// ends the program with status 3 and says on the standard error which
// script line, which command and what it waited for.
#pragma once

#include <QString>

namespace app {

class TProgram;

// Starts the runner on `script` (it lives as long as the application).
void StartTestScript(TProgram& program, const QString& script);

}  // namespace app
