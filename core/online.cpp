#include "core/online.h"
