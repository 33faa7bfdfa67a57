/*
 * Looks up the realtime sessions' registry by its type, returning shared ownership.
 */
#include "moss_live/moss_sessions.h"

#include "app/app.h"

namespace orvik {

std::shared_ptr<MossSessionRegistry> moss_sessions(App& app) { return app.states().get_shared<MossSessionRegistry>(); }

}  // namespace orvik
