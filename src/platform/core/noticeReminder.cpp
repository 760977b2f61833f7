/*
 * Passes a scene's start on to `Notices::remind` on the engine.
 */
#include "platform/core/noticeReminder.hpp"

#include "platform/core/engine.hpp"

namespace vigil {

void NoticeReminder::start() { engine().notices.remind(); }

} // namespace vigil
