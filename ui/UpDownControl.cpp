#include "ui/UpDownControl.h"
