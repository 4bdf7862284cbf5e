// CodeRun is header-only; this unit checks that the header stands on its own.
#include "waveform/CodeRun.h"
