#pragma once

namespace trevik {

// Shows the operator's messages as modal boxes titled "Trevik"; a message
// from another thread is shown on the user-interface thread.
void InstallQtMessageSink();

}  // namespace trevik
