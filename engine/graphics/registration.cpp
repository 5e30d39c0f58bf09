#include "engine/app/registration.h"

// Graphics resources: textures, meshes, skeletons, animation, cameras, lights
// and shaders. The classes join these lists as they are written, in the
// family's order; unregistration skips a class already gone.
void _FtRegisterGraphicsClasses() {}

void _FtUnregisterGraphicsClasses() {}
