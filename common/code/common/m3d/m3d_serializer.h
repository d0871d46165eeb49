// Value serializers of the math types for the description and serialisation
// layer. Each math type has a serializer type of its own (and so its own type
// id), even where two types share a layout.
#pragma once

#include "common/ds/ds_value_serializer.h"

// New serializers owned by the caller (released with delete); null when the
// allocation fails.
dsPLAIN_SERIALIZER *m3dGetMatrixSerializer();
dsPLAIN_SERIALIZER *m3dGetQuatSerializer();
dsPLAIN_SERIALIZER *m3dGetVSerializer();
dsPLAIN_SERIALIZER *m3dGetV2Serializer();
dsPLAIN_SERIALIZER *m3dGetV4Serializer();
