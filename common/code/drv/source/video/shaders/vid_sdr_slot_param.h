// Hands the shader registry's parameter resolution to the material slot
// descriptions, which sit below the video layer and cannot ask it directly.
#pragma once

// Installs the resolver once the shader descriptions are registered (the
// video layer's start-up); until then every slot parameter reads as none.
void vidSdrInstallSlotParamResolver();
