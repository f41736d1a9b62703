// Platform waits that the application sets: the 200 ms before a GPU filter,
// the pauses between chain steps, the waits of the live preview. All go
// through Pause; its default waits nothing, the application installs a real
// sleep where the wait serves the user.
#pragma once

#include <functional>

namespace platform {

extern std::function<void(int milliseconds)> Pause;

}  // namespace platform
