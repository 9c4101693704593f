// `zorvamx-panel --setup`: the registry as the enhancement's installer and
// the audio system would leave it, so that the panel has something to show
// on a machine without either. Only missing keys and values are created; a
// value that is already there, whatever it holds, is left alone.
#pragma once

#include <ostream>
#include <string>

namespace zorvamx::panel {

// Prepares the settings key and the effect-property key of `endpointId`,
// reporting each value to `out`. False (with a message on `err`) when a key
// could not be created or a value not written.
bool PrepareEmbeddedDefault(const std::string& endpointId, std::ostream& out, std::ostream& err);

}  // namespace zorvamx::panel
