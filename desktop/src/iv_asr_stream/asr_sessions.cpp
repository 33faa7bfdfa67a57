/*
 * Looks up the recognition streams' registry by its type, returning shared ownership.
 */
#include "iv_asr_stream/asr_sessions.h"

#include "app/app.h"

namespace orvik {

std::shared_ptr<AsrSessionRegistry> asr_sessions(App& app) { return app.states().get_shared<AsrSessionRegistry>(); }

}  // namespace orvik
