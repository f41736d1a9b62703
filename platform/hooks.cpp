/*
 * Defines Pause already holding a callable, because calling an empty std::function throws.
 */
#include "platform/hooks.h"

namespace platform {

std::function<void(int)> Pause = [](int) {};

}  // namespace platform
