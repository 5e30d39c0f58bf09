/*
 * Defines the file interface's only non-pure virtual, the destructor that derived destructors
 * call.
 */
#include "engine/system/filesystem.h"

FFileSystem::~FFileSystem() {}
