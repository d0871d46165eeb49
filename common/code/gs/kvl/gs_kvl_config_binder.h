// The script system's side of the ConfigManager binding: the binder the
// configuration natives are bound through, presenting each native call over
// the live script runtime.
#pragma once

struct gsCFG_SCRIPT_BINDER;

// The binder over the live script system (kvlGetSystem at each call).
const gsCFG_SCRIPT_BINDER *gsKvlConfigScriptBinder();
