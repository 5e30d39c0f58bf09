#include "game/parts/zbwiihighlighter.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiHighlighter, FObject)

ZBWiiHighlighter::ZBWiiHighlighter() {}

ZBWiiHighlighter::~ZBWiiHighlighter() {}

int ZBWiiHighlighter::Init(ZBWiiGame*) { return 1; }

void ZBWiiHighlighter::Exit() {}

void ZBWiiHighlighter::Tick(float) {}
